#pragma once
// From the camera's buffer to the scanner view: the buffer is shown turned
// for the interface orientation, mirrored for the front camera, scaled to
// fill the view and cropped at its centre. All matrices are row-major 3x3 on
// normalized coordinates (the unit square over the buffer, the displayed
// picture or the view).

#include "platform/ui/Geometry.h"

#include <array>
#include <span>

namespace ombrix {

using Matrix3x3 = std::array<double, 9>;

inline constexpr Matrix3x3 kIdentity3x3{1, 0, 0, 0, 1, 0, 0, 0, 1};

// a x b, for row-major inputs of at least 9 elements.
Matrix3x3 multiply3x3(std::span<const double> a, std::span<const double> b);

struct ImageToViewMatrices {
  Matrix3x3 imageToView = kIdentity3x3;   // normalized buffer to normalized view
  Matrix3x3 mirrorMatrix = kIdentity3x3;  // applied on the tag's side of a homography
};

// `videoOrientation` as the capture connection numbers it (1 portrait,
// 2 upside down, 3 landscape right, 4 landscape left; others as portrait).
// While a size is not known yet (zero, negative or not finite) the crop is
// the identity, so the result is always finite.
ImageToViewMatrices imageToViewMatrices(int videoOrientation, bool mirroring, platform::Size image, platform::Size view);

}  // namespace ombrix
