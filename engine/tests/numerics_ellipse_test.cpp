/*
 * Tests moving between ellipse parameters (centre, semi-axes, angle), the implicit conic A x^2 + B
 * x y + C y^2 + D x + E y + F and its 3 x 3 matrix. It also covers fix_params normalisation and
 * sampling with octant codes. The approximate fake-rosin ray distances are checked against
 * brute-force distances, sx::RayDistance's four-point inlier count against its scalar distance,
 * and the distance buffers under injected allocation failures. Conversions are checked both ways,
 * including with a conic's negative, and failing inputs must leave outputs untouched.
 */
#include "Angles.h"
#include "ombrix/sx_ellipse.h"
#include "ombrix/sx_testing.h"

#include "../src/numerics/sx_ray_distance.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace {

// The largest finite float, passed as the value reported where no distance exists.
constexpr float kFar = 3.4028235e38f;

// A single absolute tolerance for all fields, so the a/b and angle ambiguity must be normalised
// before comparing.
void expect_params(const sx_ell_params_f64& p, const sx_ell_params_f64& want, double tol) {
    EXPECT_NEAR(p.x0, want.x0, tol);
    EXPECT_NEAR(p.y0, want.y0, tol);
    EXPECT_NEAR(p.a, want.a, tol);
    EXPECT_NEAR(p.b, want.b, tol);
    EXPECT_NEAR(p.angle, want.angle, tol);
}

// Negating every coefficient keeps the same zero set.
sx_ell_impl_f64 negated(const sx_ell_impl_f64& c) { return {-c.A, -c.B, -c.C, -c.D, -c.E, -c.F}; }

TEST(Ellipse, CircleThroughEveryFormAndBack) {
    const sx_ell_params_f64 circle = sx_ell_make_params_f64(1, 1, 2, 2, 0);
    sx_ell_impl_f64 conic;
    ASSERT_EQ(sx_ell_params_to_impl_f64(&circle, &conic), 0);
    // (x - 1)^2 + (y - 1)^2 = 4 expands to x^2 + y^2 - 2x - 2y - 2 = 0; scaled by 1/4 this gives
    // these six coefficients.
    const double want[] = {0.25, 0, 0.25, -0.5, -0.5, -0.5};
    const double got[] = {conic.A, conic.B, conic.C, conic.D, conic.E, conic.F};
    for (int i = 0; i < 6; ++i) EXPECT_NEAR(got[i], want[i], 1e-15) << i;

    double m[9];
    sx_matrix_f64 M = sx_matrix_wrap_array_f64(m, 3, 3);
    sx_ell_impl_to_matrix_f64(&conic, &M);
    // The matrix form is symmetric with D / 2 at both off-diagonal places.
    EXPECT_EQ(m[2], conic.D / 2);
    EXPECT_EQ(m[6], conic.D / 2);
    m[3] = m[6] = m[7] = 99.0;  // the lower triangle is never read back
    sx_ell_impl_f64 from_matrix;
    sx_ell_matrix_to_impl_f64(&M, &from_matrix);
    EXPECT_EQ(from_matrix.B, conic.B);
    EXPECT_EQ(from_matrix.D, conic.D);
    EXPECT_EQ(from_matrix.E, conic.E);

    // The conic read back from the matrix and its negative must both map back to the circle.
    for (const sx_ell_impl_f64& c : {from_matrix, negated(from_matrix)}) {
        sx_ell_params_f64 back;
        ASSERT_EQ(sx_ell_impl_to_params_f64(&c, &back), 0);
        expect_params(back, circle, 1e-12);
    }
}

