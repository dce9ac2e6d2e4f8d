// Eigenvalues and orthonormal eigenvectors of a real symmetric matrix:
// Householder reduction to tridiagonal form with the transformations
// accumulated, then implicit QR steps with Wilkinson shifts (Givens rotations)
// until every off-diagonal entry is negligible.
#include "../numerics/sx_numerics.h"
#include "../sx_stages.h"

#include <cmath>
#include <initializer_list>
#include <utility>

struct vx_eigen_symmv_workspace {
    int32_t n;
    double* v;  // Householder vector
    double* p;  // A v, then the update vector
};

namespace {

constexpr double kEps = 2.220446049250313e-16;

struct View {
    sx_matrix_f64* m;
    double& operator()(int32_t i, int32_t j) const { return m->data[i * m->stride + j]; }
};

// Rotation of rows and columns k, k + 1 of T by (c, s), and of Q's columns.
void rotate(View T, View Q, int32_t n, int32_t k, double c, double s) {
    for (int32_t j = 0; j < n; ++j) {
        const double t1 = T(k, j), t2 = T(k + 1, j);
        T(k, j) = c * t1 - s * t2;
        T(k + 1, j) = s * t1 + c * t2;
    }
    for (View M : {T, Q}) {
        for (int32_t i = 0; i < n; ++i) {
            const double t1 = M(i, k), t2 = M(i, k + 1);
            M(i, k) = c * t1 - s * t2;
            M(i, k + 1) = s * t1 + c * t2;
        }
    }
}

// (c, s) with c x - s z = r and s x + c z = 0.
void givens(double x, double z, double* c, double* s) {
    if (z == 0) {
        *c = 1;
        *s = 0;
    } else if (std::fabs(z) > std::fabs(x)) {
        const double tau = -x / z;
        *s = 1 / std::sqrt(1 + tau * tau);
        *c = *s * tau;
    } else {
        const double tau = -z / x;
        *c = 1 / std::sqrt(1 + tau * tau);
        *s = *c * tau;
    }
}

void tridiagonalize(View A, View Q, int32_t n, vx_eigen_symmv_workspace* w) {
    for (int32_t k = 0; k + 2 < n; ++k) {
        double norm2 = 0;
        for (int32_t i = 0; i < n; ++i) w->v[i] = i > k ? A(i, k) : 0.0;
        for (int32_t i = k + 1; i < n; ++i) norm2 += w->v[i] * w->v[i];
        if (norm2 == 0) continue;
        const double alpha = (w->v[k + 1] > 0 ? -1.0 : 1.0) * std::sqrt(norm2);
        w->v[k + 1] -= alpha;
        double vv = 0;
        for (int32_t i = k + 1; i < n; ++i) vv += w->v[i] * w->v[i];
        if (vv == 0) continue;
        const double beta = 2 / vv;
        // A := P A P with P = I - beta v v^T, as A - v w^T - w v^T.
        double pv = 0;
        for (int32_t i = 0; i < n; ++i) {
            double sum = 0;
            for (int32_t j = k + 1; j < n; ++j) sum += A(i, j) * w->v[j];
            w->p[i] = beta * sum;
            pv += w->p[i] * w->v[i];
        }
        const double half = beta * pv / 2;
        for (int32_t i = 0; i < n; ++i) w->p[i] -= half * w->v[i];
        for (int32_t i = 0; i < n; ++i) {
            for (int32_t j = 0; j < n; ++j) A(i, j) -= w->v[i] * w->p[j] + w->p[i] * w->v[j];
        }
        for (int32_t i = k + 2; i < n; ++i) A(i, k) = A(k, i) = 0;
        // Q := Q P.
        for (int32_t i = 0; i < n; ++i) {
            double sum = 0;
            for (int32_t j = k + 1; j < n; ++j) sum += Q(i, j) * w->v[j];
            sum *= beta;
            for (int32_t j = k + 1; j < n; ++j) Q(i, j) -= sum * w->v[j];
        }
    }
}

}  // namespace

extern "C" {

vx_eigen_symmv_workspace* vx_eigen_symmv_alloc_64f(int32_t n) {
    if (n < 1) return nullptr;
    auto* w = sx::alloc_record<vx_eigen_symmv_workspace>();
    if (w == nullptr) return nullptr;
    w->n = n;
    w->v = sx::alloc_array<double>(n);
    w->p = sx::alloc_array<double>(n);
    if (w->v == nullptr || w->p == nullptr) vx_eigen_symmv_free_64f(&w);
    return w;
}

void vx_eigen_symmv_free_64f(vx_eigen_symmv_workspace** w) {
    if (w == nullptr || *w == nullptr) return;
    sx::free_array(&(*w)->v);
    sx::free_array(&(*w)->p);
    sx::free_array(w);
}

int32_t vx_eigen_symmv_64f(sx_matrix_f64* A, sx_vector_f64* eval, sx_matrix_f64* evec, vx_eigen_symmv_workspace* w) {
    const int32_t n = w->n;
    if (A->rows != n || A->cols != n || eval->size != n || evec->rows != n || evec->cols != n) {
        return SX_ERR_BAD_ARGUMENT;
    }
    const View T{A};
    const View Q{evec};
    for (int32_t i = 0; i < n; ++i) {
        for (int32_t j = 0; j < n; ++j) Q(i, j) = i == j ? 1.0 : 0.0;
    }
    tridiagonalize(T, Q, n, w);

    int32_t steps = 0;
    for (int32_t end = n - 1; end > 0;) {
        for (int32_t i = 0; i < end; ++i) {
            if (std::fabs(T(i + 1, i)) <= kEps * (std::fabs(T(i, i)) + std::fabs(T(i + 1, i + 1)))) {
                T(i + 1, i) = T(i, i + 1) = 0;
            }
        }
        while (end > 0 && T(end, end - 1) == 0) --end;
        if (end == 0) break;
        if (++steps > 30 * n) return 2;
        int32_t start = end - 1;
        while (start > 0 && T(start, start - 1) != 0) --start;

        // Wilkinson shift from the trailing 2 x 2 block, then one implicit QR
        // step chasing the bulge down the block.
        const double e = T(end, end - 1);
        const double half = (T(end - 1, end - 1) - T(end, end)) / 2;
        const double mu = T(end, end) - e * e / (half + (half < 0 ? -1.0 : 1.0) * std::hypot(half, e));
        double x = T(start, start) - mu;
        double z = T(start + 1, start);
        for (int32_t k = start; k < end; ++k) {
            double c, s;
            givens(x, z, &c, &s);
            rotate(T, Q, n, k, c, s);
            if (k + 1 < end) {
                x = T(k + 1, k);
                z = T(k + 2, k);
            }
        }
    }
    for (int32_t i = 0; i < n; ++i) eval->data[i * eval->stride] = T(i, i);
    return SX_OK;
}

void vx_eigen_symmv_sort_val_desc_64f(sx_vector_f64* eval, sx_matrix_f64* evec) {
    const int32_t n = eval->size;
    double* d = eval->data;
    const int32_t st = eval->stride;
    for (int32_t i = 0; i < n; ++i) {
        int32_t best = i;
        for (int32_t j = i + 1; j < n; ++j) {
            if (d[j * st] > d[best * st]) best = j;
        }
        if (best == i) continue;
        std::swap(d[i * st], d[best * st]);
        sx_matrix_swap_columns_f64(evec, i, best);
    }
}

}  // extern "C"
