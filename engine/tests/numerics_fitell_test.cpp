/*
 * Tests the Fitzgibbon conic fit, with and without coordinate normalisation, and the robust fit,
 * which tries point samples against a direction image of outline-normal codes. Helpers sample a
 * known ellipse into float points and convert a fitted conic to normalised parameters so it can be
 * compared with the sampled ellipse. make_scene builds a synthetic direction image plus integer
 * edge points and outliers, and robust runs the array entry point on it. The allocation tests fail
 * the k-th allocation until the call needs no more, requiring status 1 and no leaked memory each
 * time.
 */
#include "Angles.h"
#include "ombrix/sx_ellipse.h"
#include "ombrix/sx_image.h"
#include "ombrix/sx_math.h"
#include "ombrix/sx_testing.h"

#include "../src/numerics/sx_fitell_internal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace {


struct Points {
    std::vector<float> x, y;
};

// Parameters are evenly spaced, t_i = 2 pi i / n, evaluated in double and then rounded to float.
Points sample(const sx_ell_params_f64& p, int n) {
    Points pts{std::vector<float>(n), std::vector<float>(n)};
    std::vector<double> t(n), x(n), y(n);
    for (int i = 0; i < n; ++i) t[i] = 2 * kPi * i / n;
    sx_ell_eval_f64(&p, t.data(), n, x.data(), y.data());
    for (int i = 0; i < n; ++i) {
        pts.x[i] = static_cast<float>(x[i]);
        pts.y[i] = static_cast<float>(y[i]);
    }
    return pts;
}

// Fitted conic -> normalised parameters.
sx_ell_params_f64 to_params(const sx_ell_impl_f64& c) {
    // Zero-initialised so a failed conversion returns zeros after the EXPECT has recorded the
    // failure.
    sx_ell_params_f64 p{};
    EXPECT_EQ(sx_ell_impl_to_params_f64(&c, &p), 0);
    sx_ell_fix_params_f64(&p);
    return p;
}

void expect_same_ellipse(const sx_ell_params_f64& got, const sx_ell_params_f64& want, double tol) {
    EXPECT_NEAR(got.x0, want.x0, tol);
    EXPECT_NEAR(got.y0, want.y0, tol);
    EXPECT_NEAR(got.a, want.a, tol);
    EXPECT_NEAR(got.b, want.b, tol);
    // The angle gets a tenth of the tolerance, so a rotation error is not hidden by an axis
    // tolerance sized in pixels.
    EXPECT_NEAR(got.angle, want.angle, tol / 10);
}

TEST(FitEllipse, RecoversASampledEllipse) {
    // Capacity 64 covers the largest case.
    sx_fitell_workspace* w = sx_fitell_fitzgibbon_alloc(64);
    ASSERT_NE(w, nullptr);
    struct Case {
        sx_ell_params_f64 ellipse;
        int n;
        bool normalise;
        double tol;
    };
    // Six noiseless points already determine the conic; the nearly circular 80 x 79 case gets a
    // looser tolerance; the last case is fitted without normalisation.
    const Case cases[] = {
        {{50, 40, 20, 10, 0.3}, 40, true, 1e-3},
        {{50, 40, 20, 10, 0.3}, 6, true, 1e-3},
        {{320, 240, 80, 79, 2.0}, 64, true, 1e-2},
        {{0.5, -0.25, 0.9, 0.4, 1.2}, 24, false, 1e-4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.ellipse.x0 << " n=" << c.n);
        const Points pts = sample(c.ellipse, c.n);
        sx_ell_impl_f64 conic;
        const int32_t status = c.normalise ? sx_fitell_fitzgibbon(pts.x.data(), pts.y.data(), c.n, &conic, w)
                                           : sx_fitell_fitzgibbon_no_norm(pts.x.data(), pts.y.data(), c.n, &conic, w);
        ASSERT_EQ(status, 0);
        sx_ell_params_f64 want = c.ellipse;
        // The reference is normalised the same way to_params normalises the fit.
        sx_ell_fix_params_f64(&want);
        expect_same_ellipse(to_params(conic), want, c.tol);
    }
    sx_fitell_fitzgibbon_free(&w);
    EXPECT_EQ(w, nullptr);
}