TEST(Ellipse, ConicAndItsNegativeGiveTheSameEllipse) {
    // (x/3)^2 + (y/2)^2 = 1: the sign of A - C picks angle pi/2 or 0.
    const sx_ell_impl_f64 conic{1.0 / 9, 0, 0.25, 0, 0, -1};
    sx_ell_params_f64 p, q;
    ASSERT_EQ(sx_ell_impl_to_params_f64(&conic, &p), 0);
    const sx_ell_impl_f64 neg = negated(conic);
    ASSERT_EQ(sx_ell_impl_to_params_f64(&neg, &q), 0);
    expect_params(p, {0, 0, 2, 3, kPi / 2}, 1e-12);
    expect_params(q, {0, 0, 3, 2, 0}, 1e-12);
    // After normalisation both representations agree.
    sx_ell_fix_params_f64(&p);
    sx_ell_fix_params_f64(&q);
    expect_params(p, q, 1e-12);

    // A rotated ellipse survives the round trip up to the a/b and angle symmetry.
    const sx_ell_params_f64 tilted = sx_ell_make_params_f64(50, 40, 20, 10, 0.3);
    sx_ell_impl_f64 c;
    ASSERT_EQ(sx_ell_params_to_impl_f64(&tilted, &c), 0);
    sx_ell_params_f64 back;
    ASSERT_EQ(sx_ell_impl_to_params_f64(&c, &back), 0);
    // The original, with a > b and angle 0.3 in [0, pi), is already normalised, so it is matched
    // directly.
    sx_ell_fix_params_f64(&back);
    expect_params(back, tilted, 1e-9);
}

TEST(Ellipse, DegenerateConversionsFailWithoutWriting) {
    // A zero semi-axis, a near-zero one and a NaN must all return 6 with the output untouched.
    const sx_ell_params_f64 flat[] = {{0, 0, 0, 2, 0}, {0, 0, 2, 1e-9, 0}, {0, 0, NAN, 1, 0}};
    for (const auto& p : flat) {
        sx_ell_impl_f64 out{7, 7, 7, 7, 7, 7};
        EXPECT_EQ(sx_ell_params_to_impl_f64(&p, &out), 6);
        EXPECT_EQ(out.A, 7.0);
    }
    // The first conic has no quadratic terms (the line x + y + 1 = 0); the second is x^2 + y = 0.
    const sx_ell_impl_f64 lines[] = {{0, 0, 0, 1, 1, 1}, {1, 0, 0, 0, 1, 0}};
    for (const auto& c : lines) {
        sx_ell_params_f64 out{7, 7, 7, 7, 7};
        EXPECT_EQ(sx_ell_impl_to_params_f64(&c, &out), 6);
        EXPECT_EQ(out.x0, 7.0);
    }
}

// As the cases show, normalising makes both semi-axes positive, swaps them with a quarter turn
// when |a| < |b|, and reduces the angle into [0, pi).
TEST(Ellipse, FixParamsNormalises) {
    struct Case {
        sx_ell_params_f64 in, out;
    };
    const Case cases[] = {
        {{0, 0, -3, 5, 0.2}, {0, 0, 5, 3, 0.2 + kPi / 2}},
        {{0, 0, 5, 3, -0.5}, {0, 0, 5, 3, kPi - 0.5}},
        {{1, 2, 4, -4, 3 * kPi + 0.1}, {1, 2, 4, 4, 0.1}},
    };
    for (const auto& c : cases) {
        sx_ell_params_f64 p = c.in;
        sx_ell_fix_params_f64(&p);
        expect_params(p, c.out, 1e-12);
    }
}

TEST(Ellipse, SamplingAndNormalDirectionCodes) {
    // Radius 2, so t = 0 lands at (2, 0).
    const sx_ell_params_f64 circle{0, 0, 2, 2, 0};
    // Mid-sector parameters: the normal at t is seen on the screen at -t, so
    // sector k is reached at t = -(45 k + 22.5) degrees.
    std::vector<float> t = {0.0f};
    // Angles are in radians: sector k's mid-parameter converted from degrees.
    for (int k = 0; k < 8; ++k) t.push_back(static_cast<float>(-(45.0 * k + 22.5) * kPi / 180.0));
    std::vector<float> x(t.size()), y(t.size());
    std::vector<uint8_t> codes(t.size());
    sx_ell_eval_with_octant_f32(&circle, t.data(), static_cast<int32_t>(t.size()), x.data(), y.data(), codes.data());
    EXPECT_EQ(x[0], 2.0f);
    EXPECT_EQ(y[0], 0.0f);
    // t = 0 lies on a sector boundary and gets code 7.
    EXPECT_EQ(codes[0], 7);
    for (int k = 0; k < 8; ++k) EXPECT_EQ(codes[k + 1], k) << k;

    // The single-precision and double-precision samplings agree.
    const sx_ell_params_f64 tilted{50, 40, 20, 10, 0.3};
    const double td[] = {0.0, 1.0, 2.5, 4.0};
    const float tf[] = {0.0f, 1.0f, 2.5f, 4.0f};
    double xd[4], yd[4];
    float xf[4], yf[4];
    sx_ell_eval_f64(&tilted, td, 4, xd, yd);
    sx_ell_eval_f32(&tilted, tf, 4, xf, yf);
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(xf[i], xd[i], 1e-4);
        EXPECT_NEAR(yf[i], yd[i], 1e-4);
        // Each double-precision sample must also satisfy the implicit equation to 1e-12.
        sx_ell_impl_f64 c;
        sx_ell_params_to_impl_f64(&tilted, &c);
        EXPECT_NEAR(c.A * xd[i] * xd[i] + c.B * xd[i] * yd[i] + c.C * yd[i] * yd[i] + c.D * xd[i] + c.E * yd[i] + c.F,
                    0.0, 1e-12);
    }
}

