#pragma once
// A still picture: 8-bit RGBA pixels (rows packed, 4 bytes per pixel, alpha
// last and not premultiplied), a scale (pixels per point) and the
// orientation in which the stored pixels are meant to be shown. Images are
// immutable values; copies share their pixels.
//
// PNG goes through LodePNG, JPEG through libjpeg-turbo. Whatever the file
// holds (grey, grey and alpha, RGB, RGBA, 16-bit PNG) is converted to 8-bit
// RGBA on decoding. A JPEG's EXIF orientation becomes the image's
// orientation, and encoding a JPEG writes the orientation back.

#include "platform/ui/Geometry.h"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace platform {

// How the stored pixels are turned to be shown upright.
enum class ImageOrientation {
  up = 0,             // as stored
  down = 1,           // turned by half a turn
  left = 2,           // turned a quarter turn counterclockwise to show
  right = 3,          // turned a quarter turn clockwise to show
  upMirrored = 4,     // flipped left to right
  downMirrored = 5,   // flipped top to bottom
  leftMirrored = 6,   // transposed
  rightMirrored = 7,  // transposed across the other diagonal
};

enum class ImageRenderingMode { automatic, alwaysOriginal, alwaysTemplate };

// EXIF orientation tag values (1 to 8); other values are taken as up.
ImageOrientation imageOrientationFromExif(int value);
int exifOrientation(ImageOrientation orientation);

class Image {
 public:
  // An image without a bitmap.
  Image() = default;

  // Fails unless `rgba` holds exactly width x height x 4 bytes, both sides
  // are positive and the scale is finite and positive.
  static std::expected<Image, std::string> fromRGBA(int width, int height, std::vector<std::uint8_t> rgba,
                                                    double scale = 1, ImageOrientation orientation = ImageOrientation::up);
  // PNG or JPEG, told apart by their signatures. The size the header
  // declares is checked against the limits of ImageLimits.h before any
  // pixel is decoded; a non-zero `maximumPixels` lowers the pixel cap. A
  // JPEG above the working size comes out scaled down to within it.
  static std::expected<Image, std::string> decode(std::span<const std::uint8_t> bytes, std::uint64_t maximumPixels = 0);
  // Reads regular files only, of at most kMaxImageFileBytes; anything else
  // gives "PATH: cannot open" at once.
  static std::expected<Image, std::string> load(const std::filesystem::path& path);

  // The picture scaled to fill `size` (points, at this image's scale), its
  // middle kept, and everything outside the inscribed circle made
  // transparent. A picture without a bitmap, or an empty size, gives one
  // without a bitmap.
  Image filledAndCircled(Size size) const;

  // The same bitmap with another scale and orientation.
  Image withScale(double scale, ImageOrientation orientation) const;

  // Whether views draw it as is or as a template: its shape in their tint.
  ImageRenderingMode renderingMode() const { return renderingMode_; }
  Image withRenderingMode(ImageRenderingMode mode) const {
    Image copy = *this;
    copy.renderingMode_ = mode;
    return copy;
  }

  std::expected<std::vector<std::uint8_t>, std::string> pngData() const;
  // `quality` from 0 (smallest) to 1 (best).
  std::expected<std::vector<std::uint8_t>, std::string> jpegData(double quality) const;

  bool hasBitmap() const { return pixels_ != nullptr; }
  int pixelWidth() const { return width_; }
  int pixelHeight() const { return height_; }
  int bytesPerRow() const { return width_ * 4; }
  std::span<const std::uint8_t> pixels() const;
  double scale() const { return scale_; }
  ImageOrientation orientation() const { return orientation_; }
  // In points, as shown: sides exchanged for the quarter-turn orientations.
  Size size() const;

  // Identity: true when both share one bitmap (or neither has one).
  friend bool operator==(const Image& a, const Image& b) { return a.pixels_ == b.pixels_; }

 private:
  int width_ = 0;
  int height_ = 0;
  std::shared_ptr<const std::vector<std::uint8_t>> pixels_;
  double scale_ = 1;
  ImageOrientation orientation_ = ImageOrientation::up;
  ImageRenderingMode renderingMode_ = ImageRenderingMode::automatic;
};

}  // namespace platform
