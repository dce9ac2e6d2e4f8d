/*
 * Builds and reads bi-planar buffers. makeBiPlanar sizes two planes: a full-size luma plane and a
 * chroma plane of half each side, rounded up, with two bytes per sample. It fills them black or
 * converts an RGBA image into them. The constructor empties any plane whose bytes do not cover
 * bytesPerRow x height, so baseAddressOfPlane never hands out a pointer to too few bytes. Locks
 * are counted atomically, and base addresses stay null while no lock is held.
 */
#include "platform/media/PixelBuffer.h"

#include <algorithm>
#include <cmath>

namespace platform {

namespace {

// Rounds to the nearest integer before clamping, so a sum such as 128 + 140 gives 255 instead of
// wrapping.
std::uint8_t clampByte(double value) { return static_cast<std::uint8_t>(std::clamp(std::lround(value), 0l, 255l)); }

}  // namespace

std::shared_ptr<PixelBuffer> PixelBuffer::makeBiPlanar(int width, int height, int rowPadding) {
  width = std::max(width, 1);
  height = std::max(height, 1);
  // Bounded, so that a row's length never overflows.
  rowPadding = std::clamp(rowPadding, 0, kMaxRowPadding);
  // Rounded up: an odd width of 5 gives 3 chroma samples, the last covering a single column.
  const int chromaWidth = (width + 1) / 2;
  const int chromaHeight = (height + 1) / 2;
  auto plane = [](int w, int h, int bytesPerRow, std::uint8_t fill) {
    return Plane{w, h, bytesPerRow, std::vector<std::uint8_t>(std::size_t(bytesPerRow) * std::size_t(h), fill)};
  };
  // Luma 0 with chroma 128 (neutral Cb and Cr) is black.
  return std::make_shared<PixelBuffer>(std::vector<Plane>{plane(width, height, width + rowPadding, 0),
                                                          plane(chromaWidth, chromaHeight, chromaWidth * 2 + rowPadding, 128)});
}

std::shared_ptr<PixelBuffer> PixelBuffer::makeBiPlanar(const Image& image, int rowPadding) {
  // Sized before the bitmap check, so an image without a bitmap still yields a black buffer of its
  // size.
  auto buffer = makeBiPlanar(image.pixelWidth(), image.pixelHeight(), rowPadding);
  if (!image.hasBitmap()) return buffer;
  const int width = image.pixelWidth();
  const int height = image.pixelHeight();
  const auto rgba = image.pixels();
  auto& luma = buffer->planes_[0];
  auto& chroma = buffer->planes_[1];
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      // Four bytes per RGBA pixel; alpha (p[3]) is not used.
      const std::uint8_t* p = &rgba[(std::size_t(y) * width + x) * 4];
      luma.bytes[std::size_t(y) * luma.bytesPerRow + x] = clampByte(0.299 * p[0] + 0.587 * p[1] + 0.114 * p[2]);
    }
  for (int cy = 0; cy < chroma.height; ++cy)
    for (int cx = 0; cx < chroma.width; ++cx) {
      double cb = 0, cr = 0;
      int n = 0;
      // The bounds clip a block at the right and bottom edges, so n is 1, 2 or 4; the last column
      // of an odd width averages 2 pixels.
      for (int y = 2 * cy; y < std::min(2 * cy + 2, height); ++y)
        for (int x = 2 * cx; x < std::min(2 * cx + 2, width); ++x, ++n) {
          const std::uint8_t* p = &rgba[(std::size_t(y) * width + x) * 4];
          cb += -0.168736 * p[0] - 0.331264 * p[1] + 0.5 * p[2];
          cr += 0.5 * p[0] - 0.418688 * p[1] - 0.081312 * p[2];
        }
      std::uint8_t* out = &chroma.bytes[std::size_t(cy) * chroma.bytesPerRow + 2 * cx];
      out[0] = clampByte(128 + cb / n);
      out[1] = clampByte(128 + cr / n);
    }
  return buffer;
}

PixelBuffer::PixelBuffer(std::vector<Plane> planes) : planes_(std::move(planes)) {
  for (auto& p : planes_) {
    // Negative sizes also count as uncovered.
    const bool covered = p.width >= 0 && p.height >= 0 && p.bytesPerRow >= 0 &&
                         p.bytes.size() >= std::size_t(p.bytesPerRow) * std::size_t(p.height);
    // Only the bytes go; the plane keeps its reported width, height and bytes per row.
    if (!covered) p.bytes.clear();
  }
}

const PixelBuffer::Plane* PixelBuffer::plane(int index) const {
  return index >= 0 && index < planeCount() ? &planes_[static_cast<std::size_t>(index)] : nullptr;
}

int PixelBuffer::widthOfPlane(int index) const { return plane(index) ? plane(index)->width : 0; }
int PixelBuffer::heightOfPlane(int index) const { return plane(index) ? plane(index)->height : 0; }
int PixelBuffer::bytesPerRowOfPlane(int index) const { return plane(index) ? plane(index)->bytesPerRow : 0; }

bool PixelBuffer::lockBaseAddress() {
  ++lockRequests_;
  // A refused lock still counts as a request but does not raise locks_, so no unlock is owed for
  // it.
  if (refusesLock_.load()) return false;
  ++locks_;
  return true;
}

void PixelBuffer::unlockBaseAddress() {
  int held = locks_.load();
  // Decrements only while the count is positive, retrying when another thread changed it, so an
  // unmatched unlock leaves 0 instead of a negative count.
  while (held > 0 && !locks_.compare_exchange_weak(held, held - 1)) {
  }
}

const std::uint8_t* PixelBuffer::baseAddressOfPlane(int index) const {
  const Plane* p = plane(index);
  if (!p || locks_.load() == 0 || p->bytes.empty()) return nullptr;
  return p->bytes.data();
}

}  // namespace platform
