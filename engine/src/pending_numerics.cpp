// Weak stand-ins for numerical functions whose full implementations live in
// engine/src/numerics/. Each is small and exact enough for the session and
// driver; a strong definition elsewhere in the library replaces it.
#include "pending_numerics.h"

#include <cmath>
#include <utility>

#define SX_WEAK __attribute__((weak))

namespace {

inline double at(const sx_matrix_f64* m, int32_t i, int32_t j) { return m->data[i * m->stride + j]; }
inline double& at(sx_matrix_f64* m, int32_t i, int32_t j) { return m->data[i * m->stride + j]; }

}  // namespace

extern "C" {

SX_WEAK sx_matrix_f64 sx_matrix_wrap_array_f64(double* data, int32_t rows, int32_t cols) {
    return sx_matrix_f64{rows, cols, cols, 0, data};
}

SX_WEAK sx_vector_f64 sx_vector_wrap_array_f64(double* data, int32_t n) { return sx_vector_f64{n, 1, 0, data}; }

SX_WEAK void sx_matrix_mul_f64(const sx_matrix_f64* A, const sx_matrix_f64* B, sx_matrix_f64* C) {
    for (int32_t i = 0; i < A->rows; ++i) {
        for (int32_t j = 0; j < B->cols; ++j) {
            double sum = 0.0;
            for (int32_t k = 0; k < A->cols; ++k) sum += at(A, i, k) * at(B, k, j);
            at(C, i, j) = sum;
        }
    }
}

SX_WEAK double sx_matrix_inverse_3x3_64f(const sx_matrix_f64* A, sx_matrix_f64* B) {
    const double a = at(A, 0, 0), b = at(A, 0, 1), c = at(A, 0, 2);
    const double d = at(A, 1, 0), e = at(A, 1, 1), f = at(A, 1, 2);
    const double g = at(A, 2, 0), h = at(A, 2, 1), k = at(A, 2, 2);
    const double det = a * (e * k - f * h) - b * (d * k - f * g) + c * (d * h - e * g);
    if (std::fabs(det) <= 2.220446049250313e-16) return det;
    const double cof[9] = {e * k - f * h, c * h - b * k, b * f - c * e, f * g - d * k, a * k - c * g,
                           c * d - a * f, d * h - e * g, b * g - a * h, a * e - b * d};
    for (int32_t i = 0; i < 3; ++i) {
        for (int32_t j = 0; j < 3; ++j) at(B, i, j) = cof[i * 3 + j] / det;
    }
    return det;
}

SX_WEAK void sx_ell_matrix_to_impl_f64(const sx_matrix_f64* M, sx_ell_impl_f64* impl) {
    *impl = sx_ell_impl_f64{at(M, 0, 0), 2.0 * at(M, 0, 1), at(M, 1, 1), 2.0 * at(M, 0, 2), 2.0 * at(M, 1, 2),
                            at(M, 2, 2)};
}

SX_WEAK int32_t sx_ell_impl_to_params_f64(const sx_ell_impl_f64* e, sx_ell_params_f64* p) {
    const double eps = 2.220446049250313e-16;
    const double angle = std::atan2(e->B, e->A - e->C) / 2.0;
    const double c = std::cos(angle);
    const double s = std::sin(angle);
    const double a1 = c * c * e->A + s * s * e->C + c * s * e->B;
    if (std::fabs(a1) < eps) return 6;
    const double c1 = s * s * e->A + c * c * e->C - c * s * e->B;
    if (std::fabs(c1) < eps) return 6;
    const double u = -(c * e->D + s * e->E) / (2.0 * a1);
    const double v = -(c * e->E - s * e->D) / (2.0 * c1);
    const double f1 = e->F - a1 * u * u - c1 * v * v;
    auto sign = [](double x) { return x < 0.0 ? -1.0 : (x > 0.0 ? 1.0 : 0.0); };
    *p = sx_ell_params_f64{c * u - s * v, s * u + c * v, sign(-f1 / a1) * std::sqrt(std::fabs(f1 / a1)),
                           sign(-f1 / c1) * std::sqrt(std::fabs(f1 / c1)), angle};
    return 0;
}

SX_WEAK void sx_apply_homog_f64(const sx_matrix_f64* H, const double* x, const double* y, int32_t n, double* x_out,
                                double* y_out) {
    for (int32_t i = 0; i < n; ++i) {
        const double w = at(H, 2, 2) + (at(H, 2, 0) * x[i] + at(H, 2, 1) * y[i]);
        x_out[i] = (at(H, 0, 0) * x[i] + at(H, 0, 1) * y[i] + at(H, 0, 2)) / w;
        y_out[i] = (at(H, 1, 0) * x[i] + at(H, 1, 1) * y[i] + at(H, 1, 2)) / w;
    }
}

SX_WEAK void sx_apply_homog_f32(const sx_matrix_f64* H, const float* x, const float* y, int32_t n, float* x_out,
                                float* y_out) {
    float h[9];
    for (int32_t i = 0; i < 9; ++i) h[i] = static_cast<float>(at(H, i / 3, i % 3));
    for (int32_t i = 0; i < n; ++i) {
        const float w = (x[i] * h[6] + y[i] * h[7]) + h[8];
        x_out[i] = (h[0] * x[i] + h[1] * y[i] + h[2]) / w;
        y_out[i] = (h[3] * x[i] + h[4] * y[i] + h[5]) / w;
    }
}

// Least squares with H22 = 1 through the normal equations: exact for exact
// correspondences, which is all its callers need until the SVD-based
// estimation is in.
SX_WEAK int32_t sx_points_to_homog_f64(const double* x, const double* y, int32_t n, const double* xp,
                                       const double* yp, sx_matrix_f64* H) {
    double spread = 0.0;
    for (int32_t i = 1; i < n; ++i) spread += std::fabs(xp[i] - xp[0]) + std::fabs(yp[i] - yp[0]);
    if (n < 1 || spread == 0.0) return 6;
    if (n < 4) return 3;
    double N[8][9] = {};
    for (int32_t i = 0; i < n; ++i) {
        const double rows[2][9] = {{x[i], y[i], 1, 0, 0, 0, -xp[i] * x[i], -xp[i] * y[i], xp[i]},
                                   {0, 0, 0, x[i], y[i], 1, -yp[i] * x[i], -yp[i] * y[i], yp[i]}};
        for (const auto& r : rows) {
            for (int32_t a = 0; a < 8; ++a) {
                for (int32_t b = 0; b < 9; ++b) N[a][b] += r[a] * r[b];
            }
        }
    }
    for (int32_t col = 0; col < 8; ++col) {
        int32_t pivot = col;
        for (int32_t r = col + 1; r < 8; ++r) {
            if (std::fabs(N[r][col]) > std::fabs(N[pivot][col])) pivot = r;
        }
        if (std::fabs(N[pivot][col]) < 1e-12) return 6;
        for (int32_t b = 0; b < 9; ++b) std::swap(N[col][b], N[pivot][b]);
        for (int32_t r = 0; r < 8; ++r) {
            if (r == col) continue;
            const double f = N[r][col] / N[col][col];
            for (int32_t b = col; b < 9; ++b) N[r][b] -= f * N[col][b];
        }
    }
    for (int32_t i = 0; i < 8; ++i) at(H, i / 3, i % 3) = N[i][8] / N[i][i];
    at(H, 2, 2) = 1.0;
    return 0;
}

}  // extern "C"
