// Dense double-precision matrices and vectors: owned records and views,
// products, the 3 x 3 inverse, BLAS-style kernels and the building blocks of
// the nonsymmetric eigen-solver (balancing, Householder, Hessenberg).
#include "ombrix/sx_matrix.h"

#include "sx_linalg_inline.h"
#include "sx_numerics.h"

#include <cfloat>
#include <cmath>
#include <cstdint>

namespace {

using namespace sx;

// The element count is formed in 64 bits, and the stride counts doubles (two per complex element).
// If either allocation fails the result is nullptr and nothing is left allocated. Zero rows or
// columns are accepted.
template <class M>
M* create_matrix(int32_t rows, int32_t cols, int32_t per_element) {
    if (rows < 0 || cols < 0) return nullptr;
    auto* m = sx::alloc_record<M>();
    if (m == nullptr) return nullptr;
    m->data = sx::alloc_array<double>(static_cast<int64_t>(rows) * cols * per_element);
    if (m->data == nullptr) {
        sx_free(m);
        return nullptr;
    }
    m->rows = rows;
    m->cols = cols;
    m->stride = cols * per_element;
    m->owns = 1;
    return m;
}

template <class V>
V* create_vector(int32_t n, int32_t per_element) {
    if (n < 0) return nullptr;
    auto* v = sx::alloc_record<V>();
    if (v == nullptr) return nullptr;
    v->data = sx::alloc_array<double>(static_cast<int64_t>(n) * per_element);
    if (v->data == nullptr) {
        sx_free(v);
        return nullptr;
    }
    v->size = n;
    v->stride = per_element;
    v->owns = 1;
    return v;
}

template <class R>
void release(R** r) {
    // A null pointer or a null record is accepted. The data is freed only when owns is set, so
    // wrapped caller storage survives. *r is reset to null, so releasing twice is harmless.
    if (r == nullptr || *r == nullptr) return;
    if ((*r)->owns != 0) sx_free((*r)->data);
    sx_free(*r);
    *r = nullptr;
}

// Upper triangle of a symmetric product computed by `entry`, lower mirrored.
template <class F>
void fill_symmetric(sx_matrix_f64* C, int32_t n, F entry) {
    // entry is called only for j >= i. Row i's lower part is copied from rows above it that are
    // already filled, so rows must be processed in increasing order.
    for (int32_t i = 0; i < n; ++i) {
        for (int32_t j = i; j < n; ++j) at(C, i, j) = entry(i, j);
        for (int32_t j = 0; j < i; ++j) at(C, i, j) = at(C, j, i);
    }
}

}  // namespace

