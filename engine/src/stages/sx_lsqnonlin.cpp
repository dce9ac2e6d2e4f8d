// Gauss-Newton nonlinear least squares: full steps from the normal equations,
// solved through the SVD of J^T J, with a forward-difference Jacobian when the
// caller gives none.
#include "../sx_stages.h"

#include "ombrix/sx_decomp.h"
#include "ombrix/sx_math.h"

#include <cstdio>

// Scratch space for one problem size: sx_lsqnonlin reads n and m from here, so the residual
// callback must write m values for n parameters, and every buffer below has a shape fixed at
// creation.
struct sx_lsqnl_workspace {
    sx_lsqnl_options options;
    int32_t n;
    int32_t m;
    // x holds the current iterate and r its residuals; J is m x n, JtJ is n x n, Jt is n x m, g is
    // the right-hand side Jt r, and d is the step.
    sx_vector_f64* x;
    sx_vector_f64* r;
    sx_matrix_f64* J;
    sx_matrix_f64* JtJ;
    sx_matrix_f64* Jt;
    sx_vector_f64* g;
    // U, S and V receive the decomposition of JtJ, all sized by n because JtJ is square.
    sx_matrix_f64* U;
    sx_vector_f64* S;
    sx_matrix_f64* V;
    sx_vector_f64* d;
    // Used only by the forward-difference Jacobian: probe_x is a copy of x with one component
    // shifted, and probe_r receives its residuals.
    sx_vector_f64* probe_x;
    sx_vector_f64* probe_r;
};

