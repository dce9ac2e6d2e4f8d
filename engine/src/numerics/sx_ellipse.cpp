// Ellipses as geometric parameters and as conics: conversions, sampling (with
// the direction code of the outward normal), and point and ellipse distances
// by brute-force search and by the ray through the centre.
#include "ombrix/sx_ellipse.h"

#include "sx_numerics.h"
#include "sx_ray_distance.h"

#include <cfloat>
#include <cmath>
#include <cstdint>

namespace {

using namespace sx;

// Each brute-force refinement round spans two old steps with kBruteSamples angles, so the step
// shrinks about fiftyfold per round until it falls below kBruteStep.
constexpr double kHalfPi = 1.5707963267948966;
constexpr double kPi = 3.141592653589793;
constexpr double kTwoPi = 6.283185307179586;
constexpr int32_t kBruteSamples = 100;
constexpr double kBruteStep = 1e-8;

// Gradient direction code of (gx, gy), x right and y down: eight 45-degree
// sectors counted counterclockwise on the screen, 7 for a vector along +x.
uint8_t direction_code(float gx, float gy) {
    // With y down, gy < 0 points up on the screen. For example, (1, -2) is steeper than 45 degrees
    // and gives 1, while (-1, -2) gives 2.
    if (gy < 0.0f) {
        if (gx > 0.0f) return gx > -gy ? 0 : 1;
        return gy < gx ? 2 : 3;
    }
    if (gx < 0.0f) return gy < -gx ? 4 : 5;
    return gy > gx ? 6 : 7;
}

template <class P>
void fake_rosin(const sx_ell_impl_f64* impl, const P* x, const P* y, int32_t n, float* d, float invalid) {
    // Writes distance(x, y) for each point, after converting integer coordinates to float.
    // `invalid` is passed to the functor once, not tested per point.
    const RayDistance distance(*impl, invalid);
    for (int32_t i = 0; i < n; ++i) d[i] = distance(static_cast<float>(x[i]), static_cast<float>(y[i]));
}

}  // namespace

