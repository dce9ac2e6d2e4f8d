/*
 * Wraps a camera sample's pixel buffer and copies each plane's bytes out on first request, keeping
 * the copy for later calls. Sizes are read from the buffer each time.
 */
#include "ombrix/Frame.h"

namespace ombrix {

// Fails only when there is no image buffer; the sample's intrinsic matrix is copied along.
std::expected<Frame, FrameError> Frame::make(platform::CaptureVideoOrientation orientation, const platform::SampleBuffer& sample) {
  if (!sample.imageBuffer) return std::unexpected(FrameError::noPixelBuffer);
  Frame frame(orientation, sample.imageBuffer);
  frame.intrinsics_ = sample.cameraIntrinsicMatrix;
  return frame;
}

// The copy spans bytesPerRow times height, including any row padding; for example, 1920 bytes per
// row and 1080 rows give 2,073,600 bytes. The buffer is locked only while copying. A failed lock
// is an error, which the public accessors turn into an empty span.
std::expected<std::span<const std::uint8_t>, FrameError> Frame::planeData(int plane,
                                                                          std::optional<std::vector<std::uint8_t>>& cache) {
  if (cache) return std::span<const std::uint8_t>(*cache);
  if (!pixelBuffer_->lockBaseAddress()) return std::unexpected(FrameError::cannotLockBuffer);
  const std::uint8_t* base = pixelBuffer_->baseAddressOfPlane(plane);
  const std::size_t length =
      std::size_t(pixelBuffer_->bytesPerRowOfPlane(plane)) * std::size_t(pixelBuffer_->heightOfPlane(plane));
  std::vector<std::uint8_t> copy;
  if (base) copy.assign(base, base + length);
  pixelBuffer_->unlockBaseAddress();
  // A plane without bytes is not cached: it yields nothing each time.
  if (copy.empty()) return std::span<const std::uint8_t>();
  cache = std::move(copy);
  return std::span<const std::uint8_t>(*cache);
}

std::span<const std::uint8_t> Frame::luminanceData() { return planeData(0, luminance_).value_or(std::span<const std::uint8_t>()); }

std::span<const std::uint8_t> Frame::chrominanceData() {
  return planeData(1, chrominance_).value_or(std::span<const std::uint8_t>());
}

platform::Size Frame::luminanceSize() const {
  return {double(pixelBuffer_->widthOfPlane(0)), double(pixelBuffer_->heightOfPlane(0))};
}

platform::Size Frame::chrominanceSize() const {
  return {double(pixelBuffer_->widthOfPlane(1)), double(pixelBuffer_->heightOfPlane(1))};
}

}  // namespace ombrix
