#pragma once
// Where a synthetic tag lands in the image. Tag coordinates put the outer circle on the unit
// circle, x right and y down like the image, so an upright face-on tag keeps its top at y < 0.
//
// The tag is seen by a pinhole camera whose optical axis goes through the tag centre and whose
// principal point is the pixel (centreX, centreY). The tag is first turned in its own plane by
// the roll, then tilted about the image's horizontal axis, and placed at the distance that gives
// a face-on tag an outer radius of `radius` pixels. Homography = K [r1 r2 t], scaled so its last
// entry is 1.

#include <array>
#include <expected>
#include <optional>
#include <string>

namespace quorbtest {

using Mat3 = std::array<double, 9>;  // row-major
using Vec3 = std::array<double, 3>;

struct TagPose {
    double centreX = 0;  // pixel where the tag centre lands
    double centreY = 0;
    double radius = 1;    // outer radius in pixels of the face-on tag
    double tiltDeg = 0;   // positive tilts move the top of the tag (y < 0) away from the camera
    double rollDeg = 0;   // turn in the tag plane, from +x towards +y (clockwise on screen)
    double focal = 1000;  // focal length in pixels: how strong the perspective of a tilt is
};

// The camera and the tag's place in front of it.
struct TagView {
    Mat3 camera{};       // [[f, 0, cx], [0, f, cy], [0, 0, 1]]
    Mat3 rotation{};     // tag axes in camera coordinates (columns)
    Vec3 translation{};  // tag centre in camera coordinates: (0, 0, focal / radius)
    Mat3 homography{};   // tag coordinates to pixel coordinates
};

// Refuses non-finite values, a radius that is not positive or not below the focal length
// (the whole tag must lie in front of the camera) and tilts of 90 degrees or more.
std::expected<TagView, std::string> viewTag(const TagPose& pose);

// Ellipse parameters: centre, semi-axes a >= b > 0 and the angle of axis a in [0, pi), radians,
// measured from +x towards +y.
struct Ellipse {
    double x = 0;
    double y = 0;
    double a = 0;
    double b = 0;
    double angle = 0;
};

// The image of the tag circle of this radius around the origin; nothing when the image is not
// an ellipse (the circle crosses the camera's plane, or the map is singular).
std::optional<Ellipse> imageOfCircle(const Mat3& homography, double radius);

// Point mapping in homogeneous coordinates.
std::array<double, 2> mapPoint(const Mat3& h, double x, double y);
Mat3 multiply(const Mat3& a, const Mat3& b);
// Nothing when the determinant is 0 or not finite.
std::optional<Mat3> inverse(const Mat3& m);

}  // namespace quorbtest
