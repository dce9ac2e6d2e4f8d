// Weak stand-ins for the homography functions whose full implementations
// belong in engine/src/numerics/. Each is small and exact enough for the
// session, driver and wrapper; a strong definition elsewhere in the library
// replaces it.
#include "ombrix/sx_homography.h"

#include <cmath>
#include <utility>

#define SX_WEAK __attribute__((weak))

namespace {

inline double at(const sx_matrix_f64* m, int32_t i, int32_t j) { return m->data[i * m->stride + j]; }
inline double& at(sx_matrix_f64* m, int32_t i, int32_t j) { return m->data[i * m->stride + j]; }

}  // namespace

extern "C" {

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
SX_WEAK int32_t sx_points_to_homog_f64(const double* x, const double* y, int32_t n, const double* xp, const double* yp,
                                       sx_matrix_f64* H) {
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