TEST(Ellipse, FakeRosinDistances) {
    // x^2 + y^2 = 4, radius 2.
    const sx_ell_impl_f64 circle{1, 0, 1, 0, 0, -4};
    struct Case {
        float x, y, d;
    };
    // On a circle the expected distance is the radial gap |r - 2|: (5, 0) gives 3, the centre
    // gives 2, and (-2, 0) on the outline gives 0.
    const Case cases[] = {
        {5, 0, 3}, {0, 0, 2}, {0, -3, 1}, {1, 1, 2 - std::sqrt(2.0f)}, {-2, 0, 0}, {0.5f, 1.5f, 2 - std::sqrt(2.5f)},
    };
    for (const auto& c : cases) {
        float d = -1;
        sx_ell_fake_rosin_f32(&circle, &c.x, &c.y, 1, &d, kFar);
        EXPECT_NEAR(d, c.d, 1e-6) << c.x << "," << c.y;
    }
    const int32_t xi[] = {5, 0}, yi[] = {0, 0};
    float di[2];
    // The integer-coordinate version must agree on the same points.
    sx_ell_fake_rosin_int(&circle, xi, yi, 2, di, kFar);
    EXPECT_NEAR(di[0], 3.0f, 1e-6);
    EXPECT_NEAR(di[1], 2.0f, 1e-6);

    // Parabola y = x^2 and hyperbola x y = 1: no distance anywhere.
    const sx_ell_impl_f64 not_ellipses[] = {{1, 0, 0, 0, -1, 0}, {0, 1, 0, 0, 0, -1}};
    for (const auto& c : not_ellipses) {
        float d[2];
        const float px[] = {1, 2}, py[] = {1, 3};
        sx_ell_fake_rosin_f32(&c, px, py, 2, d, kFar);
        EXPECT_EQ(d[0], kFar);
        EXPECT_EQ(d[1], kFar);
    }

    // Off a circle the ray distance is never below the true distance.
    const sx_ell_params_f64 p{10, 5, 6, 2, 0.4};
    sx_ell_impl_f64 c;
    ASSERT_EQ(sx_ell_params_to_impl_f64(&p, &c), 0);
    const float qx[] = {18, 10, 4, 13}, qy[] = {9, 1, 5, 6};
    float d[4];
    sx_ell_fake_rosin_f32(&c, qx, qy, 4, d, kFar);
    // The 1e-4 slack covers float rounding of the ray distance.
    for (int i = 0; i < 4; ++i) EXPECT_GE(d[i] + 1e-4, sx_ell_to_point_dist_brute_force_f64(&p, qx[i], qy[i])) << i;
}

