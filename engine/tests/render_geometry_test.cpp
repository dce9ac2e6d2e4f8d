/*
 * Checks the pose geometry behind the tag renderer. viewTag turns a TagPose into a homography from
 * tag-plane coordinates, where the tag's outer circle has radius 1, to image pixels. Alongside it
 * come the camera, rotation and translation it is built from. imageOfCircle turns such a
 * homography and a radius into the image ellipse. The tests trace simple poses by hand, check the
 * factorisation, orientation and ellipses of harder ones, and check that impossible poses and
 * singular matrices are refused with an error.
 */
#include "Angles.h"
#include "support/QuorbGeometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

using namespace quorbtest;

namespace {


// 1 for a point on the ellipse, below 1 inside.
double ellipseLevel(const Ellipse& e, double x, double y) {
    // Rotates the offset from the centre into the ellipse's axes and divides by the semi-axes. The
    // point e.a along the major axis gives p = 1 and q = 0, so level 1.
    const double c = std::cos(e.angle), s = std::sin(e.angle);
    const double dx = x - e.x, dy = y - e.y;
    const double p = (dx * c + dy * s) / e.a, q = (-dx * s + dy * c) / e.b;
    return p * p + q * q;
}

}  // namespace

TEST(RenderGeometry, FaceOnTagIsAScaledTranslation) {
    const auto view = viewTag({.centreX = 320, .centreY = 240, .radius = 100});
    ASSERT_TRUE(view) << view.error();
    // Face-on, the unit circle is only scaled by the radius and moved to the centre, with no
    // perspective terms in the last row.
    const Mat3 expected = {100, 0, 320, 0, 100, 240, 0, 0, 1};
    for (int i = 0; i < 9; ++i) EXPECT_NEAR(view->homography[i], expected[i], 1e-12) << i;
    for (double r : {1.0, 0.75}) {
        const auto e = imageOfCircle(view->homography, r);
        ASSERT_TRUE(e);
        EXPECT_NEAR(e->x, 320, 1e-9);
        EXPECT_NEAR(e->y, 240, 1e-9);
        // A radius r in tag units becomes 100 * r pixels, so 0.75 gives 75.
        EXPECT_NEAR(e->a, 100 * r, 1e-9);
        EXPECT_NEAR(e->b, 100 * r, 1e-9);
    }
}

TEST(RenderGeometry, PosesKeepTheirCentreOrientationAndEllipses) {
    const TagPose poses[] = {
        {.centreX = 320, .centreY = 240, .radius = 100, .tiltDeg = 0, .rollDeg = 37},
        {.centreX = 200, .centreY = 300, .radius = 150, .tiltDeg = 45, .rollDeg = 20, .focal = 640},
        {.centreX = 50, .centreY = 60, .radius = 40, .tiltDeg = -70, .rollDeg = -130, .focal = 500},
        {.centreX = 400, .centreY = 100, .radius = 300, .tiltDeg = 60, .rollDeg = 200, .focal = 640},
    };
    for (const TagPose& pose : poses) {
        SCOPED_TRACE(pose.tiltDeg);
        const auto view = viewTag(pose);
        ASSERT_TRUE(view) << view.error();
        const Mat3& h = view->homography;

        // The tag's origin must land exactly on the pose centre.
        const auto centre = mapPoint(h, 0, 0);
        EXPECT_NEAR(centre[0], pose.centreX, 1e-9);
        EXPECT_NEAR(centre[1], pose.centreY, 1e-9);
        // Orientation-preserving: det(H) / w^3 is the Jacobian's determinant, and w = 1 at the centre.
        const double det = h[0] * (h[4] * h[8] - h[5] * h[7]) - h[1] * (h[3] * h[8] - h[5] * h[6]) +
                           h[2] * (h[3] * h[7] - h[4] * h[6]);
        EXPECT_GT(det, 0);

        // The homography is K [r1 r2 t] up to scale, with R a rotation.
        const Mat3& r = view->rotation;
        // The second factor is R's transpose written out. R times it must be the identity, whose
        // diagonal lies at indices 0, 4 and 8, hence i % 4 == 0.
        const Mat3 rrt = multiply(r, {r[0], r[3], r[6], r[1], r[4], r[7], r[2], r[5], r[8]});
        for (int i = 0; i < 9; ++i) EXPECT_NEAR(rrt[i], i % 4 == 0 ? 1 : 0, 1e-12);
        const Mat3 plane = {r[0], r[1], view->translation[0], r[3], r[4], view->translation[1], r[6], r[7], view->translation[2]};
        const Mat3 kp = multiply(view->camera, plane);
        // Each side is scaled so its last entry is 1, since a homography is defined only up to
        // scale.
        for (int i = 0; i < 9; ++i) EXPECT_NEAR(kp[i] / kp[8], h[i], 1e-9);

        for (double radius : {1.0, 0.75}) {
            const auto e = imageOfCircle(h, radius);
            ASSERT_TRUE(e);
            // The ellipse is reported with a as the major semi-axis and its angle in [0, pi).
            EXPECT_GE(e->a, e->b);
            EXPECT_GE(e->angle, 0);
            EXPECT_LT(e->angle, kPi);
            for (int k = 0; k < 24; ++k) {
                // The 24 points, 15 degrees apart on each circle, must all map onto the ellipse.
                const auto p = mapPoint(h, radius * std::cos(k * kPi / 12), radius * std::sin(k * kPi / 12));
                EXPECT_NEAR(ellipseLevel(*e, p[0], p[1]), 1, 1e-9);
            }
            // A tilt squeezes the circle to about cos(tilt) across.
            EXPECT_NEAR(e->b / e->a, std::cos(pose.tiltDeg * kPi / 180), 0.06);
        }
    }
}

