/*
 * Tests the homography estimator and its point mapper through a helper that runs either the
 * normalised or the plain direct solver into a 3 x 3 array pre-filled with a sentinel, so a failed
 * call can be told from one that wrote a result. The cases cover an exact axis-aligned map,
 * recovery of a general projective map from six points, and degenerate inputs that must fail
 * without touching the output. They also cover mapping three points or none, and a sweep that
 * makes each allocation fail in turn and checks that nothing stays allocated.
 */
#include "ombrix/sx_homography.h"
#include "ombrix/sx_testing.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

namespace {

using Mat3 = std::array<double, 9>;

// Status from the estimator, together with the nine row-major entries it may have written.
struct Estimate {
    int32_t status;
    Mat3 h;
};

Estimate estimate(const std::vector<double>& x, const std::vector<double>& y, const std::vector<double>& u,
                  const std::vector<double>& v, bool normalise = true) {
    Estimate e{0, {}};
    // -7 marks every entry as unwritten; the degenerate cases check that all nine still hold it
    // after a failure.
    e.h.fill(-7.0);
    sx_matrix_f64 H = sx_matrix_wrap_array_f64(e.h.data(), 3, 3);
    // Only x's size is passed on, so y, u and v must each be at least that long.
    const auto n = static_cast<int32_t>(x.size());
    e.status = normalise ? sx_points_to_homog_f64(x.data(), y.data(), n, u.data(), v.data(), &H)
                         : sx_points_to_homog_no_norm_f64(x.data(), y.data(), n, u.data(), v.data(), &H);
    return e;
}

TEST(Homography, UnitSquareToAKnownSquare) {
    const std::vector<double> x = {0, 1, 1, 0}, y = {0, 0, 1, 1};
    const std::vector<double> u = {10, 30, 30, 10}, v = {20, 20, 40, 40};
    // u = 20x + 10 and v = 20y + 20 carry all four corners exactly, e.g. (1, 1) goes to (30, 40).
    const Mat3 want = {20, 0, 10, 0, 20, 20, 0, 0, 1};
    for (bool normalise : {true, false}) {
        Estimate e = estimate(x, y, u, v, normalise);
        ASSERT_EQ(e.status, 0);
        for (int k = 0; k < 9; ++k) EXPECT_NEAR(e.h[k], want[k], 1e-9) << k;
        // Checked for exact equality, not nearness: the result is scaled so that its last entry is
        // 1.
        EXPECT_EQ(e.h[8], 1.0);

        sx_matrix_f64 H = sx_matrix_wrap_array_f64(e.h.data(), 3, 3);
        const double px = 0.5, py = 0.5;
        double qx, qy;
        // The square's centre (0.5, 0.5) maps to 20 · 0.5 + 10 = 20 and 20 · 0.5 + 20 = 30; the
        // float path below must agree within float tolerance.
        sx_apply_homog_f64(&H, &px, &py, 1, &qx, &qy);
        EXPECT_NEAR(qx, 20.0, 1e-9);
        EXPECT_NEAR(qy, 30.0, 1e-9);
        const float fx = 0.5f, fy = 0.5f;
        float gx, gy;
        sx_apply_homog_f32(&H, &fx, &fy, 1, &gx, &gy);
        EXPECT_NEAR(gx, 20.0f, 1e-4);
        EXPECT_NEAR(gy, 30.0f, 1e-4);
    }
}

TEST(Homography, RecoversAProjectiveMap) {
    // The nonzero entries in the bottom row make the map truly projective, so the division by w
    // matters.
    Mat3 truth = {0.9, -0.2, 320, 0.15, 1.1, 240, 1e-3, -5e-4, 1};
    sx_matrix_f64 T = sx_matrix_wrap_array_f64(truth.data(), 3, 3);
    const std::vector<double> x = {-1, 1, 1, -1, 0, 0.5}, y = {-1, -1, 1, 1, 0, -0.25};
    std::vector<double> u(6), v(6);
    // The targets come from the true matrix itself, so an exact solver must give that matrix back.
    sx_apply_homog_f64(&T, x.data(), y.data(), 6, u.data(), v.data());
    const Estimate e = estimate(x, y, u, v);
    ASSERT_EQ(e.status, 0);
    // The tolerance grows with each entry: about 1e-9 for the shear terms, about 3.2e-7 for the
    // 320 translation.
    for (int k = 0; k < 9; ++k) EXPECT_NEAR(e.h[k], truth[k], 1e-9 * (1 + std::fabs(truth[k]))) << k;
}

TEST(Homography, DegenerateInputFailsWithoutWriting) {
    struct Case {
        std::vector<double> x, y, u, v;
        int32_t status;
    };
    const Case cases[] = {
        {{0, 1, 1, 0}, {0, 0, 1, 1}, {5, 5, 5, 5}, {7, 7, 7, 7}, 6},  // targets without spread
        {{0}, {0}, {3}, {4}, 6},                                      // one correspondence
        {{0, 1}, {0, 0}, {3, 5}, {4, 4}, 3},                          // two: fewer rows than unknowns
        {{}, {}, {}, {}, 6},                                          // none
        // (x, y) -> (1 / x, y / x): h[8] = 0, no form with H22 = 1.
        {{1, 2, 1, 4, 2}, {1, 1, 3, -2, 2}, {1, 0.5, 1, 0.25, 0.5}, {1, 0.5, 3, -0.5, 1}, 6},
    };
    for (const auto& c : cases) {
        const Estimate e = estimate(c.x, c.y, c.u, c.v);
        EXPECT_EQ(e.status, c.status) << c.x.size();
        for (double h : e.h) EXPECT_EQ(h, -7.0);
    }
    // The direct transform without normalisation has no spread test: it fails in the SVD.
    EXPECT_EQ(estimate({0, 1}, {0, 0}, {3, 5}, {4, 4}, false).status, 3);
}

TEST(Homography, ApplyingIdentityAndNothing) {
    Mat3 id = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    sx_matrix_f64 I = sx_matrix_wrap_array_f64(id.data(), 3, 3);
    const double x[] = {1.5, -2, 1e6}, y[] = {0, 3.25, -1e-6};
    double u[3], v[3];
    sx_apply_homog_f64(&I, x, y, 3, u, v);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(u[i], x[i]);
        EXPECT_EQ(v[i], y[i]);
    }
    double untouched = 9.0;
    // With zero points the outputs must not be written, which the shared value 9.0 shows.
    sx_apply_homog_f64(&I, x, y, 0, &untouched, &untouched);
    EXPECT_EQ(untouched, 9.0);
}

TEST(Homography, AllocationFailuresLeakNothing) {
    const std::vector<double> x = {0, 1, 1, 0}, y = {0, 0, 1, 1};
    const std::vector<double> u = {10, 30, 30, 10}, v = {20, 20, 40, 40};
    // Baseline count of live allocations; every attempt, failed or not, must return to it.
    const int32_t live = sx_testing_live_allocations();
    // fail counts up from the first allocation; the loop has no bound of its own and stops only
    // through the break below.
    for (int fail = 1;; ++fail) {
        sx_testing_fail_allocation(fail);
        const Estimate e = estimate(x, y, u, v);
        const int32_t made = sx_testing_allocation_count();
        sx_testing_fail_allocation(0);
        EXPECT_EQ(sx_testing_live_allocations(), live);
        // made < fail means the armed allocation was never reached, so this run completed normally
        // and every earlier failing index has been tried.
        if (made < fail) {
            EXPECT_EQ(e.status, 0);
            break;
        }
        // Each earlier run met an injected allocation failure, which must be reported as status 1.
        EXPECT_EQ(e.status, 1) << fail;
    }
}

}  // namespace
