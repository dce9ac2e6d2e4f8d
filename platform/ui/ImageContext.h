#pragma once
// Bitmap image contexts: an RGBA8 bitmap (straight alpha) of a size in
// points at a scale, into which paths are stroked, and from which a picture
// is taken. Contexts are stacked per thread; drawing goes to the top one.

#include "platform/media/Image.h"
#include "platform/ui/Geometry.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace platform {

class ImageContext {
 public:
  // Transparent, or opaque black when `opaque`. A scale of 0 or less takes
  // the main screen's. A size that is empty or over the picture limits
  // gives a context without a bitmap, which draws nothing and gives no
  // picture.
  ImageContext(Size size, bool opaque, double scale);

  Size size() const { return size_; }
  double scale() const { return scale_; }
  bool isOpaque() const { return opaque_; }
  int pixelWidth() const { return width_; }
  int pixelHeight() const { return height_; }
  Color strokeColor() const { return strokeColor_; }
  void setStrokeColor(Color color) { strokeColor_ = color; }

  // One line through `points` (in points), `lineWidth` wide, with round
  // caps and joins and soft edges, in the stroke colour over what is there.
  void strokeLine(const std::vector<Point>& points, double lineWidth);
  // The bitmap as a picture at the context's scale.
  std::optional<Image> image() const;

 private:
  Size size_;
  double scale_ = 1;
  bool opaque_ = false;
  int width_ = 0;
  int height_ = 0;
  std::vector<std::uint8_t> rgba_;
  Color strokeColor_{0, 0, 0, 1};
};

// UIGraphicsBeginImageContextWithOptions and its companions, on the calling
// thread's stack of contexts.
void beginImageContext(Size size, bool opaque, double scale);
// The top context; none when none was begun.
ImageContext* currentImageContext();
std::optional<Image> imageFromCurrentImageContext();
// Pops the top context; nothing when there is none.
void endImageContext();

}  // namespace platform
