/*
 * Finds tag codes in one still picture and reports them, or an error, on the main queue.
 * fixOrientation first redraws the picture upright, mapping each output pixel back to its stored
 * pixel through storedPixel. SniperOperation::main then runs one engine session on the upright
 * bitmap and collects the codes. SniperError gives the text for each error kind.
 */
#include "ombrix/SniperOperation.h"

#include "platform/dispatch/DispatchQueue.h"

#include <cmath>

namespace ombrix {

using platform::Image;
using platform::ImageOrientation;

std::string SniperError::description() const {
  switch (kind_) {
    case Kind::error: return "error(" + message_ + ")";
    case Kind::timedOut: return "timedOut";
    case Kind::noQuorb: return "noQuorb";
  }
  return {};
}

namespace {

struct Pixel {
  int x;
  int y;
};

// The stored pixel shown at (x, y) of the upright picture; `width` and
// `height` are the stored sides.
Pixel storedPixel(ImageOrientation orientation, int x, int y, int width, int height) {
  // For a stored picture 4 wide and 3 high shown as right, the upright picture is 3 by 4, and its
  // top-left pixel (0, 0) is stored at (0, 2).
  switch (orientation) {
    case ImageOrientation::up: return {x, y};
    case ImageOrientation::upMirrored: return {width - 1 - x, y};
    case ImageOrientation::down: return {width - 1 - x, height - 1 - y};
    case ImageOrientation::downMirrored: return {x, height - 1 - y};
    case ImageOrientation::right: return {y, height - 1 - x};
    case ImageOrientation::left: return {width - 1 - y, x};
    case ImageOrientation::leftMirrored: return {y, x};
    case ImageOrientation::rightMirrored: return {width - 1 - y, height - 1 - x};
  }
  return {x, y};
}

}  // namespace

Image fixOrientation(const Image& image) {
  // A picture with no bitmap, one already up, or one whose size rounds to zero or less is returned
  // unchanged.
  if (!image.hasBitmap() || image.orientation() == ImageOrientation::up) return image;
  const platform::Size size = image.size();
  const int outWidth = static_cast<int>(size.width);
  const int outHeight = static_cast<int>(size.height);
  if (outWidth <= 0 || outHeight <= 0) return image;
  const int width = image.pixelWidth();
  const int height = image.pixelHeight();
  const bool quarterTurn = image.orientation() == ImageOrientation::left || image.orientation() == ImageOrientation::right ||
                           image.orientation() == ImageOrientation::leftMirrored ||
                           image.orientation() == ImageOrientation::rightMirrored;
  // Upright picture at the stored resolution, sampled at the output's pixel
  // centres (the same pixels when the scale is 1).
  const int uprightWidth = quarterTurn ? height : width;
  const int uprightHeight = quarterTurn ? width : height;
  const auto source = image.pixels();
  std::vector<std::uint8_t> out(std::size_t(outWidth) * std::size_t(outHeight) * 4);
  for (int y = 0; y < outHeight; ++y) {
    // Each output pixel takes the nearest upright pixel at its centre: with an upright width of
    // 200 and an output width of 100, x = 0 reads column 1 and x = 99 reads column 199. std::min
    // keeps the last index in range.
    const int uy = std::min(uprightHeight - 1, static_cast<int>((y + 0.5) * uprightHeight / outHeight));
    for (int x = 0; x < outWidth; ++x) {
      const int ux = std::min(uprightWidth - 1, static_cast<int>((x + 0.5) * uprightWidth / outWidth));
      const Pixel p = storedPixel(image.orientation(), ux, uy, width, height);
      const std::uint8_t* from = &source[(std::size_t(p.y) * width + p.x) * 4];
      std::copy_n(from, 4, &out[(std::size_t(y) * outWidth + x) * 4]);
    }
  }
  auto upright = Image::fromRGBA(outWidth, outHeight, std::move(out));
  // When the upright bitmap cannot be built, the picture is returned as it came.
  return upright ? *upright : image;
}

SniperOperation::SniperOperation(Image image, std::function<void(SniperResult)> completion, std::unique_ptr<SalvexEngine> engine)
    : onCompletion_(std::move(completion)), image_(std::move(image)), engine_(engine ? std::move(engine) : SalvexEngine::makeDefault()) {}

void SniperOperation::complete(SniperResult result) {
  // The queued block holds its own copies of the completion and of the result.
  platform::DispatchQueue::main().async([completion = onCompletion_, result = std::move(result)] {
    if (completion) completion(result);
  });
}

void SniperOperation::main() {
  // A cancelled operation returns without calling the completion at all.
  if (isCancelled()) return;
  SalvexOptions options;
  options.scalesToProcess = std::vector<int32_t>{1, 1, 1, 1, 1};
  const Image picture = fixOrientation(image_);
  if (!picture.hasBitmap()) return complete(std::unexpected(SniperError::error("the picture has no bitmap")));
  // The session takes the bitmap's own size: the engine reads it pixel for
  // pixel whatever the picture's scale.
  const int32_t width = picture.pixelWidth();
  const int32_t height = picture.pixelHeight();
  if (const int32_t status = engine_->createSessionWithImageWidth(width, height, options); status != 0)
    return complete(std::unexpected(SniperError::error("no engine session for a " + std::to_string(width) + "x" +
                                                       std::to_string(height) + " picture (status " + std::to_string(status) + ")")));
  const SalvexBitmap bitmap{width, height, picture.bytesPerRow(), 32, 8, picture.pixels()};
  engine_->preprocessimage(bitmap, 0);
  engine_->detectAndTrack();
  std::vector<std::string> codes;
  const int32_t count = engine_->getNumberOfQuorbs();
  // Codes are taken in the engine's order, stopping at the first index that has none. The session
  // is released before the completion is queued, and finding no code at all gives noQuorb.
  for (int32_t index = 0; index < count; ++index) {
    auto code = engine_->getQuorbVxCodeFor(engine_->getQuorbId(index));
    if (!code) break;
    codes.push_back(std::move(*code));
  }
  engine_->releaseSession();
  if (codes.empty()) return complete(std::unexpected(SniperError::noQuorb()));
  complete(std::move(codes));
}

}  // namespace ombrix
