/*
 * Turns a tag pose into a pinhole camera, a rotation and a homography from the tag plane to
 * pixels, and derives the ellipse a tag circle becomes in the image. Matrices are row-major 3x3
 * arrays: viewTag builds K [r1 r2 t] with multiply, imageOfCircle pulls the circle's conic through
 * the inverse of that homography, and mapPoint sends single tag points through it.
 */
#include "support/QuorbGeometry.h"

#include <cmath>
#include <numbers>

namespace quorbtest {
namespace {

constexpr double kDegree = std::numbers::pi / 180.0;

Mat3 transpose(const Mat3& m) {
    return {m[0], m[3], m[6], m[1], m[4], m[7], m[2], m[5], m[8]};
}

}  // namespace

// The caller must keep w away from 0: a point on the camera's plane yields infinite or NaN
// coordinates.
std::array<double, 2> mapPoint(const Mat3& h, double x, double y) {
    const double w = h[6] * x + h[7] * y + h[8];
    return {(h[0] * x + h[1] * y + h[2]) / w, (h[3] * x + h[4] * y + h[5]) / w};
}

Mat3 multiply(const Mat3& a, const Mat3& b) {
    Mat3 r{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            r[3 * i + j] = a[3 * i] * b[j] + a[3 * i + 1] * b[3 + j] + a[3 * i + 2] * b[6 + j];
    return r;
}

std::optional<Mat3> inverse(const Mat3& m) {
    const Mat3 cof = {
        m[4] * m[8] - m[5] * m[7], m[2] * m[7] - m[1] * m[8], m[1] * m[5] - m[2] * m[4],
        m[5] * m[6] - m[3] * m[8], m[0] * m[8] - m[2] * m[6], m[2] * m[3] - m[0] * m[5],
        m[3] * m[7] - m[4] * m[6], m[1] * m[6] - m[0] * m[7], m[0] * m[4] - m[1] * m[3],
    };
    // cof already holds the adjugate, so cof[0], cof[3] and cof[6] are the cofactors of the first
    // row and expand the determinant along it.
    const double det = m[0] * cof[0] + m[1] * cof[3] + m[2] * cof[6];
    if (det == 0.0 || !std::isfinite(det)) return std::nullopt;
    Mat3 r{};
    for (int i = 0; i < 9; ++i) r[i] = cof[i] / det;
    return r;
}

std::expected<TagView, std::string> viewTag(const TagPose& pose) {
    for (double v : {pose.centreX, pose.centreY, pose.radius, pose.tiltDeg, pose.rollDeg, pose.focal})
        if (!std::isfinite(v)) return std::unexpected("the pose holds a value that is not a finite number");
    if (!(pose.radius > 0)) return std::unexpected("the radius must be positive");
    if (!(pose.radius < pose.focal)) return std::unexpected("the radius must be below the focal length");
    if (!(std::abs(pose.tiltDeg) < 90)) return std::unexpected("the tilt must lie strictly between -90 and 90 degrees");

    const double cr = std::cos(pose.rollDeg * kDegree), sr = std::sin(pose.rollDeg * kDegree);
    const double ct = std::cos(pose.tiltDeg * kDegree), st = std::sin(pose.tiltDeg * kDegree);
    const Mat3 roll = {cr, -sr, 0, sr, cr, 0, 0, 0, 1};
    // About the x axis, the tag's top (y < 0) going to larger depths for a positive tilt.
    const Mat3 tilt = {1, 0, 0, 0, ct, st, 0, -st, ct};

    TagView view;
    view.camera = {pose.focal, 0, pose.centreX, 0, pose.focal, pose.centreY, 0, 0, 1};
    // tilt * roll applies the roll first, in the tag plane, then the tilt.
    view.rotation = multiply(tilt, roll);
    // A face-on unit circle at depth d appears with radius focal / d pixels: focal 1000 and radius
    // 100 give depth 10. Since radius < focal, depth > 1, so every point of the unit disc stays in
    // front of the camera.
    const double depth = pose.focal / pose.radius;
    view.translation = {0, 0, depth};
    const Mat3& r = view.rotation;
    const Mat3 plane = {r[0], r[1], 0, r[3], r[4], 0, r[6], r[7], depth};  // [r1 r2 t]
    view.homography = multiply(view.camera, plane);
    for (double& v : view.homography) v /= depth;  // the last entry is the depth
    return view;
}

std::optional<Ellipse> imageOfCircle(const Mat3& homography, double radius) {
    const auto inv = inverse(homography);
    if (!inv || !(radius > 0)) return std::nullopt;
    // Image conic H^-T C H^-1 of the tag conic C = diag(1, 1, -r^2).
    const Mat3 circle = {1, 0, 0, 0, 1, 0, 0, 0, -radius * radius};
    const Mat3 q = multiply(transpose(*inv), multiply(circle, *inv));
    // q is symmetric, so its off-diagonal entries appear doubled in A x^2 + B xy + C y^2 + D x + E
    // y + F = 0.
    const double A = q[0], B = 2 * q[1], C = q[4], D = 2 * q[2], E = 2 * q[5], F = q[8];
    const double delta = B * B - 4 * A * C;
    if (!(delta < 0)) return std::nullopt;

    // Turn the axes so the cross term vanishes, then complete the squares.
    const double angle = 0.5 * std::atan2(B, A - C);
    const double c = std::cos(angle), s = std::sin(angle);
    const double a2 = c * c * A + s * s * C + c * s * B;
    const double c2 = s * s * A + c * c * C - c * s * B;
    const double u = -(c * D + s * E) / (2 * a2);
    const double v = -(c * E - s * D) / (2 * c2);
    const double f2 = F - a2 * u * u - c2 * v * v;
    // After the shift the conic reads a2 X^2 + c2 Y^2 + f2 = 0, so these are the squared
    // semi-axes; both must be positive for a real ellipse.
    const double sa = -f2 / a2, sb = -f2 / c2;
    if (!(sa > 0 && sb > 0)) return std::nullopt;

    Ellipse e{c * u - s * v, s * u + c * v, std::sqrt(sa), std::sqrt(sb), angle};
    if (e.a < e.b) {
        std::swap(e.a, e.b);
        e.angle += std::numbers::pi / 2;
    }
    // Folds the angle into [0, pi): 3.5 becomes about 0.36, and -0.2 becomes pi - 0.2.
    e.angle -= std::floor(e.angle / std::numbers::pi) * std::numbers::pi;
    return e;
}

}  // namespace quorbtest
