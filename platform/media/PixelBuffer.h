#pragma once
// Camera samples. A PixelBuffer holds one picture in the bi-planar 4:2:0
// full-range format ("420f"): plane 0 holds the luminance, one byte per
// pixel; plane 1 holds interleaved Cb, Cr pairs for each 2 x 2 block of
// pixels. Rows may carry padding at their end (bytes per row >= the row's
// bytes). Its planes are read between lockBaseAddress and
// unlockBaseAddress; tests may make the lock fail.

#include "platform/media/Image.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace platform {

// Four-character code of the bi-planar 4:2:0 full-range format.
inline constexpr std::uint32_t kPixelFormat420YpCbCr8BiPlanarFullRange = 875704422;  // '420f'

class PixelBuffer {
 public:
  struct Plane {
    int width = 0;
    int height = 0;
    int bytesPerRow = 0;
    std::vector<std::uint8_t> bytes;  // bytesPerRow x height; empty: no base address
  };

  // The most padding a row may end with; more is taken as this much.
  static constexpr int kMaxRowPadding = 4096;
  // A black picture of the given size (at least 1 x 1); `rowPadding` extra
  // bytes (0 to kMaxRowPadding) end each row of both planes.
  static std::shared_ptr<PixelBuffer> makeBiPlanar(int width, int height, int rowPadding = 0);
  // The image's pixels as stored (its orientation is not applied), with
  // BT.601 full-range luminance and chrominance averaged over 2 x 2 blocks.
  static std::shared_ptr<PixelBuffer> makeBiPlanar(const Image& image, int rowPadding = 0);
  // Any planes, for tests that need an odd layout. A plane whose bytes do
  // not cover bytesPerRow x height has no base address.
  explicit PixelBuffer(std::vector<Plane> planes);

  std::uint32_t pixelFormatType() const { return kPixelFormat420YpCbCr8BiPlanarFullRange; }
  int planeCount() const { return static_cast<int>(planes_.size()); }
  // 0 for a plane that does not exist.
  int widthOfPlane(int plane) const;
  int heightOfPlane(int plane) const;
  int bytesPerRowOfPlane(int plane) const;

  // True on success. Locks are counted; each successful lock needs an unlock.
  bool lockBaseAddress();
  void unlockBaseAddress();
  // Null unless locked, and for a plane without bytes.
  const std::uint8_t* baseAddressOfPlane(int plane) const;
  // For whoever fills the buffer before handing it on.
  std::vector<std::uint8_t>& planeBytes(int plane) { return planes_.at(static_cast<std::size_t>(plane)).bytes; }

  // Test hooks: how many locks were asked for, and refusing them.
  int lockRequests() const { return lockRequests_.load(); }
  void setRefusesLock(bool refuses) { refusesLock_.store(refuses); }

 private:
  const Plane* plane(int index) const;

  std::vector<Plane> planes_;
  std::atomic<int> lockRequests_{0};
  std::atomic<int> locks_{0};
  std::atomic<bool> refusesLock_{false};
};

// One sample of a video output: its picture, when it has one, and the
// camera's intrinsic matrix when the sample carries it.
struct SampleBuffer {
  std::shared_ptr<PixelBuffer> imageBuffer;
  std::optional<std::vector<std::uint8_t>> cameraIntrinsicMatrix;
};

}  // namespace platform