TEST(RenderGeometry, RollTurnsClockwiseAndTiltMovesTheTopAway) {
    const auto rolled = viewTag({.centreX = 100, .centreY = 100, .radius = 50, .rollDeg = 90});
    ASSERT_TRUE(rolled);
    // A roll of 90 degrees sends the tag's +x to image +y, radius 50 below the centre.
    const auto p = mapPoint(rolled->homography, 1, 0);
    EXPECT_NEAR(p[0], 100, 1e-9);
    EXPECT_NEAR(p[1], 150, 1e-9);  // +x went to +y: down the screen

    const auto tilted = viewTag({.centreX = 100, .centreY = 100, .radius = 50, .tiltDeg = 40, .focal = 200});
    ASSERT_TRUE(tilted);
    // Tag v = -1 is the top edge and v = 1 the bottom.
    const auto top = mapPoint(tilted->homography, 0, -1), bottom = mapPoint(tilted->homography, 0, 1);
    EXPECT_LT(top[1], 100);
    EXPECT_GT(bottom[1], 100);
    EXPECT_LT(100 - top[1], bottom[1] - 100);  // the far half looks smaller
}

TEST(RenderGeometry, RefusesImpossiblePoses) {
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    const TagPose poses[] = {
        {.radius = 0},          {.radius = -5},        {.radius = 1000},        {.radius = 10, .tiltDeg = 90},
        {.radius = 10, .tiltDeg = -90}, {.centreX = nan, .radius = 10}, {.radius = 10, .rollDeg = inf},
        {.radius = 10, .focal = nan},
    };
    for (const TagPose& pose : poses) {
        const auto view = viewTag(pose);
        ASSERT_FALSE(view);
        EXPECT_FALSE(view.error().empty());
    }
}

TEST(RenderGeometry, InverseChecksItsDeterminant) {
    // Its determinant is 2 * 32 - 1 * (0 - 1) = 65, so it can be inverted.
    const Mat3 m = {2, 1, 0, 0, 4, 1, 1, 0, 8};
    const auto inv = inverse(m);
    ASSERT_TRUE(inv);
    const Mat3 id = multiply(m, *inv);
    for (int i = 0; i < 9; ++i) EXPECT_NEAR(id[i], i % 4 == 0 ? 1 : 0, 1e-12);
    // The second row is twice the first, so the determinant is 0.
    EXPECT_FALSE(inverse({1, 2, 3, 2, 4, 6, 0, 0, 1}));
    EXPECT_FALSE(inverse({1, 0, 0, 0, std::numeric_limits<double>::infinity(), 0, 0, 0, 1}));
    // A singular homography yields no ellipse either.
    EXPECT_FALSE(imageOfCircle({1, 2, 3, 2, 4, 6, 0, 0, 1}, 1));
}
