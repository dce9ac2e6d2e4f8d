// Speed of the numerics in the sizes the detector uses them: ellipse fits of
// an edge walk, the ray distance over a point list, homography estimation
// from a handful of correspondences and the 3 x 3 eigenproblem. The
// "allocations" counter shows what each call allocates.
#include "ombrix/sx_decomp.h"
#include "ombrix/sx_ellipse.h"
#include "ombrix/sx_homography.h"
#include "ombrix/sx_testing.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace {

struct Outline {
    std::vector<float> x, y;
};

// Builds n points on the ellipse centred at (320, 240) with semi-axes 90 and 60 turned by 0.3 rad,
// at parameters spread evenly over one turn without repeating the start; n = 4 gives t = 0, pi/2,
// pi and 3 pi/2.
Outline outline(int n) {
    const sx_ell_params_f64 e{320, 240, 90, 60, 0.3};
    std::vector<double> t(n), x(n), y(n);
    for (int i = 0; i < n; ++i) t[i] = 6.283185307179586 * i / n;
    sx_ell_eval_f64(&e, t.data(), n, x.data(), y.data());
    Outline o;
    // The jitter comes from sin and cos of the index, so each run gets the same points, each moved
    // at most 0.3 pixel per coordinate.
    for (int i = 0; i < n; ++i) {
        // a little deterministic jitter, as edge pixels have
        o.x.push_back(static_cast<float>(x[i] + 0.3 * std::sin(7.0 * i)));
        o.y.push_back(static_cast<float>(y[i] + 0.3 * std::cos(5.0 * i)));
    }
    return o;
}

// kAvgIterations divides the engine's allocation count by the iteration count, so the column reads
// as allocations per call.
void count_allocations(benchmark::State& state) {
    state.counters["allocations"] =
        benchmark::Counter(sx_testing_allocation_count(), benchmark::Counter::kAvgIterations);
}

void BM_FitEllipseNormalised(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const Outline o = outline(n);
    // The workspace holds exactly n points; a fit given more points than its capacity returns 11
    // instead of fitting.
    sx_fitell_workspace* w = sx_fitell_fitzgibbon_alloc(n);
    sx_ell_impl_f64 conic;
    sx_testing_fail_allocation(0);
    for (auto _ : state) {
        // Passing both the status and the conic to DoNotOptimize keeps the compiler from dropping
        // the fit as unused.
        benchmark::DoNotOptimize(sx_fitell_fitzgibbon(o.x.data(), o.y.data(), n, &conic, w));
        benchmark::DoNotOptimize(conic);
    }
    count_allocations(state);
    sx_fitell_fitzgibbon_free(&w);
}
BENCHMARK(BM_FitEllipseNormalised)->Arg(54)->Arg(1024);

void BM_FakeRosin(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const Outline o = outline(n);
    // This is the same ellipse outline() samples, so each distance measures only the jitter of a
    // point from its own ellipse.
    const sx_ell_params_f64 e{320, 240, 90, 60, 0.3};
    sx_ell_impl_f64 conic;
    sx_ell_params_to_impl_f64(&e, &conic);
    std::vector<float> d(n);
    sx_testing_fail_allocation(0);
    for (auto _ : state) {
        // The largest finite float goes to every point that has no distance along the ray.
        sx_ell_fake_rosin_f32(&conic, o.x.data(), o.y.data(), n, d.data(), 3.4028235e38f);
        benchmark::DoNotOptimize(d.data());
    }
    count_allocations(state);
    // Items are points, so the rate reads as distances per second.
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_FakeRosin)->Arg(256);

// Unit-circle points map through u = 320 + 90 cos a - 10 sin a and v = 240 + 60 sin a + 5 cos a,
// so an exact homography exists; 4 points is the minimum and 10 is overdetermined.
void BM_HomographyFromPoints(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    std::vector<double> x, y, u, v;
    for (int i = 0; i < n; ++i) {
        const double a = 6.283185307179586 * i / n;
        x.push_back(std::cos(a));
        y.push_back(std::sin(a));
        u.push_back(320 + 90 * std::cos(a) - 10 * std::sin(a));
        v.push_back(240 + 60 * std::sin(a) + 5 * std::cos(a));
    }
    double h[9];
    // H writes into h, so keeping h alive keeps the estimate observable.
    sx_matrix_f64 H = sx_matrix_wrap_array_f64(h, 3, 3);
    sx_testing_fail_allocation(0);
    for (auto _ : state) {
        benchmark::DoNotOptimize(sx_points_to_homog_f64(x.data(), y.data(), n, u.data(), v.data(), &H));
        benchmark::DoNotOptimize(h);
    }
    count_allocations(state);
}
BENCHMARK(BM_HomographyFromPoints)->Arg(4)->Arg(10);

void BM_Eigen3x3WithVectors(benchmark::State& state) {
    sx_eigen_nonsymmv_workspace* w = sx_eigen_nonsymmv_alloc(3);
    const double a0[9] = {0.2, -1.5, 0.3, 0.9, 0.1, -0.7, 0.4, 0.6, -0.2};
    // eval holds 3 complex values as 6 doubles and evec holds 9 as 18.
    double a[9], eval[6], evec[18];
    sx_matrix_f64 A = sx_matrix_wrap_array_f64(a, 3, 3);
    sx_vector_f64complex E = sx_vector_wrap_array_f64complex(eval, 3);
    sx_matrix_f64complex V = sx_matrix_wrap_array_f64complex(evec, 3, 3);
    sx_testing_fail_allocation(0);
    for (auto _ : state) {
        // a is refilled from a0 on each pass, so every call starts from the same matrix whatever
        // the last call left in it.
        for (int k = 0; k < 9; ++k) a[k] = a0[k];
        benchmark::DoNotOptimize(sx_eigen_nonsymmv(&A, &E, &V, w));
        benchmark::DoNotOptimize(evec);
    }
    count_allocations(state);
    sx_eigen_nonsymmv_free(&w);
}
BENCHMARK(BM_Eigen3x3WithVectors);

}  // namespace

BENCHMARK_MAIN();
