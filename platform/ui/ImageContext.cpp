/*
 * Draws anti-aliased lines into RGBA8 bitmaps and keeps a per-thread stack of contexts that the
 * stack owns. beginImageContext pushes a newly built context, currentImageContext returns the top
 * one and imageFromCurrentImageContext turns its bitmap into an Image. endImageContext pops and
 * destroys the top context, so a pointer from currentImageContext is usable only until the
 * matching end. BezierPath::stroke sends each of its lines to the top context and draws nothing
 * while the stack is empty.
 */
#include "platform/ui/ImageContext.h"

#include "platform/media/ImageLimits.h"
#include "platform/ui/BezierPath.h"
#include "platform/ui/Screen.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace platform {

namespace {

thread_local std::vector<std::unique_ptr<ImageContext>> imageContextStack;

// Distance from the point to the nearest point of segment ab. The projection parameter t is
// clamped to 0..1, so beyond an end the end point is nearest, which gives round caps; a
// zero-length segment keeps t at 0 and measures to a.
double distanceToSegment(double px, double py, Point a, Point b) {
  const double dx = b.x - a.x, dy = b.y - a.y;
  const double lengthSquared = dx * dx + dy * dy;
  double t = 0;
  if (lengthSquared > 0) t = std::clamp(((px - a.x) * dx + (py - a.y) * dy) / lengthSquared, 0.0, 1.0);
  const double cx = a.x + t * dx - px, cy = a.y + t * dy - py;
  return std::sqrt(cx * cx + cy * cy);
}

// Clamps to 0..1 and rounds to the nearest byte: 0.5 gives lround(127.5) = 128.
std::uint8_t toByte(double unit) { return static_cast<std::uint8_t>(std::lround(std::clamp(unit, 0.0, 1.0) * 255)); }

}  // namespace

ImageContext::ImageContext(Size size, bool opaque, double scale) : size_(size), opaque_(opaque) {
  scale_ = std::isfinite(scale) && scale > 0 ? scale : Screen::main().scale();
  // Pixel size rounds up: 10.2 by 5 points at scale 2 gives 21 by 10 pixels.
  const double w = std::ceil(size.width * scale_), h = std::ceil(size.height * scale_);
  // The negated test also rejects NaN; returning here leaves width_ and height_ at 0 and rgba_
  // empty, which marks a context without a bitmap.
  if (!(w >= 1 && h >= 1) || w > 1e9 || h > 1e9) return;
  if (imageSizeError(static_cast<std::uint64_t>(w), static_cast<std::uint64_t>(h))) return;
  width_ = static_cast<int>(w);
  height_ = static_cast<int>(h);
  rgba_.assign(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_) * 4, 0);
  if (opaque_)
    for (std::size_t i = 3; i < rgba_.size(); i += 4) rgba_[i] = 255;
}