extern "C" {

// Entry 4 is ours: a failed linear solve is a stop reason the display prints.
const char* const SX_LSQNL_STOP_REASON_TEXTS[5] = {
    "undefined",
    "the maximal number of iterations has been reached",
    "the step of the cost function value is below the tolerance",
    "the parameter step is below the tolerance",
    "the linear system of the step could not be solved",
};

// Used whenever a caller passes no options, including sx_lsqnl_workspace_create with a null
// options pointer.
sx_lsqnl_options sx_lsqnl_options_make_default(void) { return sx_lsqnl_options{10, 1e-6, 1e-6, 1e-4, 0}; }

// Releases every buffer and the record, then nulls the caller's pointer, so a repeated call or a
// null pointer returns at once.
void sx_lsqnl_workspace_release(sx_lsqnl_workspace** workspace) {
    if (workspace == nullptr || *workspace == nullptr) return;
    sx_lsqnl_workspace* w = *workspace;
    sx_vector_release_f64(&w->x);
    sx_vector_release_f64(&w->r);
    sx_matrix_release_f64(&w->J);
    sx_matrix_release_f64(&w->JtJ);
    sx_matrix_release_f64(&w->Jt);
    sx_vector_release_f64(&w->g);
    sx_matrix_release_f64(&w->U);
    sx_vector_release_f64(&w->S);
    sx_matrix_release_f64(&w->V);
    sx_vector_release_f64(&w->d);
    sx_vector_release_f64(&w->probe_x);
    sx_vector_release_f64(&w->probe_r);
    sx_free(w);
    *workspace = nullptr;
}

// The record is calloc-zeroed; on any allocation failure the partial workspace is released and
// *workspace stays nullptr, so callers may test the pointer as well as the status. n and m are
// taken as given.
int32_t sx_lsqnl_workspace_create(sx_lsqnl_workspace** workspace, const sx_lsqnl_options* options, int32_t n,
                                  int32_t m) {
    if (workspace == nullptr) return SX_ERR_BAD_ARGUMENT;
    *workspace = nullptr;
    auto* w = static_cast<sx_lsqnl_workspace*>(sx_calloc(1, static_cast<int32_t>(sizeof(sx_lsqnl_workspace))));
    if (w == nullptr) return SX_ERR_ALLOCATION;
    // Options are copied by value, so later changes to the caller's struct do not reach this
    // workspace.
    w->options = options != nullptr ? *options : sx_lsqnl_options_make_default();
    w->n = n;
    w->m = m;
    w->x = sx_vector_create_f64(n);
    w->r = sx_vector_create_f64(m);
    w->J = sx_matrix_create_f64(m, n);
    w->JtJ = sx_matrix_create_f64(n, n);
    w->Jt = sx_matrix_create_f64(n, m);
    w->g = sx_vector_create_f64(n);
    w->U = sx_matrix_create_f64(n, n);
    w->S = sx_vector_create_f64(n);
    w->V = sx_matrix_create_f64(n, n);
    w->d = sx_vector_create_f64(n);
    w->probe_x = sx_vector_create_f64(n);
    w->probe_r = sx_vector_create_f64(m);
    if (w->x == nullptr || w->r == nullptr || w->J == nullptr || w->JtJ == nullptr || w->Jt == nullptr ||
        w->g == nullptr || w->U == nullptr || w->S == nullptr || w->V == nullptr || w->d == nullptr ||
        w->probe_x == nullptr || w->probe_r == nullptr) {
        sx_lsqnl_workspace_release(&w);
        return SX_ERR_ALLOCATION;
    }
    *workspace = w;
    return SX_OK;
}

// Gauss-Newton loop: evaluate residuals at x, sum their squares as the cost, stop if it barely
// changed, build J from the callback or by forward differences, form JtJ and g, solve for d, set x
// to x − d, then stop on a short step or the iteration limit. Returns SX_OK, or 6 when the linear
// solve fails; x_out always receives the last x and stop_reason, when non-null, the reason code.
int32_t sx_lsqnonlin(sx_lsqnl_workspace* w, sx_lsqnl_residuals_fn residuals, sx_lsqnl_jacobian_fn jacobian,
                     void* context, const double* x0, double* x_out, int32_t* stop_reason) {
    const sx_lsqnl_options& o = w->options;
    const int32_t n = w->n;
    const int32_t m = w->m;
    double* x = w->x->data;
    double* r = w->r->data;
    int32_t evaluations = 0;
    // Counts every residual call, Jacobian probes included, for the display column: with n = 6 and
    // no Jacobian callback each iteration costs 1 + 6 = 7 calls.
    auto evaluate = [&](const sx_vector_f64* at, sx_vector_f64* out) {
        ++evaluations;
        residuals(context, at, out);
    };
    const bool display = o.display != 0;
    if (display) std::printf("\nITER          F(X)     F(X) STEP   N EVALS F(X)     STEP NORM\n");

    // x0 is copied into the workspace, so the caller's start point is only read.
    for (int32_t j = 0; j < n; ++j) x[j] = x0[j];
    // Stays 1 when max_iterations is below 1: no residual is evaluated and x_out receives x0
    // unchanged.
    int32_t reason = 1;
    int32_t status = SX_OK;
    if (o.max_iterations >= 1) {
        // Largest finite double, so for any ordinary cost the first comparison yields a huge
        // change and the cost test cannot stop at k = 0.
        double previous_cost = 1.7976931348623157e308;
        for (int32_t k = 0;; ++k) {
            evaluate(w->x, w->r);
            double cost = 0.0;
            // A plain sum of squares with no factor of one half; cost_step_tolerance is compared
            // on this scale.
            for (int32_t i = 0; i < m; ++i) cost += r[i] * r[i];
            const double change = sx_abs_f64(cost - previous_cost);
            // Tested before the Jacobian, so on this stop x is the point just evaluated; for
            // example costs 2.0 then 2.0000005 differ by 5e-7, below a 1e-6 tolerance.
            if (change < o.cost_step_tolerance) {
                reason = 2;
                break;
            }
            if (display) {
                if (k == 0) {
                    std::printf("%4d%14.6g           n/a", k, cost);
                } else {
                    std::printf("%4d%14.6g%14.6g", k, cost, change);
                }
            }
            if (jacobian != nullptr) {
                jacobian(context, w->x, w->J);
            } else {
                const double h = o.difference_step;
                // Column j is (r(x + h e_j) − r(x)) / h, reusing the r evaluated above for x; the
                // probes write only probe_r, so r stays valid for every column.
                for (int32_t j = 0; j < n; ++j) {
                    for (int32_t i = 0; i < n; ++i) w->probe_x->data[i] = x[i];
                    w->probe_x->data[j] += h;
                    evaluate(w->probe_x, w->probe_r);
                    for (int32_t i = 0; i < m; ++i) w->J->data[i * w->J->stride + j] = (w->probe_r->data[i] - r[i]) / h;
                }
            }
            if (display) std::printf("%15d", evaluations);
            // With JtJ n x n and g = Jt r of length n, d solves JtJ d = g and x − d is the
            // undamped Gauss-Newton update, with no line search.
            sx_matrix_mul_transposed_f64(w->J, w->JtJ);
            sx_matrix_transpose_f64(w->J, w->Jt);
            sx_matrix_mul_vec_f64(w->Jt, w->r, w->g);
            // A failed decomposition or a failed solve both end with reason 4 and status 6, and x
            // keeps the last iterate.
            if (sx_svd(w->JtJ, w->U, w->S, w->V) != SX_OK ||
                sx_svd_solve_system(w->U, w->S, w->V, w->g, w->d) != SX_OK) {
                if (display) std::printf("\n");
                reason = 4;
                status = 6;
                break;
            }
            // The step is applied before its norm is tested, so a reason-3 stop returns the
            // stepped x without evaluating its cost.
            for (int32_t j = 0; j < n; ++j) x[j] -= w->d->data[j];
            const double step = sx_vector_norm_f64(w->d);
            if (display) std::printf("%14.6g\n", step);
            if (step < o.parameter_step_tolerance) {
                reason = 3;
                break;
            }
            // Updated only after a step is taken, so the next cost test compares consecutive
            // iterates.
            previous_cost = cost;
            // k + 1 counts completed steps: with max_iterations 10 the loop ends after the tenth
            // step, again without evaluating the final x.
            if (k + 1 >= o.max_iterations) {
                reason = 1;
                break;
            }
        }
    }
    // Reached on every path, the solver failure included.
    for (int32_t j = 0; j < n; ++j) x_out[j] = x[j];
    if (stop_reason != nullptr) *stop_reason = reason;
    // reason is between 1 and 4 here, all within the five-entry table.
    if (display) std::printf("\nSTOP REASON: \"%s\"\n\n", SX_LSQNL_STOP_REASON_TEXTS[reason]);
    return status;
}

}  // extern "C"
