#include "ombrix/ImageToView.h"

#include <gtest/gtest.h>

#include <cmath>

namespace ombrix {
namespace {

void expectNear(const Matrix3x3& actual, const Matrix3x3& expected, double tolerance, const std::string& what) {
  for (std::size_t i = 0; i < 9; ++i) EXPECT_NEAR(actual[i], expected[i], tolerance) << what << " element " << i;
}

// With a view of the displayed picture's own aspect there is no crop, so
// imageToView is the orientation matrix alone.
TEST(ImageToView, OrientationAndMirroringOfEveryPair) {
  const platform::Size plane{1280, 720};
  const platform::Size portraitView{360, 640};
  const platform::Size landscapeView{640, 360};
  struct Case {
    int orientation;
    bool mirroring;
    Matrix3x3 expected;
  };
  const Case cases[] = {
      {1, false, {0, -1, 1, 1, 0, 0, 0, 0, 1}},  {1, true, {0, 1, 0, 1, 0, 0, 0, 0, 1}},
      {2, false, {0, 1, 0, -1, 0, 1, 0, 0, 1}},  {2, true, {0, -1, 1, -1, 0, 1, 0, 0, 1}},
      {3, false, {1, 0, 0, 0, 1, 0, 0, 0, 1}},   {3, true, {1, 0, 0, 0, -1, 1, 0, 0, 1}},
      {4, false, {-1, 0, 1, 0, -1, 1, 0, 0, 1}}, {4, true, {-1, 0, 1, 0, 1, 0, 0, 0, 1}},
      // Outside 1 to 4: the portrait matrix on a picture shown unturned.
      {0, false, {0, -1, 1, 1, 0, 0, 0, 0, 1}},  {7, true, {0, 1, 0, 1, 0, 0, 0, 0, 1}},
  };
  for (const Case& c : cases) {
    const bool portrait = c.orientation == 1 || c.orientation == 2;
    const auto m = imageToViewMatrices(c.orientation, c.mirroring, plane, portrait ? portraitView : landscapeView);
    const std::string what = "orientation " + std::to_string(c.orientation) + (c.mirroring ? " mirrored" : "");
    expectNear(m.imageToView, c.expected, 1e-12, what);
    expectNear(m.mirrorMatrix, c.mirroring ? Matrix3x3{-1, 0, 0, 0, 1, 0, 0, 0, 1} : kIdentity3x3, 0, what);
  }
}

TEST(ImageToView, AspectFillCropsAtTheCentre) {
  // Portrait phone: the 720-wide picture is scaled to the 812-point height
  // and 456.75 points of width, cropped equally left and right.
  const auto portrait = imageToViewMatrices(1, false, {1280, 720}, {375, 812});
  const double sx = 456.75 / 375, tx = -(456.75 - 375) / (2 * 375);
  expectNear(portrait.imageToView, {0, -sx, sx + tx, 1, 0, 0, 0, 0, 1}, 1e-12, "portrait");
  EXPECT_NEAR(sx, 1.218, 5e-4);
  EXPECT_NEAR(tx, -0.109, 5e-4);

  // Landscape right with the back camera: the crop alone, here top and bottom.
  const auto landscape = imageToViewMatrices(3, false, {1280, 720}, {1000, 500});
  const double dh = 720.0 * 1000 / 1280;
  expectNear(landscape.imageToView, {1, 0, 0, 0, dh / 500, -(dh - 500) / 1000, 0, 0, 1}, 1e-12, "landscape");

  // The centre of the picture is the centre of the view in every case.
  for (int o = 1; o <= 4; ++o)
    for (bool mirrored : {false, true}) {
      const auto m = imageToViewMatrices(o, mirrored, {1280, 720}, {375, 812}).imageToView;
      EXPECT_NEAR(m[0] * 0.5 + m[1] * 0.5 + m[2], 0.5, 1e-12) << o;
      EXPECT_NEAR(m[3] * 0.5 + m[4] * 0.5 + m[5], 0.5, 1e-12) << o;
    }
}

TEST(ImageToView, UnknownSizesGiveFiniteMatrices) {
  const platform::Size zero{0, 0};
  for (const auto& [image, view] : {std::pair{platform::Size{1280, 720}, zero}, std::pair{zero, platform::Size{375, 812}},
                                    std::pair{platform::Size{1280, 0}, platform::Size{375, 812}},
                                    std::pair{platform::Size{1280, 720}, platform::Size{NAN, 812}}}) {
    const auto m = imageToViewMatrices(1, false, image, view);
    expectNear(m.imageToView, {0, -1, 1, 1, 0, 0, 0, 0, 1}, 0, "crop is the identity");
  }
}

TEST(ImageToView, Multiply3x3) {
  const double a[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 99};  // elements past the ninth are not read
  const double b[] = {9, 8, 7, 6, 5, 4, 3, 2, 1};
  expectNear(multiply3x3(a, b), {30, 24, 18, 84, 69, 54, 138, 114, 90}, 0, "product");
}

}  // namespace
}  // namespace ombrix