void ImageContext::strokeLine(const std::vector<Point>& points, double lineWidth) {
  if (points.empty() || rgba_.empty() || !(lineWidth > 0) || !std::isfinite(lineWidth)) return;
  std::vector<Point> pixels;
  pixels.reserve(points.size());
  for (const auto& p : points) {
    // One non-finite point drops the whole line before anything is drawn.
    if (!std::isfinite(p.x) || !std::isfinite(p.y)) return;
    pixels.push_back({p.x * scale_, p.y * scale_});
  }
  const double radius = lineWidth * scale_ / 2;
  // The bitmap part the line can touch, and each pixel's coverage there:
  // the largest of its segments', so joins are not covered twice.
  double minX = pixels[0].x, maxX = minX, minY = pixels[0].y, maxY = minY;
  for (const auto& p : pixels) {
    minX = std::min(minX, p.x), maxX = std::max(maxX, p.x);
    minY = std::min(minY, p.y), maxY = std::max(maxY, p.y);
  }
  // Pixel bounds are clamped to the bitmap while still doubles: a far point
  // or a wide line gives values no int can hold.
  const auto pixelBound = [](double value, int limit) {
    return static_cast<int>(std::clamp(value, 0.0, static_cast<double>(limit)));
  };
  // Coverage reaches radius + 0.5 from a centre line, so the extra pixel on each side keeps every
  // touched pixel inside the box.
  const int x0 = pixelBound(std::floor(minX - radius - 1), width_);
  const int x1 = pixelBound(std::ceil(maxX + radius + 1), width_);
  const int y0 = pixelBound(std::floor(minY - radius - 1), height_);
  const int y1 = pixelBound(std::ceil(maxY + radius + 1), height_);
  if (x0 >= x1 || y0 >= y1) return;
  const int boxWidth = x1 - x0;
  std::vector<float> coverage(static_cast<std::size_t>(boxWidth) * static_cast<std::size_t>(y1 - y0), 0.0f);
  for (std::size_t i = 0; i < pixels.size(); ++i) {
    // A single point is drawn as a zero-length segment, a round dot; with more points the last
    // index has no next point and the loop stops there.
    const Point a = pixels[i], b = pixels[i + 1 < pixels.size() ? i + 1 : i];
    if (pixels.size() > 1 && i + 1 == pixels.size()) break;
    const int sx0 = std::max(x0, pixelBound(std::floor(std::min(a.x, b.x) - radius - 1), width_));
    const int sx1 = std::min(x1, pixelBound(std::ceil(std::max(a.x, b.x) + radius + 1), width_));
    const int sy0 = std::max(y0, pixelBound(std::floor(std::min(a.y, b.y) - radius - 1), height_));
    const int sy1 = std::min(y1, pixelBound(std::ceil(std::max(a.y, b.y) + radius + 1), height_));
    for (int y = sy0; y < sy1; ++y)
      for (int x = sx0; x < sx1; ++x) {
        // Coverage falls off over one pixel at the edge: with a radius of 1, a pixel centre 1.2
        // from the segment gets 1 + 0.5 - 1.2 = 0.3.
        const double covered = std::clamp(radius + 0.5 - distanceToSegment(x + 0.5, y + 0.5, a, b), 0.0, 1.0);
        auto& cell = coverage[static_cast<std::size_t>(y - y0) * static_cast<std::size_t>(boxWidth) + static_cast<std::size_t>(x - x0)];
        cell = std::max(cell, static_cast<float>(covered));
      }
  }
  // Source over destination, both with straight alpha.
  const double colorAlpha = std::clamp(strokeColor_.alpha, 0.0, 1.0);
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) {
      const double sa = colorAlpha * coverage[static_cast<std::size_t>(y - y0) * static_cast<std::size_t>(boxWidth) + static_cast<std::size_t>(x - x0)];
      if (sa <= 0) continue;
      std::uint8_t* pixel = &rgba_[(static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) + static_cast<std::size_t>(x)) * 4];
      // An opaque context counts every destination pixel as fully covered, and its alpha stays
      // 255.
      const double da = opaque_ ? 1.0 : pixel[3] / 255.0;
      const double outAlpha = sa + da * (1 - sa);
      const double source[3] = {strokeColor_.red, strokeColor_.green, strokeColor_.blue};
      for (int c = 0; c < 3; ++c)
        pixel[c] = toByte((std::clamp(source[c], 0.0, 1.0) * sa + pixel[c] / 255.0 * da * (1 - sa)) / outAlpha);
      pixel[3] = opaque_ ? 255 : toByte(outAlpha);
    }
}

// No picture when the context has no bitmap or Image::fromRGBA gives none.
std::optional<Image> ImageContext::image() const {
  if (rgba_.empty()) return std::nullopt;
  auto made = Image::fromRGBA(width_, height_, rgba_, scale_);
  if (!made) return std::nullopt;
  return *made;
}

void beginImageContext(Size size, bool opaque, double scale) {
  imageContextStack.push_back(std::make_unique<ImageContext>(size, opaque, scale));
}

ImageContext* currentImageContext() { return imageContextStack.empty() ? nullptr : imageContextStack.back().get(); }

std::optional<Image> imageFromCurrentImageContext() {
  const auto* context = currentImageContext();
  return context ? context->image() : std::nullopt;
}

void endImageContext() {
  if (!imageContextStack.empty()) imageContextStack.pop_back();
}

void BezierPath::stroke() const {
  auto* context = currentImageContext();
  if (!context) return;
  for (const auto& line : lines_) context->strokeLine(line, lineWidth_);
}

}  // namespace platform
