// Image contexts and the strokes drawn into them: sizes and scales, straight
// alpha, opaque contexts, round caps, and contexts that cannot hold a bitmap.

#include "platform/ui/BezierPath.h"
#include "platform/ui/ImageContext.h"
#include "platform/ui/SignatureView.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>

namespace platform {
namespace {

// Pixels are stored row by row, four bytes each, at index (y × pixelWidth + x) × 4; at scale 2 a
// 20-point image is 40 pixels wide, so (20, 20) starts at byte 3280. The casts to size_t make the
// product unsigned before it is multiplied.
std::array<int, 4> pixelAt(const Image& image, int x, int y) {
  const auto* p = &image.pixels()[(static_cast<std::size_t>(y) * static_cast<std::size_t>(image.pixelWidth()) + static_cast<std::size_t>(x)) * 4];
  return {p[0], p[1], p[2], p[3]};
}

// Strokes `path` in a new context and gives the picture.
std::optional<Image> drawn(const BezierPath& path, Size size, bool opaque, double scale, Color color) {
  // Every begin is paired with the end below; the image has to be taken while the context is still
  // current.
  beginImageContext(size, opaque, scale);
  currentImageContext()->setStrokeColor(color);
  path.stroke();
  // Empty when the context holds no bitmap, which the caller checks before reading pixels.
  auto image = imageFromCurrentImageContext();
  endImageContext();
  return image;
}

TEST(UiDrawing, StrokesKeepStraightAlphaAndFollowTheScale) {
  BezierPath path;
  // A 4-wide horizontal line at y 10 covers y 8 to 12, so (10, 10) is on it and (0, 0) is well off
  // it.
  path.setLineWidth(4);
  path.move({2, 10});
  path.addLine({18, 10});
  // Straight alpha: half-transparent red stays 255 red with alpha 128 (0.5 × 255 rounded), not
  // premultiplied. An opaque context gives alpha 255 even where nothing is drawn, hence the black
  // corner.
  const struct {
    bool opaque;
    double scale;
    Color color;
    std::array<int, 4> centre;   // on the line
    std::array<int, 4> corner;   // far from it
  } cases[] = {
      {false, 1, {1, 0, 0, 1}, {255, 0, 0, 255}, {0, 0, 0, 0}},
      {false, 1, {1, 0, 0, 0.5}, {255, 0, 0, 128}, {0, 0, 0, 0}},
      {false, 2, {0, 0, 1, 1}, {0, 0, 255, 255}, {0, 0, 0, 0}},
      {true, 1, {1, 1, 1, 1}, {255, 255, 255, 255}, {0, 0, 0, 255}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.scale);
    const auto image = drawn(path, {20, 20}, c.opaque, c.scale, c.color);
    ASSERT_TRUE(image);
    // The pixel size is points times scale: 20 × 2 = 40.
    EXPECT_EQ(image->pixelWidth(), static_cast<int>(20 * c.scale));
    EXPECT_EQ(image->scale(), c.scale);
    // The centre is sampled in pixels, so at scale 2 the point (10, 10) is pixel (20, 20).
    EXPECT_EQ(pixelAt(*image, static_cast<int>(10 * c.scale), static_cast<int>(10 * c.scale)), c.centre);
    EXPECT_EQ(pixelAt(*image, 0, 0), c.corner);
  }
}

TEST(UiDrawing, CapsAreRoundAndEmptyContextsGiveNothing) {
  BezierPath dot;
  dot.setLineWidth(10);
  // A lone move with no line is still stroked: with round caps it gives a disc of radius 5 around
  // (10, 10).
  dot.move({10, 10});
  const auto image = drawn(dot, {20, 20}, false, 1, {0, 0, 0, 1});
  ASSERT_TRUE(image);
  EXPECT_EQ(pixelAt(*image, 10, 10)[3], 255);
  // (10, 13) lies 3 from the centre, inside the radius of 5.
  EXPECT_EQ(pixelAt(*image, 10, 13)[3], 255) << "inside the disc";
  // (14, 14) lies about 5.66 from the centre: outside the disc, though inside the 10 × 10 square a
  // square cap would fill.
  EXPECT_EQ(pixelAt(*image, 14, 14)[3], 0) << "the corner of the square around it stays clear";

  // Zero width, negative height, NaN width, and 10^12 pixels too many to allocate: none of them
  // yields an image.
  for (const Size size : {Size{0, 10}, Size{10, -1}, Size{NAN, 5}, Size{1e6, 1e6}}) {
    beginImageContext(size, false, 1);
    dot.stroke();
    EXPECT_FALSE(imageFromCurrentImageContext());
    endImageContext();
  }
  // Each begin was ended, so no context is left current.
  EXPECT_EQ(currentImageContext(), nullptr);
  EXPECT_FALSE(imageFromCurrentImageContext());
  dot.stroke();  // nowhere to draw: nothing happens
  dot.removeAllPoints();
  EXPECT_TRUE(dot.isEmpty());
}

TEST(UiDrawing, FarPointsDrawOnlyWhatFallsInTheBitmap) {
  // Points far outside the bitmap, and a line wider than any pixel count,
  // stroke the part that falls inside and nothing else.
  BezierPath path;
  path.setLineWidth(2);
  path.move({2, 10});
  // These points reach far past the bitmap; the first segment crosses it along y 10 and the second
  // runs away from it.
  path.addLine({1e12, 10});
  path.addLine({1e15, -1e15});
  const auto image = drawn(path, {20, 20}, false, 1, {0, 0, 0, 1});
  ASSERT_TRUE(image);
  // A 2-wide line at y 10 covers y 9 to 11, so (10, 15) stays clear.
  EXPECT_EQ(pixelAt(*image, 10, 10)[3], 255) << "on the line";
  EXPECT_EQ(pixelAt(*image, 10, 15)[3], 0) << "off the line";
  EXPECT_EQ(pixelAt(*image, 0, 0)[3], 0);

  BezierPath wide;
  // The round cap of a lone point with this width has a radius far beyond the bitmap, so every
  // pixel is covered.
  wide.setLineWidth(1e300);
  wide.move({10, 10});
  const auto covered = drawn(wide, {20, 20}, false, 1, {0, 0, 0, 1});
  ASSERT_TRUE(covered);
  EXPECT_EQ(pixelAt(*covered, 0, 0)[3], 255);
  EXPECT_EQ(pixelAt(*covered, 19, 19)[3], 255);
}

// Counts the start and finish calls and keeps the number of recorded lines as it stood at the last
// finish.
class StrokeCounter final : public SignatureViewDelegate {
 public:
  void signatureViewDidStartSigning(SignatureView&) override { ++starts; }
  void signatureViewDidFinishSigning(SignatureView& view) override {
    ++finishes;
    lines = view.path().lines().size();
  }
  int starts = 0;
  int finishes = 0;
  std::size_t lines = 0;
};

TEST(UiDrawing, SignatureViewsRecordStrokesWhileInteractive) {
  auto counter = std::make_shared<StrokeCounter>();
  SignatureView view(Rect(0, 0, 100, 50));
  view.setDelegate(counter);
  // Each stroke call is one start and one finish, and adds one line holding all its points.
  view.stroke({{1, 1}, {5, 5}, {9, 1}});
  view.stroke({{20, 20}, {30, 30}});
  EXPECT_EQ(counter->starts, 2);
  EXPECT_EQ(counter->finishes, 2);
  EXPECT_EQ(counter->lines, 2u);
  EXPECT_EQ(view.path().lines()[0], (std::vector<Point>{{1, 1}, {5, 5}, {9, 1}}));
  // With interaction off, strokes are ignored: no start, and no line added.
  view.setUserInteractionEnabled(false);
  view.stroke({{40, 40}, {50, 40}});
  EXPECT_EQ(counter->starts, 2);
  EXPECT_EQ(view.path().lines().size(), 2u);
  // An end of touches with no stroke under way does not report a finish.
  view.touchesEnded({Touch{}});
  EXPECT_EQ(counter->finishes, 2) << "no stroke was under way";
}

}  // namespace
}  // namespace platform
