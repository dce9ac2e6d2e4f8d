#pragma once
// What a stand-in camera device films. A source hands out samples one at a
// time; a source with a frame interval of zero is a replay that hands out its
// next frame only when the consumer has taken the previous one, so recorded
// sequences are played frame by frame whatever the consumer's speed.

#include "platform/media/PixelBuffer.h"

#include <chrono>
#include <cstddef>
#include <expected>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace platform {

class FrameSource {
 public:
  virtual ~FrameSource() = default;
  // The next sample; none when the source has nothing more to give.
  virtual std::optional<SampleBuffer> nextSample() = 0;
  virtual std::chrono::nanoseconds frameInterval() const { return std::chrono::nanoseconds::zero(); }
};

// One picture filmed again and again: `frameCount` frames, or without end.
class ImageFileSource final : public FrameSource {
 public:
  static std::expected<std::shared_ptr<ImageFileSource>, std::string> load(const std::filesystem::path& path,
                                                                           std::optional<std::size_t> frameCount = std::nullopt,
                                                                           int rowPadding = 0);
  ImageFileSource(const Image& image, std::optional<std::size_t> frameCount, int rowPadding);
  std::optional<SampleBuffer> nextSample() override;

 private:
  Image image_;
  std::optional<std::size_t> remaining_;
  int rowPadding_;
  std::mutex mutex_;
};

// Pictures filmed in order, each once.
class SequenceSource final : public FrameSource {
 public:
  // Every file is read and checked before the sequence is made.
  static std::expected<std::shared_ptr<SequenceSource>, std::string> load(const std::vector<std::filesystem::path>& paths,
                                                                          int rowPadding = 0);
  SequenceSource(std::vector<Image> images, int rowPadding);
  std::optional<SampleBuffer> nextSample() override;
  std::size_t size() const { return images_.size(); }

 private:
  std::vector<Image> images_;
  int rowPadding_;
  std::size_t next_ = 0;
  std::mutex mutex_;
};

// Samples made by a function of the frame index, until it gives none.
class SyntheticSource final : public FrameSource {
 public:
  using Generator = std::function<std::optional<SampleBuffer>(std::size_t index)>;
  explicit SyntheticSource(Generator generator, std::chrono::nanoseconds frameInterval = std::chrono::nanoseconds::zero())
      : generator_(std::move(generator)), interval_(frameInterval) {}
  std::optional<SampleBuffer> nextSample() override;
  std::chrono::nanoseconds frameInterval() const override { return interval_; }

 private:
  Generator generator_;
  std::chrono::nanoseconds interval_;
  std::size_t next_ = 0;
  std::mutex mutex_;
};

}  // namespace platform