TEST(FitEllipse, PointsWithoutAnEllipseFail) {
    sx_fitell_workspace* w = sx_fitell_fitzgibbon_alloc(16);
    struct Case {
        std::vector<float> x, y;
        int32_t status;
    };
    // Degenerate sets return 6; 17 points in a workspace made for 16 return 11.
    const Case cases[] = {
        {{0, 1, 2, 3, 4, 5}, {0, 2, 4, 6, 8, 10}, 6},     // collinear
        {{3, 3, 3, 3, 3, 3}, {7, 7, 7, 7, 7, 7}, 6},      // all equal
        {{5, 5, 5, 5, 5, 5}, {0, 1, 2, 4, 8, 9}, 6},      // a vertical column
        {{}, {}, 6},                                      // no points
        {std::vector<float>(17, 1.0f), std::vector<float>(17, 2.0f), 11},  // more than the workspace holds
    };
    for (const auto& c : cases) {
        const auto n = static_cast<int32_t>(c.x.size());
        for (bool normalise : {true, false}) {
            // Sevens show that no failing path wrote to the output.
            sx_ell_impl_f64 out{7, 7, 7, 7, 7, 7};
            const int32_t status = normalise ? sx_fitell_fitzgibbon(c.x.data(), c.y.data(), n, &out, w)
                                             : sx_fitell_fitzgibbon_no_norm(c.x.data(), c.y.data(), n, &out, w);
            EXPECT_EQ(status, c.status) << n << (normalise ? " normalised" : "");
            EXPECT_EQ(out.A, 7.0);
        }
    }
    // The vertical column was normalised to x' = 0 for every point.
    const float x[] = {5, 5, 5, 5}, y[] = {0, 1, 3, 4};
    sx_ell_impl_f64 out;
    sx_fitell_fitzgibbon(x, y, 4, &out, w);
    // The column's x' is 0 everywhere, while y = 0 and y = 4 map to -1 and 1.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(w->x_norm[i], 0.0f);
    EXPECT_EQ(w->y_norm[0], -1.0f);
    EXPECT_EQ(w->y_norm[3], 1.0f);
    sx_fitell_fitzgibbon_free(&w);
}

TEST(FitEllipse, WorkspaceAllocationFailuresReleaseEverything) {
    const int32_t live = sx_testing_live_allocations();
    for (int fail = 1;; ++fail) {
        sx_testing_fail_allocation(fail);
        sx_fitell_workspace* w = sx_fitell_fitzgibbon_alloc(32);
        const int32_t made = sx_testing_allocation_count();
        sx_testing_fail_allocation(0);
        // Fewer allocations than fail means none was failed, so this allocation must have
        // succeeded, and the loop ends.
        if (made < fail) {
            ASSERT_NE(w, nullptr);
            sx_fitell_fitzgibbon_free(&w);
            break;
        }
        EXPECT_EQ(w, nullptr) << fail;
        EXPECT_EQ(sx_testing_live_allocations(), live) << fail;
    }
    EXPECT_EQ(sx_testing_live_allocations(), live);
}

// A direction image holding the outward-normal code of an ellipse along the
// part of its outline with parameter t in [gap, 2 pi), 255 elsewhere, and
// integer edge points along the whole outline plus a few outliers.
struct Scene {
    // Rows are step = 208 bytes apart, wider than the 200-pixel width, so pixel (x, y) sits at y *
    // step + x.
    int32_t width = 200, height = 160, step = 208;
    std::vector<uint8_t> dir;
    std::vector<int32_t> x, y;
};

