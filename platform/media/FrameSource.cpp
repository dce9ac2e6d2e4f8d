/*
 * Three frame sources hand out SampleBuffers on demand: one picture repeated, a list of pictures
 * each once, or a generator called with a frame index. Each source keeps its position behind its
 * own mutex, so concurrent callers each take a distinct frame. The file-backed sources decode
 * every file in load and report the first failure's message.
 */
#include "platform/media/FrameSource.h"

namespace platform {

std::expected<std::shared_ptr<ImageFileSource>, std::string> ImageFileSource::load(const std::filesystem::path& path,
                                                                                   std::optional<std::size_t> frameCount,
                                                                                   int rowPadding) {
  auto image = Image::load(path);
  if (!image) return std::unexpected(image.error());
  return std::make_shared<ImageFileSource>(*image, frameCount, rowPadding);
}

ImageFileSource::ImageFileSource(const Image& image, std::optional<std::size_t> frameCount, int rowPadding)
    : image_(image), remaining_(frameCount), rowPadding_(rowPadding) {}

std::optional<SampleBuffer> ImageFileSource::nextSample() {
  {
    std::lock_guard lock(mutex_);
    // An empty count means no end: every call gives a frame. With a count of 2, the third call
    // finds 0 and gives none.
    if (remaining_) {
      if (*remaining_ == 0) return std::nullopt;
      --*remaining_;
    }
  }
  // A fresh buffer per frame, as a camera gives: consumers may keep it.
  return SampleBuffer{PixelBuffer::makeBiPlanar(image_, rowPadding_), std::nullopt};
}

std::expected<std::shared_ptr<SequenceSource>, std::string> SequenceSource::load(const std::vector<std::filesystem::path>& paths,
                                                                                 int rowPadding) {
  std::vector<Image> images;
  images.reserve(paths.size());
  for (const auto& path : paths) {
    auto image = Image::load(path);
    if (!image) return std::unexpected(image.error());
    images.push_back(std::move(*image));
  }
  return std::make_shared<SequenceSource>(std::move(images), rowPadding);
}

SequenceSource::SequenceSource(std::vector<Image> images, int rowPadding)
    : images_(std::move(images)), rowPadding_(rowPadding) {}

std::optional<SampleBuffer> SequenceSource::nextSample() {
  std::size_t index;
  {
    std::lock_guard lock(mutex_);
    if (next_ >= images_.size()) return std::nullopt;
    // Only the index is taken under the lock; images_ is not changed after construction, so the
    // buffer is built outside it.
    index = next_++;
  }
  return SampleBuffer{PixelBuffer::makeBiPlanar(images_[index], rowPadding_), std::nullopt};
}

std::optional<SampleBuffer> SyntheticSource::nextSample() {
  std::lock_guard lock(mutex_);
  // The generator runs under the lock, so its calls never overlap. The index advances only on a
  // sample, so after a none the next call asks for the same index again.
  auto sample = generator_(next_);
  if (sample) ++next_;
  return sample;
}

}  // namespace platform
