/*
 * Builds the 3x3 matrix that maps normalized camera buffer coordinates to normalized view
 * coordinates: an orientation step is applied first, then an aspect-fill crop.
 */
#include "ombrix/ImageToView.h"

#include <cmath>

namespace ombrix {

// Row-major product of a and b; applied to a column vector, b acts first. Both spans must hold at
// least nine values.
Matrix3x3 multiply3x3(std::span<const double> a, std::span<const double> b) {
  Matrix3x3 out{};
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) {
      double sum = 0;
      for (int k = 0; k < 3; ++k) sum += a[3 * r + k] * b[3 * k + c];
      out[3 * r + c] = sum;
    }
  return out;
}

namespace {

bool usable(double side) { return std::isfinite(side) && side > 0; }

// Normalized displayed picture to normalized view: fill the view keeping the
// picture's aspect, crop the overflow equally on both sides.
Matrix3x3 cropMatrix(double displayedWidth, double displayedHeight, platform::Size view) {
  const double vw = view.width, vh = view.height;
  // Any side that is zero, negative or not finite gives the identity.
  if (!usable(displayedWidth) || !usable(displayedHeight) || !usable(vw) || !usable(vh)) return kIdentity3x3;
  double dw, dh;
  // Example: a 480x640 picture in a 390x844 view. Since 640*390 < 480*844, the height fills, dw =
  // 480*844/640 = 633, and x is scaled by 633/390 with an offset of -(633-390)/780, about -0.31.
  if (displayedHeight * vw >= displayedWidth * vh) {
    dw = vw;
    dh = displayedHeight * vw / displayedWidth;
  } else {
    dw = displayedWidth * vh / displayedHeight;
    dh = vh;
  }
  return {dw / vw, 0, -(dw - vw) / (2 * vw), 0, dh / vh, -(dh - vh) / (2 * vh), 0, 0, 1};
}

// Values 2, 3 and 4 have their own matrices; every other value uses the default ones.
Matrix3x3 orientationMatrix(int orientation, bool mirroring) {
  switch (orientation) {
    case 2:
      return mirroring ? Matrix3x3{0, -1, 1, -1, 0, 1, 0, 0, 1} : Matrix3x3{0, 1, 0, -1, 0, 1, 0, 0, 1};
    case 3:
      return mirroring ? Matrix3x3{1, 0, 0, 0, -1, 1, 0, 0, 1} : kIdentity3x3;
    case 4:
      return mirroring ? Matrix3x3{-1, 0, 1, 0, 1, 0, 0, 0, 1} : Matrix3x3{-1, 0, 1, 0, -1, 1, 0, 0, 1};
    default:
      return mirroring ? Matrix3x3{0, 1, 0, 1, 0, 0, 0, 0, 1} : Matrix3x3{0, -1, 1, 1, 0, 0, 0, 0, 1};
  }
}

}  // namespace

ImageToViewMatrices imageToViewMatrices(int videoOrientation, bool mirroring, platform::Size image, platform::Size view) {
  // The portrait orientations show the buffer turned by a quarter turn.
  const bool portrait = videoOrientation == 1 || videoOrientation == 2;
  const double a = portrait ? image.width : image.height;
  const double b = portrait ? image.height : image.width;
  ImageToViewMatrices out;
  // Orientation is applied first and the crop second, and the crop takes the turned sizes; for
  // example, a 1280x720 buffer in a portrait orientation is cropped as 720 wide and 1280 high.
  out.imageToView = multiply3x3(cropMatrix(b, a, view), orientationMatrix(videoOrientation, mirroring));
  // The mirror matrix only negates x, with no shift back into the 0 to 1 range.
  out.mirrorMatrix = mirroring ? Matrix3x3{-1, 0, 0, 0, 1, 0, 0, 0, 1} : kIdentity3x3;
  return out;
}

}  // namespace ombrix
