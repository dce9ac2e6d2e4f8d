// Gauss-Newton least squares: stop reasons, the failed solve, the display
// table and workspace creation under allocation failure.
#include "ombrix/sx_testing.h"

#include "../src/sx_stages.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

namespace {

// r(x) = x - c, or with parameter 2 left out of every residual.
struct Shift {
    // With r = x - c the Jacobian is the identity, so one Gauss-Newton step from any start lands
    // exactly on c, the zero-cost solution.
    std::array<double, 3> c{4.0, -2.0, 7.5};
    // When set, residual 2 is the constant 1.0, so no residual depends on parameter 2 and its
    // Jacobian column is zero.
    bool ignore_last = false;
};

void shift_residuals(void* context, const sx_vector_f64* x, sx_vector_f64* r) {
    const auto* p = static_cast<const Shift*>(context);
    for (int32_t i = 0; i < 3; ++i) r->data[i] = (p->ignore_last && i == 2) ? 1.0 : x->data[i] - p->c[i];
}

// Owns one solver workspace per block: created with n and m both 3 by default and released on
// leaving the block, also when creation failed, since releasing a null workspace does nothing.
struct Workspace {
    sx_lsqnl_workspace* w = nullptr;
    explicit Workspace(sx_lsqnl_options o, int32_t n = 3, int32_t m = 3) {
        EXPECT_EQ(sx_lsqnl_workspace_create(&w, &o, n, m), SX_OK);
    }
    ~Workspace() { sx_lsqnl_workspace_release(&w); }
};

}  // namespace

TEST(LeastSquares, StopReasons) {
    const double x0[3] = {100.0, 50.0, -30.0};
    Shift problem;
    {
        // The first step lands on c; the second is zero.
        Workspace ws(sx_lsqnl_options_make_default());
        double x[3];
        int32_t reason = 0;
        EXPECT_EQ(sx_lsqnonlin(ws.w, shift_residuals, nullptr, &problem, x0, x, &reason), SX_OK);
        EXPECT_EQ(reason, 3);
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(x[i], problem.c[i], 1e-6);
    }
    {
        // No iteration at all: x0 comes back.
        sx_lsqnl_options o = sx_lsqnl_options_make_default();
        // With no iteration allowed the solve ends at once with reason 1, the iteration limit, and
        // x0 is returned unchanged.
        o.max_iterations = 0;
        Workspace ws(o);
        double x[3];
        int32_t reason = 0;
        EXPECT_EQ(sx_lsqnonlin(ws.w, shift_residuals, nullptr, &problem, x0, x, &reason), SX_OK);
        EXPECT_EQ(reason, 1);
        EXPECT_EQ(x[0], x0[0]);
        EXPECT_EQ(x[2], x0[2]);
    }
    {
        // One iteration allowed: the limit stops it after the first step.
        sx_lsqnl_options o = sx_lsqnl_options_make_default();
        // The limit still reports reason 1 after one step, though that step already reached c.
        o.max_iterations = 1;
        Workspace ws(o);
        double x[3];
        int32_t reason = 0;
        EXPECT_EQ(sx_lsqnonlin(ws.w, shift_residuals, nullptr, &problem, x0, x, &reason), SX_OK);
        EXPECT_EQ(reason, 1);
        EXPECT_NEAR(x[1], problem.c[1], 1e-6);
    }
    {
        // A parameter no residual depends on: J^T J is singular.
        Shift flat;
        flat.ignore_last = true;
        Workspace ws(sx_lsqnl_options_make_default());
        double x[3];
        int32_t reason = 0;
        // The singular normal equations make the first step fail with status 6 and stop reason 4,
        // and x keeps the parameters from before the step, here x0.
        EXPECT_EQ(sx_lsqnonlin(ws.w, shift_residuals, nullptr, &flat, x0, x, &reason), 6);
        EXPECT_EQ(reason, 4);
        EXPECT_EQ(x[0], x0[0]);  // the parameters from before the failed step
    }
}

TEST(LeastSquares, DisplayShowsEveryStopReasonIncludingAFailedSolve) {
    sx_lsqnl_options o = sx_lsqnl_options_make_default();
    o.display = 1;
    const double x0[3] = {1.0, 1.0, 1.0};
    double x[3];
    {
        Workspace ws(o);
        Shift problem;
        testing::internal::CaptureStdout();
        sx_lsqnonlin(ws.w, shift_residuals, nullptr, &problem, x0, x, nullptr);
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_NE(out.find("ITER          F(X)     F(X) STEP   N EVALS F(X)     STEP NORM"), std::string::npos);
        // Iteration 0 at x0 = (1, 1, 1): residuals (-3, 3, -6.5) give F = 9 + 9 + 42.25 = 60.25,
        // and there is no step yet.
        EXPECT_NE(out.find("   0         60.25           n/a              4"), std::string::npos) << out;
        EXPECT_NE(out.find("STOP REASON: \"the parameter step is below the tolerance\""), std::string::npos);
    }
    {
        Workspace ws(o);
        Shift flat;
        flat.ignore_last = true;
        testing::internal::CaptureStdout();
        sx_lsqnonlin(ws.w, shift_residuals, nullptr, &flat, x0, x, nullptr);
        const std::string out = testing::internal::GetCapturedStdout();
        // The text is looked up in SX_LSQNL_STOP_REASON_TEXTS by the reason number, 4 for the
        // singular case.
        EXPECT_NE(out.find(std::string("STOP REASON: \"") + SX_LSQNL_STOP_REASON_TEXTS[4] + "\""), std::string::npos)
            << out;
    }
}

TEST(LeastSquares, WorkspaceCreationReleasesEverythingOnAnyFailedAllocation) {
    const sx_lsqnl_options o = sx_lsqnl_options_make_default();
    const int32_t live = sx_testing_live_allocations();
    // Allocation n is failed for n from 1 to 13; each time creation must return SX_ERR_ALLOCATION,
    // leave w null and bring the live count back to its starting value.
    for (int32_t n = 1; n <= 13; ++n) {
        sx_testing_fail_allocation(n);
        sx_lsqnl_workspace* w = nullptr;
        EXPECT_EQ(sx_lsqnl_workspace_create(&w, &o, 6, 10), SX_ERR_ALLOCATION) << n;
        EXPECT_EQ(w, nullptr);
        EXPECT_EQ(sx_testing_live_allocations(), live) << n;
    }
    sx_testing_fail_allocation(0);
    sx_lsqnl_workspace* w = nullptr;
    sx_lsqnl_workspace_release(&w);  // a null workspace: nothing
    sx_lsqnl_workspace_release(nullptr);
}
