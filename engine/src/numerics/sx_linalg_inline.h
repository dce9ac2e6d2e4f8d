// Views and small kernels of the dense linear algebra as inline functions:
// the public functions forward to them, and the eigen-solver calls them
// directly so that its many calls on 2 x 2 and 3 x 3 blocks compile inline.
#ifndef OMBRIX_NUMERICS_SX_LINALG_INLINE_H
#define OMBRIX_NUMERICS_SX_LINALG_INLINE_H

#include "ombrix/sx_matrix.h"
#include "sx_numerics.h"

#include <cfloat>
#include <cmath>
#include <cstdint>

namespace sx {

// The view has stride 1 and owns 0, so the data stays owned by the caller.
inline sx_vector_f64 wrap(double* data, int32_t n) { return sx_vector_f64{n, 1, 0, data}; }
inline sx_vector_f64 subvector(const sx_vector_f64* x, int32_t offset, int32_t n) {
    // The view shares x's memory and stride. The offset counts elements, not doubles.
    return sx_vector_f64{n, x->stride, 0, &at(x, offset)};
}
inline sx_vector_f64 subcolumn(const sx_matrix_f64* A, int32_t j, int32_t i0, int32_t n) {
    // Stepping by A's row stride walks down column j. Writes through the view change A.
    return sx_vector_f64{n, A->stride, 0, &at(A, i0, j)};
}
inline sx_vector_f64 subrow(const sx_matrix_f64* A, int32_t i, int32_t j0, int32_t n) {
    return sx_vector_f64{n, 1, 0, &at(A, i, j0)};
}
inline sx_vector_f64 column(const sx_matrix_f64* A, int32_t j) { return subcolumn(A, j, 0, A->rows); }
inline sx_matrix_f64 submatrix(const sx_matrix_f64* A, int32_t i0, int32_t j0, int32_t rows, int32_t cols) {
    // The submatrix keeps A's row stride, so its rows stay spaced as they are in A.
    return sx_matrix_f64{rows, cols, A->stride, 0, &at(A, i0, j0)};
}

inline sx_complex get(const sx_vector_f64complex* x, int32_t i) {
    // A complex element is an (re, im) pair of doubles, and the stride counts doubles. The product
    // is formed in 64 bits.
    const double* p = x->data + static_cast<int64_t>(i) * x->stride;
    return sx_complex{p[0], p[1]};
}
inline void set(sx_vector_f64complex* x, int32_t i, sx_complex z) {
    double* p = x->data + static_cast<int64_t>(i) * x->stride;
    p[0] = z.re;
    p[1] = z.im;
}

inline double norm(const sx_vector_f64* x) {
    double s = 0.0;
    // This is a plain sum of squares followed by one square root, with no rescaling of the
    // entries.
    for (int32_t i = 0; i < x->size; ++i) s += at(x, i) * at(x, i);
    return std::sqrt(s);
}
// An empty or negative-sized vector gives 0 without reading any data.
inline double dnrm2(const sx_vector_f64* x) { return x->size <= 0 ? 0.0 : norm(x); }

inline void dscal(sx_vector_f64* x, double alpha) {
    for (int32_t i = 0; i < x->size; ++i) at(x, i) *= alpha;
}

// Each pair (x_i, y_i) becomes (c x + s y, c y - s x). The loop runs over x's size, so y must be
// at least as long.
inline void drot(sx_vector_f64* x, sx_vector_f64* y, double c, double s) {
    for (int32_t i = 0; i < x->size; ++i) {
        const double xi = at(x, i), yi = at(y, i);
        at(x, i) = c * xi + s * yi;
        at(y, i) = c * yi - s * xi;
    }
}

// Element i of a BLAS vector: a negative stride walks from the far end.
inline int64_t blas_index(int32_t size, int32_t stride, int32_t i) {
    // Example: size 3 with stride -2 gives start = (1 - 3)(-2) = 4, so elements 0, 1 and 2 are
    // read at 4, 2 and 0.
    const int64_t start = stride < 0 ? static_cast<int64_t>(1 - size) * stride : 0;
    return start + static_cast<int64_t>(i) * stride;
}

inline void daxpy(const sx_vector_f64* x, sx_vector_f64* y, double alpha) {
    const int32_t n = x->size;
    // When alpha is zero, y is left exactly as it was, even if x holds NaN.
    if (alpha == 0.0 || n <= 0) return;
    if (x->stride == 1 && y->stride == 1) {
        const double* xp = x->data;
        double* yp = y->data;
        int32_t i = 0;
        // The contiguous case is unrolled by four, and the tail loop handles the n % 4 leftover
        // elements.
        for (; i + 4 <= n; i += 4) {
            yp[i] += alpha * xp[i];
            yp[i + 1] += alpha * xp[i + 1];
            yp[i + 2] += alpha * xp[i + 2];
            yp[i + 3] += alpha * xp[i + 3];
        }
        for (; i < n; ++i) yp[i] += alpha * xp[i];
        return;
    }
    for (int32_t i = 0; i < n; ++i) {
        y->data[blas_index(n, y->stride, i)] += alpha * x->data[blas_index(n, x->stride, i)];
    }
}

inline void dgemv(int32_t trans, const sx_matrix_f64* A, const sx_vector_f64* x, sx_vector_f64* y, double alpha,
                  double beta) {
    const bool plain = trans == SX_BLAS_NO_TRANS;
    const int32_t out = plain ? A->rows : A->cols;
    const int32_t in = plain ? A->cols : A->rows;
    for (int32_t i = 0; i < out; ++i) {
        double s = 0.0;
        for (int32_t k = 0; k < in; ++k) s += (plain ? at(A, i, k) : at(A, k, i)) * at(x, k);
        // When beta is zero the old y is never read, so y may start uninitialised. Any trans value
        // other than SX_BLAS_NO_TRANS multiplies by the transpose.
        at(y, i) = alpha * s + (beta == 0.0 ? 0.0 : beta * at(y, i));
    }
}

// Rewrites v as a Householder vector: the reflector I - tau w w^T, with w = (1, v[1..]), maps the
// original v to (beta, 0, ..., 0). beta takes the sign opposite to h, so h - beta does not cancel.
// Example: v = (3, 4) gives beta = -5, tau = 1.6 and v = (-5, 0.5). A tau of 0 stands for the
// identity.
inline double householder_transform(sx_vector_f64* v) {
    const int32_t n = v->size;
    if (n == 1) return 0.0;
    sx_vector_f64 tail = subvector(v, 1, n - 1);
    const double tail_norm = dnrm2(&tail);
    if (tail_norm == 0.0) return 0.0;
    const double h = at(v, 0);
    const double beta = (h >= 0.0 ? -1.0 : 1.0) * std::hypot(h, tail_norm);
    const double tau = (beta - h) / beta;
    const double s = h - beta;
    // When |s| is tiny, 1/s could overflow, so the scale factor is split into two multiplications.
    if (std::fabs(s) > DBL_MIN) {
        dscal(&tail, 1.0 / s);
    } else {
        dscal(&tail, kEpsilon / s);
        dscal(&tail, 1.0 / kEpsilon);
    }
    at(v, 0) = beta;
    return tau;
}

inline void householder_hm(double tau, const sx_vector_f64* v, sx_matrix_f64* A) {
    // The stored v[0] is never read and stands for an implicit 1. A's row count must match v's
    // size, and the reflection is applied from the left.
    if (tau == 0.0) return;
    for (int32_t j = 0; j < A->cols; ++j) {
        double w = at(A, 0, j);
        for (int32_t i = 1; i < A->rows; ++i) w += at(A, i, j) * at(v, i);
        at(A, 0, j) -= tau * w;
        for (int32_t i = 1; i < A->rows; ++i) at(A, i, j) -= tau * at(v, i) * w;
    }
}

inline void householder_mh(double tau, const sx_vector_f64* v, sx_matrix_f64* A) {
    // This is the right-hand version: A's columns pair with v's entries, and v[0] again counts as
    // 1.
    if (tau == 0.0) return;
    for (int32_t i = 0; i < A->rows; ++i) {
        double w = at(A, i, 0);
        for (int32_t j = 1; j < A->cols; ++j) w += at(A, i, j) * at(v, j);
        at(A, i, 0) -= tau * w;
        for (int32_t j = 1; j < A->cols; ++j) at(A, i, j) -= tau * w * at(v, j);
    }
}

}  // namespace sx

#endif