extern "C" {

sx_matrix_f64* sx_matrix_create_f64(int32_t rows, int32_t cols) { return create_matrix<sx_matrix_f64>(rows, cols, 1); }
sx_matrix_f64complex* sx_matrix_create_f64complex(int32_t rows, int32_t cols) {
    return create_matrix<sx_matrix_f64complex>(rows, cols, 2);
}
void sx_matrix_release_f64(sx_matrix_f64** A) { release(A); }
void sx_matrix_release_f64complex(sx_matrix_f64complex** A) { release(A); }

// Returns a square size x size matrix with x on the diagonal, or null if allocation fails.
sx_matrix_f64* sx_matrix_create_diag_f64(const sx_vector_f64* x) {
    sx_matrix_f64* m = sx_matrix_create_f64(x->size, x->size);
    if (m == nullptr) return nullptr;
    sx_matrix_set_zero_f64(m);
    for (int32_t i = 0; i < x->size; ++i) at(m, i, i) = at(x, i);
    return m;
}

sx_matrix_f64* sx_matrix_create_copy_f64(const sx_matrix_f64* A) {
    sx_matrix_f64* m = sx_matrix_create_f64(A->rows, A->cols);
    if (m != nullptr) sx_matrix_copy_data_f64(m, A);
    return m;
}

sx_matrix_f64 sx_matrix_wrap_array_f64(double* data, int32_t rows, int32_t cols) {
    // Wraps caller storage as a dense row-major view with owns 0; the data remains the caller's.
    return sx_matrix_f64{rows, cols, cols, 0, data};
}
sx_matrix_f64complex sx_matrix_wrap_array_f64complex(double* data, int32_t rows, int32_t cols) {
    return sx_matrix_f64complex{rows, cols, 2 * cols, 0, data};
}

sx_complex sx_matrix_get_f64complex(const sx_matrix_f64complex* A, int32_t i, int32_t j) {
    const double* p = A->data + static_cast<int64_t>(i) * A->stride + 2 * j;
    return sx_complex{p[0], p[1]};
}

void sx_matrix_set_identity_f64(sx_matrix_f64* A) {
    for (int32_t i = 0; i < A->rows; ++i)
        for (int32_t j = 0; j < A->cols; ++j) at(A, i, j) = i == j ? 1.0 : 0.0;
}
void sx_matrix_set_zero_f64(sx_matrix_f64* A) {
    for (int32_t i = 0; i < A->rows; ++i)
        for (int32_t j = 0; j < A->cols; ++j) at(A, i, j) = 0.0;
}

sx_vector_f64 sx_matrix_row_f64(const sx_matrix_f64* A, int32_t i) { return sx_matrix_subrow_f64(A, i, 0, A->cols); }
sx_vector_f64 sx_matrix_column_f64(const sx_matrix_f64* A, int32_t j) {
    return sx_matrix_subcolumn_f64(A, j, 0, A->rows);
}
sx_vector_f64complex sx_matrix_column_f64complex(const sx_matrix_f64complex* A, int32_t j) {
    // Column j starts at double 2j and steps by the row stride, which counts doubles.
    return sx_vector_f64complex{A->rows, A->stride, 0, A->data + 2 * j};
}
sx_vector_f64 sx_matrix_subcolumn_f64(const sx_matrix_f64* A, int32_t j, int32_t i0, int32_t n) {
    return sx::subcolumn(A, j, i0, n);
}
sx_vector_f64 sx_matrix_subrow_f64(const sx_matrix_f64* A, int32_t i, int32_t j0, int32_t n) {
    return sx::subrow(A, i, j0, n);
}
sx_matrix_f64 sx_matrix_submatrix_f64(const sx_matrix_f64* A, int32_t i0, int32_t j0, int32_t rows, int32_t cols) {
    return sx::submatrix(A, i0, j0, rows, cols);
}

void sx_matrix_swap_columns_f64(sx_matrix_f64* A, int32_t i, int32_t j) {
    for (int32_t r = 0; r < A->rows; ++r) {
        const double t = at(A, r, i);
        at(A, r, i) = at(A, r, j);
        at(A, r, j) = t;
    }
}

// C is written while A and B are still being read, so C must not share storage with either of
// them.
void sx_matrix_mul_f64(const sx_matrix_f64* A, const sx_matrix_f64* B, sx_matrix_f64* C) {
    for (int32_t i = 0; i < A->rows; ++i) {
        for (int32_t j = 0; j < B->cols; ++j) {
            double s = 0.0;
            for (int32_t k = 0; k < A->cols; ++k) s += at(A, i, k) * at(B, k, j);
            at(C, i, j) = s;
        }
    }
}

void sx_matrix_mul_vec_f64(const sx_matrix_f64* A, const sx_vector_f64* x, sx_vector_f64* y) {
    for (int32_t i = 0; i < A->rows; ++i) {
        double s = 0.0;
        for (int32_t k = 0; k < A->cols; ++k) s += at(A, i, k) * at(x, k);
        at(y, i) = s;
    }
}

void sx_matrix_mul_vec_tr_f64(const sx_matrix_f64* A, const sx_vector_f64* x, sx_vector_f64* y) {
    for (int32_t j = 0; j < A->cols; ++j) {
        double s = 0.0;
        for (int32_t k = 0; k < A->rows; ++k) s += at(A, k, j) * at(x, k);
        at(y, j) = s;
    }
}

void sx_matrix_mul_transposed_f64(const sx_matrix_f64* A, sx_matrix_f64* C) {
    // This forms C = A^T A, a cols x cols matrix. Only the upper triangle is computed and the rest
    // is mirrored.
    fill_symmetric(C, A->cols, [A](int32_t i, int32_t j) {
        double s = 0.0;
        for (int32_t k = 0; k < A->rows; ++k) s += at(A, k, i) * at(A, k, j);
        return s;
    });
}

void sx_matrix_transposed_mul_f64(const sx_matrix_f64* A, sx_matrix_f64* C) {
    // This forms C = A A^T, a rows x rows matrix, again by computing the upper triangle and
    // mirroring it.
    fill_symmetric(C, A->rows, [A](int32_t i, int32_t j) {
        double s = 0.0;
        for (int32_t k = 0; k < A->cols; ++k) s += at(A, i, k) * at(A, j, k);
        return s;
    });
}

void sx_matrix_transpose_f64(const sx_matrix_f64* A, sx_matrix_f64* B) {
    for (int32_t i = 0; i < A->rows; ++i)
        for (int32_t j = 0; j < A->cols; ++j) at(B, j, i) = at(A, i, j);
}

void sx_matrix_add_f64(const sx_matrix_f64* A, const sx_matrix_f64* B, sx_matrix_f64* C, double alpha, double beta) {
    // The loops follow C's shape, so A and B must be at least that large.
    for (int32_t i = 0; i < C->rows; ++i)
        for (int32_t j = 0; j < C->cols; ++j) at(C, i, j) = alpha * at(A, i, j) + beta * at(B, i, j);
}

void sx_matrix_scale_f64(sx_matrix_f64* A, double alpha) {
    for (int32_t i = 0; i < A->rows; ++i)
        for (int32_t j = 0; j < A->cols; ++j) at(A, i, j) *= alpha;
}

void sx_matrix_copy_data_f64(sx_matrix_f64* B, const sx_matrix_f64* A) {
    for (int32_t i = 0; i < B->rows; ++i)
        for (int32_t j = 0; j < B->cols; ++j) at(B, i, j) = at(A, i, j);
}

double sx_matrix_det_3x3_f64(const sx_matrix_f64* A) {
    const auto a = [A](int32_t i, int32_t j) { return at(A, i, j); };
    return a(0, 0) * (a(1, 1) * a(2, 2) - a(1, 2) * a(2, 1)) - a(0, 1) * (a(1, 0) * a(2, 2) - a(1, 2) * a(2, 0)) +
           a(0, 2) * (a(1, 0) * a(2, 1) - a(1, 1) * a(2, 0));
}

double sx_matrix_inverse_3x3_64f(const sx_matrix_f64* A, sx_matrix_f64* B) {
    const double det = sx_matrix_det_3x3_f64(A);
    // When |det| is at or below kEpsilon, or det is NaN, B is left untouched and only det is
    // returned, so callers must check the result before using B.
    if (!(std::fabs(det) > kEpsilon)) return det;
    const auto a = [A](int32_t i, int32_t j) { return at(A, i, j); };
    const double inv = 1.0 / det;
    // B = adjugate / det; the adjugate is the transposed cofactor matrix.
    at(B, 0, 0) = (a(1, 1) * a(2, 2) - a(1, 2) * a(2, 1)) * inv;
    at(B, 0, 1) = (a(0, 2) * a(2, 1) - a(0, 1) * a(2, 2)) * inv;
    at(B, 0, 2) = (a(0, 1) * a(1, 2) - a(0, 2) * a(1, 1)) * inv;
    at(B, 1, 0) = (a(1, 2) * a(2, 0) - a(1, 0) * a(2, 2)) * inv;
    at(B, 1, 1) = (a(0, 0) * a(2, 2) - a(0, 2) * a(2, 0)) * inv;
    at(B, 1, 2) = (a(0, 2) * a(1, 0) - a(0, 0) * a(1, 2)) * inv;
    at(B, 2, 0) = (a(1, 0) * a(2, 1) - a(1, 1) * a(2, 0)) * inv;
    at(B, 2, 1) = (a(0, 1) * a(2, 0) - a(0, 0) * a(2, 1)) * inv;
    at(B, 2, 2) = (a(0, 0) * a(1, 1) - a(0, 1) * a(1, 0)) * inv;
    return det;
}

sx_vector_f64* sx_vector_create_f64(int32_t n) { return create_vector<sx_vector_f64>(n, 1); }
sx_vector_f64complex* sx_vector_create_f64complex(int32_t n) { return create_vector<sx_vector_f64complex>(n, 2); }
void sx_vector_release_f64(sx_vector_f64** x) { release(x); }
void sx_vector_release_f64complex(sx_vector_f64complex** x) { release(x); }

sx_vector_f64 sx_vector_wrap_array_f64(double* data, int32_t n) { return sx::wrap(data, n); }
sx_vector_f64complex sx_vector_wrap_array_f64complex(double* data, int32_t n) {
    return sx_vector_f64complex{n, 2, 0, data};
}
sx_vector_f64 sx_vector_subvector_f64(const sx_vector_f64* x, int32_t offset, int32_t n) {
    return sx::subvector(x, offset, n);
}

sx_complex sx_vector_get_f64complex(const sx_vector_f64complex* x, int32_t i) { return sx::get(x, i); }
void sx_vector_set_f64complex(sx_vector_f64complex* x, int32_t i, sx_complex z) { sx::set(x, i, z); }
// Both part views keep the complex stride in doubles, so they step over the pairs. The imaginary
// view starts one double later.
sx_vector_f64 sx_vector_real_part_f64(const sx_vector_f64complex* z) { return sx_vector_f64{z->size, z->stride, 0, z->data}; }
sx_vector_f64 sx_vector_imag_part_f64(const sx_vector_f64complex* z) {
    return sx_vector_f64{z->size, z->stride, 0, z->data + 1};
}

void sx_vector_copy_data_f64(sx_vector_f64* y, const sx_vector_f64* x) {
    for (int32_t i = 0; i < x->size; ++i) at(y, i) = at(x, i);
}
void sx_vector_swap_elem_f64(sx_vector_f64* x, int32_t i, int32_t j) {
    const double t = at(x, i);
    at(x, i) = at(x, j);
    at(x, j) = t;
}
void sx_vector_combine_f64(const sx_vector_f64* x, const sx_vector_f64* y, sx_vector_f64* z, double alpha, double beta) {
    for (int32_t i = 0; i < z->size; ++i) at(z, i) = alpha * at(x, i) + beta * at(y, i);
}
double sx_vector_norm_f64(const sx_vector_f64* x) { return sx::norm(x); }
void sx_vector_set_all_f64(sx_vector_f64* x, double value) {
    for (int32_t i = 0; i < x->size; ++i) at(x, i) = value;
}
void sx_vector_cross_product_f64(const sx_vector_f64* x, const sx_vector_f64* y, sx_vector_f64* z) {
    at(z, 0) = at(x, 1) * at(y, 2) - at(x, 2) * at(y, 1);
    at(z, 1) = at(x, 2) * at(y, 0) - at(x, 0) * at(y, 2);
    at(z, 2) = at(x, 0) * at(y, 1) - at(x, 1) * at(y, 0);
}

sx_complex sx_complex_mul_real(sx_complex z, double r) { return sx_complex{z.re * r, z.im * r}; }
double sx_complex_abs(sx_complex z) { return std::hypot(z.re, z.im); }
sx_complex sx_complex_div(sx_complex z1, sx_complex z2) {
    const double a = z1.re, b = z1.im, c = z2.re, d = z2.im;
    // The quotient (a + bi)(c - di) / (c² + d²) is computed by scaling with 1 / |z2| twice, so c²
    // + d² is never formed. A zero divisor makes s infinite.
    const double s = 1.0 / std::hypot(c, d);
    const double cs = c * s, ds = d * s;
    return sx_complex{(a * cs + b * ds) * s, (b * cs - a * ds) * s};
}

double sx_blas_dnrm2(const sx_vector_f64* x) { return sx::dnrm2(x); }

double sx_blas_ddot(const sx_vector_f64* x, const sx_vector_f64* y) {
    const int32_t n = x->size;
    double s = 0.0;
    // Both vectors are indexed with x's size, following BLAS order for negative strides.
    for (int32_t i = 0; i < n; ++i) s += x->data[blas_index(n, x->stride, i)] * y->data[blas_index(n, y->stride, i)];
    return s;
}

void sx_blas_dscal(sx_vector_f64* x, double alpha) { sx::dscal(x, alpha); }

void sx_blas_zdscal(sx_vector_f64complex* z, double alpha) {
    for (int32_t i = 0; i < z->size; ++i) {
        double* p = z->data + static_cast<int64_t>(i) * z->stride;
        p[0] *= alpha;
        p[1] *= alpha;
    }
}

void sx_blas_daxpy(const sx_vector_f64* x, sx_vector_f64* y, double alpha) { sx::daxpy(x, y, alpha); }

void sx_blas_drot(sx_vector_f64* x, sx_vector_f64* y, double c, double s) { sx::drot(x, y, c, s); }

void sx_blas_dgemv(int32_t trans, const sx_matrix_f64* A, const sx_vector_f64* x, sx_vector_f64* y, double alpha,
                   double beta) { sx::dgemv(trans, A, x, y, alpha, beta); }

// uplo is ignored. Only the lower triangle is read: for k > i, A(i, k) is taken from A(k, i).
void sx_blas_dsymv(int32_t /*uplo*/, const sx_matrix_f64* A, const sx_vector_f64* x, sx_vector_f64* y, double alpha,
                   double beta) {
    const int32_t n = A->rows;
    // alpha 0 with beta 1 leaves y unchanged, so the function returns before touching y.
    if (alpha == 0.0 && beta == 1.0) return;
    // y is scaled first; when beta is zero it is cleared without being read.
    for (int32_t i = 0; i < n; ++i) at(y, i) = beta == 0.0 ? 0.0 : beta * at(y, i);
    if (alpha == 0.0) return;
    for (int32_t i = 0; i < n; ++i) {
        double s = 0.0;
        for (int32_t k = 0; k < n; ++k) s += (k <= i ? at(A, i, k) : at(A, k, i)) * at(x, k);
        at(y, i) += alpha * s;
    }
}

// Applies the rank-2 update alpha (x y^T + y x^T) to the lower triangle only (j <= i), and the
// upper triangle is not touched. uplo is ignored.
void sx_blas_dsyr2(int32_t /*uplo*/, const sx_vector_f64* x, const sx_vector_f64* y, sx_matrix_f64* A, double alpha) {
    const int32_t n = x->size;
    if (alpha == 0.0 || n <= 0) return;
    for (int32_t i = 0; i < n; ++i)
        for (int32_t j = 0; j <= i; ++j) at(A, i, j) += alpha * (at(x, i) * at(y, j) + at(y, i) * at(x, j));
}

// Scales A in place by D^-1 A D, with D diagonal, and records D in d. For each i, column i is
// multiplied by a power of two f and row i is divided by it. f is chosen so the off-diagonal
// column sum c0 f² lands within a factor of two of the row sum r. The scaling is kept only if it
// shrinks c0 f + r / f below 0.95 (c0 + r). Sweeps repeat until a full sweep keeps none. Example:
// c0 = 1 and r = 16 give f = 4, so both sums become 4.
void sx_linalg_balance_matrix(sx_matrix_f64* A, sx_vector_f64* d) {
    const int32_t n = A->rows;
    sx_vector_set_all_f64(d, 1.0);
    bool changed = true;
    while (changed) {
        changed = false;
        for (int32_t i = 0; i < n; ++i) {
            double c = 0.0, r = 0.0;
            for (int32_t j = 0; j < n; ++j) {
                if (j == i) continue;
                c += std::fabs(at(A, j, i));
                r += std::fabs(at(A, i, j));
            }
            // An index whose off-diagonal column or row sum is zero is skipped, since no factor
            // could balance it and the search loops would not end.
            if (c == 0.0 || r == 0.0) continue;
            const double c0 = c;
            double f = 1.0;
            while (c < r / 2.0) {
                c *= 4.0;
                f *= 2.0;
            }
            while (c > 2.0 * r) {
                c /= 4.0;
                f /= 2.0;
            }
            if ((c + r) / f < 0.95 * (c0 + r)) {
                changed = true;
                for (int32_t j = 0; j < n; ++j) at(A, i, j) *= 1.0 / f;
                for (int32_t j = 0; j < n; ++j) at(A, j, i) *= f;
                at(d, i) *= f;
            }
        }
    }
}

// Multiplies row i by d[i], which is D A. If x is an eigenvector of the balanced matrix, D x is
// the matching eigenvector of the original.
void sx_linalg_balance_accum(sx_matrix_f64* A, const sx_vector_f64* d) {
    for (int32_t i = 0; i < A->rows; ++i) {
        sx_vector_f64 row = sx_matrix_row_f64(A, i);
        sx_blas_dscal(&row, at(d, i));
    }
}

double sx_linalg_householder_transform(sx_vector_f64* v) { return sx::householder_transform(v); }

void sx_linalg_householder_hm(double tau, const sx_vector_f64* v, sx_matrix_f64* A) { sx::householder_hm(tau, v, A); }

void sx_linalg_householder_mh(double tau, const sx_vector_f64* v, sx_matrix_f64* A) { sx::householder_mh(tau, v, A); }

// Reduces A in place to upper Hessenberg form through n - 2 Householder similarity transforms,
// which preserve the eigenvalues. tau must hold n entries: its first n - 2 receive the factors,
// and the whole vector is used as scratch space. Matrices smaller than 3 x 3 are already
// Hessenberg.
void sx_linalg_hessenberg_decomp(sx_matrix_f64* A, sx_vector_f64* tau) {
    const int32_t n = A->rows;
    if (n < 3) return;
    for (int32_t i = 0; i < n - 2; ++i) {
        // The reflector is built in tau's unused tail, then stored below the
        // subdiagonal of column i (its leading 1 is implicit).
        const int32_t len = n - i - 1;
        sx_vector_f64 c = sx::subcolumn(A, i, i + 1, len);
        sx_vector_f64 hv = sx::subvector(tau, i + 1, len);
        sx_vector_copy_data_f64(&hv, &c);
        const double tau_i = sx::householder_transform(&hv);
        // The reflector is applied from the left to rows i+1 and below, then from the right to
        // every row in columns i+1 and beyond.
        sx_matrix_f64 right = sx::submatrix(A, i + 1, i, len, n - i);
        sx::householder_hm(tau_i, &hv, &right);
        sx_matrix_f64 below = sx::submatrix(A, 0, i + 1, n, len);
        sx::householder_mh(tau_i, &hv, &below);
        at(tau, i) = tau_i;
        // After the left application, A(i+1, i) holds beta and the entries below it are zero, so
        // those entries are overwritten with the reflector's tail.
        sx_vector_f64 stored = sx::subcolumn(A, i, i + 2, len - 1);
        sx_vector_f64 hv_tail = sx::subvector(&hv, 1, len - 1);
        sx_vector_copy_data_f64(&stored, &hv_tail);
    }
}

void sx_linalg_hessenberg_unpack(const sx_matrix_f64* H, const sx_vector_f64* tau, sx_matrix_f64* U) {
    // U becomes the product of the stored reflectors, so the original matrix equals U H U^T.
    sx_matrix_set_identity_f64(U);
    sx_linalg_hessenberg_unpack_accum(H, tau, U);
}

void sx_linalg_hessenberg_unpack_accum(const sx_matrix_f64* H, const sx_vector_f64* tau, sx_matrix_f64* V) {
    const int32_t n = H->rows;
    if (n < 3) return;
    for (int32_t j = 0; j < n - 2; ++j) {
        // Reflector j: implicit 1 at row j + 1, then the entries stored below.
        const sx_vector_f64 hv = sx::subcolumn(H, j, j + 1, n - j - 1);
        sx_matrix_f64 m = sx::submatrix(V, 0, j + 1, V->rows, n - j - 1);
        // householder_mh never reads hv[0], which is the subdiagonal H(j+1, j), so the implicit 1
        // holds. Each step right-multiplies V by reflector j, in increasing order of j.
        sx::householder_mh(at(tau, j), &hv, &m);
    }
}

}  // extern "C"