// The four-at-a-time inlier count must agree with the distances point by
// point, to the last bit: each distance is used as the limit and just below.
TEST(Ellipse, RayDistanceCountsFourPointsAsOneByOne) {
    const sx_ell_params_f64 shapes[] = {{100.5, 80.25, 40, 12, 0.7}, {3, -2, 200, 199, 2.9}, {0, 0, 2, 2, 0}};
    // Blocks mixing steep and flat rays, the centre, far and huge points.
    const float blocks[][2][4] = {
        {{140, 100, 61, 118}, {80, 95, 80, 60}},
        {{100.5f, 101, 100, 130}, {80.25f, 120, 40, 79}},
        {{3, 210, -190, 5}, {-2, 40, 7, 195}},
        {{1e30f, -1e30f, 0.5f, 7}, {3, 1e30f, -1.5f, 0}},
        {{0, 1, 2, 3}, {0, 0, 0, 0}},
    };
    for (const auto& p : shapes) {
        sx_ell_impl_f64 c;
        ASSERT_EQ(sx_ell_params_to_impl_f64(&p, &c), 0);
        // One distance object serves both the scalar and the four-wide calls, so any difference
        // lies in the counting path.
        const sx::RayDistance distance(c, kFar);
        for (const auto& b : blocks) {
            for (int32_t i = 0; i < 4; ++i) {
                const float d = distance(b[0][i], b[1][i]);
                // Limits equal to point i's distance, one float below it, and a fixed 1: a count
                // that is off by one at the boundary shows up.
                for (const float limit : {d, std::nextafter(d, -1.0f), 1.0f}) {
                    int32_t want = 0;
                    for (int32_t j = 0; j < 4; ++j) want += distance(b[0][j], b[1][j]) <= limit;
                    EXPECT_EQ(distance.count_within4(b[0], b[1], limit), want)
                        << p.a << " " << b[0][i] << "," << b[1][i];
                }
            }
        }
    }
}

TEST(Ellipse, BruteForceAndEllipseToEllipseDistances) {
    const sx_ell_params_f64 circle{0, 0, 2, 2, 0};
    // Radius 2: (5, 0) lies 3 outside and (0, 1) lies 1 inside.
    EXPECT_NEAR(sx_ell_to_point_dist_brute_force_f64(&circle, 5, 0), 3.0, 1e-8);
    EXPECT_NEAR(sx_ell_to_point_dist_brute_force_f64(&circle, 0, 1), 1.0, 1e-8);

    const sx_ell_params_f64 bigger{0, 0, 3, 3, 0};
    const sx_ell_params_f64 tilted{50, 40, 20, 10, 0.3};
    const sx_ell_params_f64 flat{0, 0, 0, 3, 0};
    // The workspace is sized for the 36 samples passed to each call.
    sx_etedfr* w = sx_etedfr_alloc(36);
    ASSERT_NE(w, nullptr);
    // Concentric circles of radius 2 and 3 are 1 apart.
    EXPECT_NEAR(sx_ell_to_ell_dist_fake_rosin_f64(&circle, &bigger, 36, w), 1.0, 1e-5);
    EXPECT_NEAR(sx_ell_to_ell_dist_fake_rosin_f64(&tilted, &tilted, 36, w), 0.0, 1e-3);
    // A zero semi-axis makes the distance call return -1.
    EXPECT_EQ(sx_ell_to_ell_dist_fake_rosin_f64(&circle, &flat, 36, w), -1.0);
    sx_etedfr_free(&w);
    // Free nulls the caller's pointer.
    EXPECT_EQ(w, nullptr);
    EXPECT_NEAR(sx_ell_to_ell_dist_brute_force_f64(&circle, &bigger, 8), 1.0, 1e-8);
    EXPECT_NEAR(sx_ell_to_ell_dist_brute_force_f64(&tilted, &tilted, 8), 0.0, 1e-6);
}

TEST(Ellipse, DistanceBuffersFailCleanly) {
    const int32_t live = sx_testing_live_allocations();
    const sx_ell_params_f64 circle{0, 0, 2, 2, 0};
    // Failing any of the first eight allocations must make the alloc return null with nothing
    // leaked.
    for (int fail = 1; fail <= 8; ++fail) {
        sx_testing_fail_allocation(fail);
        EXPECT_EQ(sx_etedfr_alloc(16), nullptr) << fail;
        EXPECT_EQ(sx_testing_live_allocations(), live);
    }
    for (int fail = 1; fail <= 5; ++fail) {
        sx_testing_fail_allocation(fail);
        // The brute-force distance reports a failed allocation as -1, again without leaking.
        EXPECT_EQ(sx_ell_to_ell_dist_brute_force_f64(&circle, &circle, 4), -1.0) << fail;
        EXPECT_EQ(sx_testing_live_allocations(), live);
    }
    // Clears the failure hook so later tests allocate normally.
    sx_testing_fail_allocation(0);
}

}  // namespace