extern "C" {

sx_ell_params_f64 sx_ell_make_params_f64(double x0, double y0, double a, double b, double angle) {
    return sx_ell_params_f64{x0, y0, a, b, angle};
}

void sx_ell_params_set_zero_f64(sx_ell_params_f64* p) { *p = sx_ell_params_f64{0.0, 0.0, 0.0, 0.0, 0.0}; }
void sx_ell_params_copy_f64(sx_ell_params_f64* dst, const sx_ell_params_f64* src) { *dst = *src; }
void sx_ell_impl_copy_f64(sx_ell_impl_f64* dst, const sx_ell_impl_f64* src) { *dst = *src; }

int32_t sx_ell_params_to_impl_f64(const sx_ell_params_f64* p, sx_ell_impl_f64* impl) {
    const double a2 = p->a * p->a;
    const double b2 = p->b * p->b;
    // Negated comparisons so that a NaN axis is also reported as degenerate.
    if (!(a2 > kEpsilon) || !(b2 > kEpsilon)) return kDegenerate;
    const double c = std::cos(p->angle), s = std::sin(p->angle);
    // (g, f) is the centre rotated into the ellipse's own frame. F comes out so that the conic is
    // (x'/a)^2 + (y'/b)^2 - 1 = 0. For example, a = 2, b = 1, angle 0 at the origin gives A =
    // 0.25, C = 1, F = -1.
    const double g = p->x0 * c + p->y0 * s;
    const double f = p->y0 * c - p->x0 * s;
    impl->A = c * c / a2 + s * s / b2;
    impl->B = 2.0 * (c * s / a2 - c * s / b2);
    impl->C = c * c / b2 + s * s / a2;
    impl->D = 2.0 * (s * f / b2 - c * g / a2);
    impl->E = -2.0 * (c * f / b2 + s * g / a2);
    impl->F = g * g / a2 + f * f / b2 - 1.0;
    return kOk;
}

int32_t sx_ell_impl_to_params_f64(const sx_ell_impl_f64* impl, sx_ell_params_f64* p) {
    // Half the angle of (B, A - C) rotates the cross term away. A1 and C1 are the squared-term
    // coefficients in that frame, and u, v complete the squares. For A = 0.25, C = 1, B = 0 the
    // angle is pi/2, so a = 1 and b = 2: the axes come out swapped, which sx_ell_fix_params_f64
    // undoes.
    const double angle = std::atan2(impl->B, impl->A - impl->C) / 2.0;
    const double c = std::cos(angle), s = std::sin(angle);
    const double A1 = c * c * impl->A + s * s * impl->C + c * s * impl->B;
    if (!(std::fabs(A1) >= kEpsilon)) return kDegenerate;
    const double C1 = s * s * impl->A + c * c * impl->C - c * s * impl->B;
    if (!(std::fabs(C1) >= kEpsilon)) return kDegenerate;
    const double u = -(c * impl->D + s * impl->E) / (2.0 * A1);
    const double v = -(c * impl->E - s * impl->D) / (2.0 * C1);
    const double F1 = impl->F - A1 * u * u - C1 * v * v;
    p->x0 = c * u - s * v;
    p->y0 = s * u + c * v;
    // The sign taken from -F1/A1 and -F1/C1 makes a semi-axis negative where the conic has no real
    // extent along that axis.
    p->a = sx_sign_f64(-F1 / A1) * std::sqrt(std::fabs(F1 / A1));
    p->b = sx_sign_f64(-F1 / C1) * std::sqrt(std::fabs(F1 / C1));
    p->angle = angle;
    return kOk;
}

void sx_ell_impl_to_matrix_f64(const sx_ell_impl_f64* impl, sx_matrix_f64* M) {
    // Symmetric form: off-diagonal entries hold half of B, D and E, so (x, y, 1) M (x, y, 1)^T
    // equals the conic value.
    const double v[9] = {impl->A,       impl->B / 2.0, impl->D / 2.0, impl->B / 2.0, impl->C,
                         impl->E / 2.0, impl->D / 2.0, impl->E / 2.0, impl->F};
    for (int32_t i = 0; i < 3; ++i)
        for (int32_t j = 0; j < 3; ++j) M->data[i * M->stride + j] = v[3 * i + j];
}

void sx_ell_matrix_to_impl_f64(const sx_matrix_f64* M, sx_ell_impl_f64* impl) {
    // Reads only the upper triangle and doubles it back into B, D and E.
    const auto m = [M](int32_t i, int32_t j) { return M->data[i * M->stride + j]; };
    *impl = sx_ell_impl_f64{m(0, 0), 2.0 * m(0, 1), m(1, 1), 2.0 * m(0, 2), 2.0 * m(1, 2), m(2, 2)};
}

void sx_ell_eval_f64(const sx_ell_params_f64* p, const double* t, int32_t n, double* x, double* y) {
    // Point = centre + rotation(angle) applied to (a cos t, b sin t).
    const double ca = std::cos(p->angle) * p->a, sa = std::sin(p->angle) * p->a;
    const double cb = std::cos(p->angle) * p->b, sb = std::sin(p->angle) * p->b;
    for (int32_t i = 0; i < n; ++i) {
        const double ct = std::cos(t[i]), st = std::sin(t[i]);
        x[i] = p->x0 + (ct * ca - st * sb);
        y[i] = p->y0 + (ct * sa + st * cb);
    }
}

void sx_ell_eval_with_octant_f32(const sx_ell_params_f64* p, const float* t, int32_t n, float* x, float* y,
                                 uint8_t* codes) {
    const float angle = static_cast<float>(p->angle);
    const float c = sx_cos_f32(angle), s = sx_sin_f32(angle);
    const float a = static_cast<float>(p->a), b = static_cast<float>(p->b);
    const float x0 = static_cast<float>(p->x0), y0 = static_cast<float>(p->y0);
    const float ca = c * a, sa = s * a, cb = c * b, sb = s * b;
    for (int32_t i = 0; i < n; ++i) {
        const float ct = sx_cos_f32(t[i]), st = sx_sin_f32(t[i]);
        x[i] = ca * ct - sb * st + x0;
        y[i] = sa * ct + cb * st + y0;
        if (codes != nullptr) {
            // (tx, ty) is the derivative of the point with respect to t. Turning it to (ty, -tx)
            // gives the outward normal when a and b are positive. For example, t = 0 on a circle
            // gives (1, 0), so code 7.
            const float tx = -ca * st - sb * ct;
            const float ty = -sa * st + cb * ct;
            codes[i] = direction_code(ty, -tx);
        }
    }
}

void sx_ell_eval_f32(const sx_ell_params_f64* p, const float* t, int32_t n, float* x, float* y) {
    sx_ell_eval_with_octant_f32(p, t, n, x, y, nullptr);
}

void sx_ell_fix_params_f64(sx_ell_params_f64* p) {
    // Afterwards a >= b >= 0 and 0 <= angle < pi. Swapping the axes needs a quarter turn to keep
    // the same ellipse. For example, a = 1, b = 2, angle pi gives a = 2, b = 1, angle pi/2 after
    // the reduction.
    p->a = std::fabs(p->a);
    p->b = std::fabs(p->b);
    if (p->a < p->b) {
        const double t = p->a;
        p->a = p->b;
        p->b = t;
        p->angle += kHalfPi;
    }
    p->angle -= std::floor(p->angle / kPi) * kPi;
}

double sx_ell_to_point_dist_brute_force_f64(const sx_ell_params_f64* p, double x, double y) {
    double t[kBruteSamples], xs[kBruteSamples], ys[kBruteSamples];
    sx_linspace_f64(kBruteSamples, t, 0.0, kTwoPi);
    // The refined window around the best angle may leave [0, 2pi], which does not matter for cos
    // and sin.
    double step = t[1] - t[0];
    double best_d2 = HUGE_VAL;
    while (step >= kBruteStep) {
        sx_ell_eval_f64(p, t, kBruteSamples, xs, ys);
        int32_t best = 0;
        // Reset each round, so the returned distance comes from the finest sampling only.
        best_d2 = HUGE_VAL;
        for (int32_t i = 0; i < kBruteSamples; ++i) {
            const double d2 = (xs[i] - x) * (xs[i] - x) + (ys[i] - y) * (ys[i] - y);
            if (d2 < best_d2) {
                best_d2 = d2;
                best = i;
            }
        }
        const double centre = t[best];
        sx_linspace_f64(kBruteSamples, t, centre - step, centre + step);
        step = t[1] - t[0];
    }
    return std::sqrt(best_d2);
}

double sx_ell_to_ell_dist_brute_force_f64(const sx_ell_params_f64* p1, const sx_ell_params_f64* p2, int32_t n) {
    // n + 1 angles over [0, 2pi], of which only the first n are evaluated, leaving out the end
    // that repeats 0.
    double* t = sx::alloc_array<double>(static_cast<int64_t>(n) + 1);
    double* px = sx::alloc_array<double>(n);
    double* py = sx::alloc_array<double>(n);
    double* qx = sx::alloc_array<double>(n);
    double* qy = sx::alloc_array<double>(n);
    // -1 signals that an allocation failed.
    double result = -1.0;
    if (t != nullptr && px != nullptr && py != nullptr && qx != nullptr && qy != nullptr) {
        sx_linspace_f64(n + 1, t, 0.0, kTwoPi);
        sx_ell_eval_f64(p1, t, n, px, py);
        sx_ell_eval_f64(p2, t, n, qx, qy);
        double sum = 0.0;
        for (int32_t i = 0; i < n; ++i)
            sum += sx_ell_to_point_dist_brute_force_f64(p1, qx[i], qy[i]) +
                   sx_ell_to_point_dist_brute_force_f64(p2, px[i], py[i]);
        // Mean of 2n distances: each ellipse's samples measured against the other ellipse.
        result = sum / (2.0 * n);
    }
    sx_free(t);
    sx_free(px);
    sx_free(py);
    sx_free(qx);
    sx_free(qy);
    return result;
}

void sx_ell_fake_rosin_f32(const sx_ell_impl_f64* impl, const float* x, const float* y, int32_t n, float* d,
                           float invalid) {
    fake_rosin(impl, x, y, n, d, invalid);
}

void sx_ell_fake_rosin_int(const sx_ell_impl_f64* impl, const int32_t* x, const int32_t* y, int32_t n, float* d,
                           float invalid) {
    fake_rosin(impl, x, y, n, d, invalid);
}

sx_etedfr* sx_etedfr_alloc(int32_t n) {
    auto* w = sx::alloc_record<sx_etedfr>();
    if (w == nullptr) return nullptr;
    // Set before the arrays are allocated, so that the failure path frees the arrays already made.
    w->owns_arrays = 1;
    float** arrays[] = {&w->t, &w->x1, &w->y1, &w->x2, &w->y2, &w->d2to1, &w->d1to2};
    for (float** a : arrays) {
        *a = sx::alloc_array<float>(n);
        if (*a == nullptr) {
            sx_etedfr_free(&w);
            return nullptr;
        }
    }
    return w;
}

void sx_etedfr_free(sx_etedfr** w) {
    if (w == nullptr || *w == nullptr) return;
    // Arrays are released only when the record owns them; otherwise they are left to whoever
    // supplied them.
    if ((*w)->owns_arrays != 0) {
        float** arrays[] = {&(*w)->t, &(*w)->x1, &(*w)->y1, &(*w)->x2, &(*w)->y2, &(*w)->d2to1, &(*w)->d1to2};
        for (float** a : arrays) free_array(a);
    }
    sx_free(*w);
    *w = nullptr;
}

double sx_ell_to_ell_dist_fake_rosin_f64(const sx_ell_params_f64* p1, const sx_ell_params_f64* p2, int32_t n,
                                         sx_etedfr* w) {
    // The seven arrays of w must hold at least n floats. The sample angles exclude 2pi, so none
    // repeats.
    sx_linspace_excl_end_f32(n, w->t, 0.0f, kTwoPiF);
    sx_ell_eval_f32(p1, w->t, n, w->x1, w->y1);
    sx_ell_eval_f32(p2, w->t, n, w->x2, w->y2);
    sx_ell_impl_f64 c1, c2;
    // The samples are already written when a degenerate ellipse returns -1.
    if (sx_ell_params_to_impl_f64(p1, &c1) != kOk || sx_ell_params_to_impl_f64(p2, &c2) != kOk) return -1.0;
    // Samples of each ellipse are measured against the other's conic; points the ray distance
    // cannot place receive kFarAway.
    sx_ell_fake_rosin_f32(&c1, w->x2, w->y2, n, w->d2to1, kFarAway);
    sx_ell_fake_rosin_f32(&c2, w->x1, w->y1, n, w->d1to2, kFarAway);
    double sum = 0.0;
    for (int32_t i = 0; i < n; ++i) sum += static_cast<double>(w->d2to1[i]) + static_cast<double>(w->d1to2[i]);
    return sum / (2.0 * n);
}

}  // extern "C"
