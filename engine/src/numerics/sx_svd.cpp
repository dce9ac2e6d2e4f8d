// One-sided Jacobi (Hestenes) singular value decomposition of small dense
// matrices, and least-squares solves from its factors.
#include "ombrix/sx_decomp.h"

#include "sx_numerics.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>

namespace {

using namespace sx;

constexpr double kOrthogonal = 1.11e-15;  // relative size of a dot product taken as zero
constexpr uint32_t kCompletionSeed = 305419896u;

double dot(const double* a, const double* b, int32_t n) {
    double s = 0.0;
    for (int32_t i = 0; i < n; ++i) s += a[i] * b[i];
    return s;
}

// v_i := c v_i + s v_j, v_j := c v_j - s v_i
void rotate(double* vi, double* vj, int32_t n, double c, double s) {
    for (int32_t t = 0; t < n; ++t) {
        const double a = vi[t], b = vj[t];
        vi[t] = c * a + s * b;
        vj[t] = c * b - s * a;
    }
}

// Divides v by the sum of its absolute values, or zeroes it when that is 0.
void normalise_l1(double* v, int32_t n) {
    double s = 0.0;
    for (int32_t t = 0; t < n; ++t) s += std::fabs(v[t]);
    for (int32_t t = 0; t < n; ++t) v[t] = s == 0.0 ? 0.0 : v[t] / s;
}

// v -= (v . u_j) u_j for the unit vectors u_0 .. u_{i-1} before v.
void orthogonalise(double* v, const double* vecs, int32_t len, int32_t i) {
    for (int32_t j = 0; j < i; ++j) {
        const double* u = vecs + static_cast<int64_t>(j) * len;
        const double p = dot(v, u, len);
        for (int32_t t = 0; t < len; ++t) v[t] -= p * u[t];
    }
}

// Replaces vector i (of k vectors of length len) by a random unit vector
// orthogonal to the unit vectors before it and returns the norm it had before
// the final scaling. The generator state is the caller's, so repeated calls
// give the same output. A draw that lies (nearly) in the span of the earlier
// vectors is drawn again: what is left of it after orthogonalisation would be
// rounding noise, pointing anywhere.
double complete_vector(double* vecs, int32_t len, int32_t i, uint32_t* state) {
    double* v = vecs + static_cast<int64_t>(i) * len;
    const double min_remainder = std::sqrt(DBL_EPSILON) / std::sqrt(static_cast<double>(len));
    double norm;
    do {
        for (int32_t t = 0; t < len; ++t) {
            const bool positive = (sx_fast_rand_safe(state) & 0x100u) != 0u;
            v[t] = (positive ? 1.0 : -1.0) / len;
        }
        orthogonalise(v, vecs, len, i);
        if (std::sqrt(dot(v, v, len)) <= min_remainder) {
            norm = 0.0;
            continue;
        }
        normalise_l1(v, len);
        orthogonalise(v, vecs, len, i);
        normalise_l1(v, len);
        norm = std::sqrt(dot(v, v, len));
    } while (norm <= DBL_MIN);  // a NaN norm also ends the loop
    return norm;
}

void swap_rows(double* a, double* b, int32_t n) {
    for (int32_t t = 0; t < n; ++t) std::swap(a[t], b[t]);
}

}  // namespace

