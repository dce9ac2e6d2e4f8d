// Applying homographies to point arrays and estimating them from point
// correspondences by the direct linear transform.
#include "ombrix/sx_homography.h"

#include "ombrix/sx_decomp.h"

#include "sx_numerics.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>

namespace {

using namespace sx;

}  // namespace

extern "C" {

// Each point goes through the projective map: rows 0 and 1 give the numerators and row 2 gives the
// divisor w. A point whose w is zero comes out as an infinite or NaN coordinate. A count of zero
// or less writes nothing.
void sx_apply_homog_f64(const sx_matrix_f64* H, const double* x, const double* y, int32_t n, double* xp, double* yp) {
    for (int32_t i = 0; i < n; ++i) {
        const double w = at(H, 2, 2) + (at(H, 2, 0) * x[i] + at(H, 2, 1) * y[i]);
        xp[i] = (at(H, 0, 0) * x[i] + at(H, 0, 1) * y[i] + at(H, 0, 2)) / w;
        yp[i] = (at(H, 1, 0) * x[i] + at(H, 1, 1) * y[i] + at(H, 1, 2)) / w;
    }
}

void sx_apply_homog_f32(const sx_matrix_f64* H, const float* x, const float* y, int32_t n, float* xp, float* yp) {
    float f[9];
    // The matrix is rounded to float once, before the loop, so every point is then mapped entirely
    // in single precision.
    for (int32_t k = 0; k < 9; ++k) f[k] = static_cast<float>(at(H, k / 3, k % 3));
    for (int32_t i = 0; i < n; ++i) {
        const float w = (x[i] * f[6] + y[i] * f[7]) + f[8];
        xp[i] = (f[0] * x[i] + f[1] * y[i] + f[2]) / w;
        yp[i] = (f[3] * x[i] + f[4] * y[i] + f[5]) / w;
    }
}

int32_t sx_points_to_homog_no_norm_f64(const double* x, const double* y, int32_t n, const double* xp,
                                       const double* yp, sx_matrix_f64* H) {
    // Each correspondence adds three rows, so there are 3n equations in the nine entries of H. A
    // negative n is clamped to an empty system.
    const int32_t rows = 3 * std::max(n, 0);
    sx_matrix_f64* system = sx_matrix_create_f64(rows, 9);
    sx_matrix_f64* left = system != nullptr ? sx_matrix_create_f64(rows, 9) : nullptr;
    // If either allocation fails, the one that succeeded is released and kNoMemory is returned.
    if (left == nullptr) {
        if (system != nullptr) sx_matrix_release_f64(&system);
        return kNoMemory;
    }
    // Rows 3i .. 3i + 2: the cross product of (u, v, 1) with H (x, y, 1).
    for (int32_t i = 0; i < rows / 3; ++i) {
        const double X = x[i], Y = y[i], u = xp[i], v = yp[i];
        const double r[27] = {0,     0,     0,  X,      Y,      1,  -v * X, -v * Y, -v,
                              -X,    -Y,    -1, 0,      0,      0,  u * X,  u * Y,  u,
                              v * X, v * Y, v,  -u * X, -u * Y, -u, 0,      0,      0};
        // k / 9 picks which of the point's three rows receives entry k, and k % 9 picks its
        // column.
        for (int32_t k = 0; k < 27; ++k) system->data[(3 * i + k / 9) * system->stride + k % 9] = r[k];
    }
    // The singular values and the 9 x 9 right factor live on the stack and are wrapped as views,
    // so only the two rows x 9 matrices are allocated.
    double s[9], vt[81];
    sx_vector_f64 S = sx_vector_wrap_array_f64(s, 9);
    sx_matrix_f64 V = sx_matrix_wrap_array_f64(vt, 9, 9);
    int32_t status = sx_svd(system, left, &S, &V);
    if (status == kOk) {
        // The right singular vector of the smallest singular value (a unit
        // vector), scaled to h[8] = 1. When h[8] vanishes up to rounding the
        // map sends the source origin to infinity and has no such form.
        const double* hv = vt + 8 * 9;
        double out[9];
        // Example: if hv ends in 0.5, every entry is doubled, so out[8] becomes exactly 1.
        for (int32_t k = 0; k < 9; ++k) out[k] = hv[k] / hv[8];
        const bool finite = std::all_of(out, out + 9, [](double v) { return std::isfinite(v); });
        // The negated comparison also treats a NaN hv[8] as degenerate.
        if (!(std::fabs(hv[8]) > DBL_EPSILON) || !finite) {
            status = kDegenerate;
        } else {
            for (int32_t k = 0; k < 9; ++k) H->data[(k / 3) * H->stride + k % 3] = out[k];
        }
    }
    // Both work matrices are released whatever sx_svd returned.
    sx_matrix_release_f64(&system);
    sx_matrix_release_f64(&left);
    return status;
}

int32_t sx_points_to_homog_f64(const double* x, const double* y, int32_t n, const double* xp, const double* yp,
                               sx_matrix_f64* H) {
    // Only the destination points are normalised: their centroid moves to the origin and their
    // mean distance from it becomes sqrt(2). The source points go into the solver unchanged.
    double cx = 0.0, cy = 0.0;
    for (int32_t i = 0; i < n; ++i) {
        cx += xp[i];
        cy += yp[i];
    }
    cx /= n;
    cy /= n;
    double d = 0.0;
    for (int32_t i = 0; i < n; ++i) d += std::hypot(xp[i] - cx, yp[i] - cy);
    d /= n;
    if (!(std::fabs(d) >= DBL_EPSILON)) return kDegenerate;  // also no points at all

    // Example: a mean distance of 2 gives s = sqrt(2) / 2 ≈ 0.707, so the scaled mean distance is
    // sqrt(2).
    const double s = std::sqrt(2.0) / d;
    double* u = sx::alloc_array<double>(n);
    double* v = sx::alloc_array<double>(n);
    // The status starts as kNoMemory, so a failed allocation of either array returns it.
    int32_t status = kNoMemory;
    if (u != nullptr && v != nullptr) {
        for (int32_t i = 0; i < n; ++i) {
            u[i] = s * (xp[i] - cx);
            v[i] = s * (yp[i] - cy);
        }
        double hn[9];
        sx_matrix_f64 Hn = sx_matrix_wrap_array_f64(hn, 3, 3);
        status = sx_points_to_homog_no_norm_f64(x, y, n, u, v, &Hn);
        if (status == kOk) {
            // H = T^-1 Hn with T^-1 = [[1/s, 0, cx], [0, 1/s, cy], [0, 0, 1]].
            for (int32_t c = 0; c < 3; ++c) {
                // Writes index rows through H->stride, so H may be a view into a larger matrix.
                // Row 2 is copied unchanged because the last row of T^-1 is (0, 0, 1).
                H->data[c] = hn[c] / s + cx * hn[6 + c];
                H->data[H->stride + c] = hn[3 + c] / s + cy * hn[6 + c];
                H->data[2 * H->stride + c] = hn[6 + c];
            }
        }
    }
    sx_free(u);
    sx_free(v);
    return status;
}

}  // extern "C"
