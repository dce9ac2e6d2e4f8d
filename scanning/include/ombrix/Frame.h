#pragma once
// One camera sample: its pixel buffer (bi-planar 4:2:0), the camera's
// intrinsic matrix when the sample carries one, and the orientation it was
// made with. The planes are copied on first request and the copies reused;
// a copy keeps the buffer's row stride. A frame is read from one thread.

#include "platform/media/Capture.h"
#include "platform/media/PixelBuffer.h"

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace ombrix {

enum class FrameError { noPixelBuffer = 0, cannotLockBuffer = 1 };

class Frame {
 public:
  static std::expected<Frame, FrameError> make(platform::CaptureVideoOrientation orientation,
                                               const platform::SampleBuffer& sample);

  platform::CaptureVideoOrientation orientation() const { return orientation_; }
  // Plane 0 and plane 1 as bytes-per-row x height bytes; empty when the
  // buffer cannot be locked or the plane has no bytes.
  std::span<const std::uint8_t> luminanceData();
  std::span<const std::uint8_t> chrominanceData();
  platform::Size luminanceSize() const;
  platform::Size chrominanceSize() const;
  const std::shared_ptr<platform::PixelBuffer>& pixelBuffer() const { return pixelBuffer_; }
  const std::optional<std::vector<std::uint8_t>>& intrinsics() const { return intrinsics_; }

 private:
  Frame(platform::CaptureVideoOrientation orientation, std::shared_ptr<platform::PixelBuffer> buffer)
      : pixelBuffer_(std::move(buffer)), orientation_(orientation) {}
  std::expected<std::span<const std::uint8_t>, FrameError> planeData(int plane, std::optional<std::vector<std::uint8_t>>& cache);

  std::shared_ptr<platform::PixelBuffer> pixelBuffer_;
  std::optional<std::vector<std::uint8_t>> intrinsics_;
  platform::CaptureVideoOrientation orientation_;
  std::optional<std::vector<std::uint8_t>> luminance_;
  std::optional<std::vector<std::uint8_t>> chrominance_;
};

}  // namespace ombrix