extern "C" {

void sx_svd_compute_sizes(int32_t m, int32_t n, int32_t* u_rows, int32_t* u_cols, int32_t* s_size, int32_t* v_rows,
                          int32_t* v_cols) {
    const int32_t k = std::min(m, n);
    *u_rows = m;
    *u_cols = k;
    *s_size = k;
    *v_rows = k;
    *v_cols = n;
}

int32_t sx_svd(const sx_matrix_f64* A, sx_matrix_f64* U, sx_vector_f64* S, sx_matrix_f64* V) {
    const int32_t m = A->rows;
    const int32_t n = A->cols;
    const int32_t k = std::min(m, n);
    if (S->size != k || (U != nullptr && (U->rows != m || U->cols != k)) ||
        (V != nullptr && (V->rows != k || V->cols != n)))
        return kBadSize;
    if (A->stride != n || S->stride != 1 || (U != nullptr && U->stride != U->cols) ||
        (V != nullptr && V->stride != V->cols))
        return kBadStride;
    if ((U == nullptr) != (V == nullptr)) return kHalfGiven;

    const bool wide = m < n;
    const int32_t len = std::max(m, n);
    const bool vectors = U != nullptr;
    double* vecs = sx::alloc_array<double>(static_cast<int64_t>(k) * len);
    double* w = sx::alloc_array<double>(k);
    if (vecs == nullptr || w == nullptr) {
        sx_free(vecs);
        sx_free(w);
        return kNoMemory;
    }
    // Work vectors: the rows of A when it is wide, else its columns.
    for (int32_t i = 0; i < k; ++i)
        for (int32_t t = 0; t < len; ++t) vecs[static_cast<int64_t>(i) * len + t] = wide ? at(A, i, t) : at(A, t, i);
    for (int32_t i = 0; i < k; ++i) {
        const double* v = vecs + static_cast<int64_t>(i) * len;
        w[i] = dot(v, v, len);
    }
    // The k x k rotation accumulator lives in the square output factor.
    sx_matrix_f64* acc = wide ? U : V;
    if (vectors) sx_matrix_set_identity_f64(acc);

    const int32_t max_sweeps = std::max(len, 30);
    bool rotated = true;
    for (int32_t sweep = 0; sweep < max_sweeps && rotated; ++sweep) {
        rotated = false;
        for (int32_t i = 0; i < k - 1; ++i) {
            for (int32_t j = i + 1; j < k; ++j) {
                double* vi = vecs + static_cast<int64_t>(i) * len;
                double* vj = vecs + static_cast<int64_t>(j) * len;
                const double p = dot(vi, vj, len);
                if (std::fabs(p) <= kOrthogonal * std::sqrt(w[i] * w[j])) continue;
                const double beta = w[i] - w[j];
                const double gamma = std::hypot(2.0 * p, beta);
                double c, s;
                if (beta < 0.0) {
                    s = std::sqrt((gamma - beta) / (2.0 * gamma));
                    c = 2.0 * p / (2.0 * gamma * s);
                } else {
                    c = std::sqrt((gamma + beta) / (2.0 * gamma));
                    s = 2.0 * p / (2.0 * gamma * c);
                }
                rotate(vi, vj, len, c, s);
                if (vectors) rotate(&at(acc, i, 0), &at(acc, j, 0), k, c, s);
                w[i] = dot(vi, vi, len);
                w[j] = dot(vj, vj, len);
                rotated = true;
            }
        }
    }

    for (int32_t i = 0; i < k; ++i) {
        const double* v = vecs + static_cast<int64_t>(i) * len;
        at(S, i) = std::sqrt(dot(v, v, len));
    }
    // Decreasing order by selection; the first of equal values stays first.
    for (int32_t i = 0; i < k; ++i) {
        int32_t best = i;
        for (int32_t j = i + 1; j < k; ++j)
            if (at(S, j) > at(S, best)) best = j;
        if (best == i) continue;
        std::swap(at(S, i), at(S, best));
        if (vectors) {
            swap_rows(vecs + static_cast<int64_t>(i) * len, vecs + static_cast<int64_t>(best) * len, len);
            swap_rows(&at(acc, i, 0), &at(acc, best, 0), k);
        }
    }

    if (vectors) {
        // A vector with a zero singular value is replaced by a random unit
        // vector orthogonal to the ones before it, so the factor stays
        // orthonormal.
        uint32_t state = kCompletionSeed;
        for (int32_t i = 0; i < k; ++i) {
            double* v = vecs + static_cast<int64_t>(i) * len;
            const double divisor = at(S, i) <= DBL_MIN ? complete_vector(vecs, len, i, &state) : at(S, i);
            for (int32_t t = 0; t < len; ++t) v[t] /= divisor;
        }
        if (wide) {
            // U = accumulator^T (square, in place); V = the vectors as rows.
            for (int32_t i = 0; i < k; ++i)
                for (int32_t j = i + 1; j < k; ++j) std::swap(at(U, i, j), at(U, j, i));
            for (int32_t i = 0; i < k; ++i)
                for (int32_t t = 0; t < n; ++t) at(V, i, t) = vecs[static_cast<int64_t>(i) * len + t];
        } else {
            // U = the vectors as columns; V = the accumulator.
            for (int32_t t = 0; t < m; ++t)
                for (int32_t i = 0; i < k; ++i) at(U, t, i) = vecs[static_cast<int64_t>(i) * len + t];
        }
    }
    sx_free(vecs);
    sx_free(w);
    return kOk;
}

int32_t sx_svd_solve_system(const sx_matrix_f64* U, const sx_vector_f64* S, const sx_matrix_f64* V,
                            const sx_vector_f64* b, sx_vector_f64* x) {
    const int32_t k = S->size;
    for (int32_t i = 0; i < k; ++i)
        if (!(std::fabs(at(S, i)) >= DBL_EPSILON)) return kDegenerate;
    sx_vector_f64* t = sx_vector_create_f64(k);
    if (t == nullptr) return kNoMemory;
    sx_matrix_mul_vec_tr_f64(U, b, t);
    for (int32_t i = 0; i < k; ++i) at(t, i) /= at(S, i);
    sx_matrix_mul_vec_tr_f64(V, t, x);
    sx_vector_release_f64(&t);
    return kOk;
}

}  // extern "C"