Scene make_scene(const sx_ell_params_f64& e, double gap, int points) {
    Scene s;
    s.dir.assign(static_cast<size_t>(s.step) * s.height, 255);
    // 4000 samples over the covered range leave no gaps in the stamped outline.
    const int dense = 4000;
    std::vector<float> t(dense), x(dense), y(dense);
    std::vector<uint8_t> codes(dense);
    for (int i = 0; i < dense; ++i) t[i] = static_cast<float>(gap + (2 * kPi - gap) * i / dense);
    sx_ell_eval_with_octant_f32(&e, t.data(), dense, x.data(), y.data(), codes.data());
    for (int i = 0; i < dense; ++i) {
        // Each code is stamped into a 3 x 3 block so truncating to pixel coordinates cannot miss
        // the pixel an edge point rounds to.
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                s.dir[static_cast<size_t>(static_cast<int>(y[i]) + dy) * s.step + static_cast<int>(x[i]) + dx] =
                    codes[i];
    }
    const Points on = sample(e, points);
    for (int i = 0; i < points; ++i) {
        s.x.push_back(static_cast<int32_t>(std::lround(on.x[i])));
        s.y.push_back(static_cast<int32_t>(std::lround(on.y[i])));
    }
    // Fixed outliers off the outline; (100, 80) is the test ellipse's centre.
    const int32_t outliers[][2] = {{100, 80}, {20, 150}, {180, 10}, {95, 70}};
    for (const auto& o : outliers) {
        s.x.push_back(o[0]);
        s.y.push_back(o[1]);
    }
    return s;
}

// A negative n, the default, fits all of the scene's points.
int32_t robust(const Scene& s, sx_ell_params_f64* out, int32_t n = -1) {
    return sx::fitell_robust_arrays(s.dir.data(), s.width, s.height, s.step, s.x.data(), s.y.data(),
                                    n < 0 ? static_cast<int32_t>(s.x.size()) : n, out);
}

TEST(FitEllipse, RobustFitTrialLimits) {
    const sx_ell_params_f64 e{100, 80, 60, 40, 0.4};
    struct Case {
        double gap;  // parameter range without edge codes
        int32_t status;
    };
    const Case cases[] = {
        {0.0, 0},               // every sample agrees: the first trial ends the search
        {0.3 * 2 * kPi, 0},     // about 35 of 50 samples agree: kept, but trials go on
        {0.5 * 2 * kPi, 9},     // about 25 agree: no trial is kept
        {2 * kPi, 9},           // no edge at all
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.gap);
        const Scene s = make_scene(e, c.gap, 120);
        sx_ell_params_f64 out{7, 7, 7, 7, 7};
        // On failure the output must stay untouched, which the else branch checks.
        EXPECT_EQ(robust(s, &out), c.status);
        if (c.status == 0) {
            expect_same_ellipse(out, e, 0.5);
        } else {
            EXPECT_EQ(out.x0, 7.0);
        }
    }
    // Same input, same answer: the generator is seeded in the call.
    const Scene s = make_scene(e, 0.3 * 2 * kPi, 120);
    sx_ell_params_f64 first, again;
    ASSERT_EQ(robust(s, &first), 0);
    // Reseeding the shared fast generator must not change the result.
    sx_fast_rand_seed(12345);
    ASSERT_EQ(robust(s, &again), 0);
    EXPECT_EQ(first.x0, again.x0);
    EXPECT_EQ(first.angle, again.angle);
}

TEST(FitEllipse, RobustFitReadsTheDirectionImageAndPointList) {
    const sx_ell_params_f64 e{100, 80, 60, 40, 0.4};
    const Scene s = make_scene(e, 0.3 * 2 * kPi, 120);
    sx_image_u8* dir = sx_create_image_aligned_16(s.width, s.height);
    sx_block_list_point2_i* list = sx_block_list_create_point2_i(16);
    ASSERT_NE(dir, nullptr);
    ASSERT_NE(list, nullptr);
    // make_scene's step of 208 matches the step the aligned image gets, which this assert
    // confirms.
    ASSERT_EQ(dir->step, s.step);
    std::copy(s.dir.begin(), s.dir.end(), dir->data);
    for (int i = 0; i < 9; ++i) sx_block_list_push_val_point2_i(list, sx_point2_i{s.x[i], s.y[i]});
    sx_ell_params_f64 out{7, 7, 7, 7, 7};
    // With only nine points in the list the fit returns 7 before any trial.
    EXPECT_EQ(sx_fitell_robust(dir, list, &out), 7);
    for (size_t i = 9; i < s.x.size(); ++i) sx_block_list_push_val_point2_i(list, sx_point2_i{s.x[i], s.y[i]});
    sx_ell_params_f64 from_arrays;
    ASSERT_EQ(robust(s, &from_arrays), 0);
    ASSERT_EQ(sx_fitell_robust(dir, list, &out), 0);
    // Exact equality: the image and list entry point must reproduce the array result bit for bit.
    EXPECT_EQ(out.x0, from_arrays.x0);
    EXPECT_EQ(out.b, from_arrays.b);
    sx_image_release_u8(&dir);
    sx_block_list_release_point2_i(&list);
}

TEST(FitEllipse, RobustFitNeedsTenPointsAndEnoughInliers) {
    const sx_ell_params_f64 e{100, 80, 60, 40, 0.4};
    Scene s = make_scene(e, 0.0, 120);
    sx_ell_params_f64 out{};
    // Nine points return 7, with the full scene otherwise unchanged.
    EXPECT_EQ(robust(s, &out, 9), 7);

    // Points on three concentric outlines 4 px apart, edge codes in a band
    // wide enough for any of them: a sample is always kept, but whichever
    // outline it follows holds fewer than a third of the points.
    Scene shells = make_scene(e, 0.0, 0);
    // Each pass copies codes from 4 rows away into empty pixels, so the nine passes smear the band
    // well beyond +-4 rows.
    for (int dy = -4; dy <= 4; ++dy) {
        std::vector<uint8_t> shifted = shells.dir;
        // The 5-pixel margins keep row + dy inside the image for every dy.
        for (int row = 5; row < shells.height - 5; ++row)
            for (int col = 5; col < shells.width - 5; ++col) {
                const uint8_t c = shells.dir[static_cast<size_t>(row + dy) * shells.step + col];
                if (c != 255) shifted[static_cast<size_t>(row) * shells.step + col] = c;
            }
        shells.dir = shifted;
    }
    shells.x.clear();
    shells.y.clear();
    for (int i = 0; i < 120; ++i) {
        // i % 3 gives offsets -4, 0 and +4, so each shell gets 40 of the 120 points.
        const double r = (i % 3 - 1) * 4.0;
        const sx_ell_params_f64 shell{e.x0, e.y0, e.a + r, e.b + r, e.angle};
        const double t = 2 * kPi * i / 120;
        double x, y;
        sx_ell_eval_f64(&shell, &t, 1, &x, &y);
        shells.x.push_back(static_cast<int32_t>(std::lround(x)));
        shells.y.push_back(static_cast<int32_t>(std::lround(y)));
    }
    // Every trial finds too few inliers, and the call returns 10.
    EXPECT_EQ(robust(shells, &out), 10);
}

TEST(FitEllipse, RobustFitAllocationFailuresLeakNothing) {
    const Scene s = make_scene({100, 80, 60, 40, 0.4}, 0.0, 60);
    const int32_t live = sx_testing_live_allocations();
    for (int fail = 1;; ++fail) {
        sx_testing_fail_allocation(fail);
        sx_ell_params_f64 out{};
        const int32_t status = robust(s, &out);
        const int32_t made = sx_testing_allocation_count();
        sx_testing_fail_allocation(0);
        EXPECT_EQ(sx_testing_live_allocations(), live) << fail;
        // Allocations stopped before the failing index, so the call ran to the end and must
        // succeed.
        if (made < fail) {
            EXPECT_EQ(status, 0);
            break;
        }
        // Every injected failure must surface as status 1.
        EXPECT_EQ(status, 1) << fail;
    }
}

}  // namespace
