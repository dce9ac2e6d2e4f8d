// Homography up to rotation from the images of the tag's two concentric
// circles: the common centre from the pencil of the two conics, the vanishing
// line as its polar, a rectifier from the dual conic of the circular points,
// and the rectified outer circle placed as the image of the unit circle.
#include "../sx_stages.h"
#include "ombrix/sx_homography.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace {

constexpr double kEps = 2.220446049250313e-16;

using Mat3 = std::array<double, 9>;
using Vec3 = std::array<double, 3>;

Mat3 mul(const Mat3& a, const Mat3& b) {
    Mat3 c{};
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) c[i * 3 + j] = a[i * 3] * b[j] + a[i * 3 + 1] * b[3 + j] + a[i * 3 + 2] * b[6 + j];
    }
    return c;
}

Mat3 transpose(const Mat3& a) { return {a[0], a[3], a[6], a[1], a[4], a[7], a[2], a[5], a[8]}; }

Vec3 mul(const Mat3& a, const Vec3& v) {
    return {a[0] * v[0] + a[1] * v[1] + a[2] * v[2], a[3] * v[0] + a[4] * v[1] + a[5] * v[2],
            a[6] * v[0] + a[7] * v[1] + a[8] * v[2]};
}

Vec3 cross(const Vec3& a, const Vec3& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

double det(const Mat3& a) {
    return a[0] * (a[4] * a[8] - a[5] * a[7]) - a[1] * (a[3] * a[8] - a[5] * a[6]) + a[2] * (a[3] * a[7] - a[4] * a[6]);
}

Mat3 conic_matrix(const sx_ell_impl_f64& e) {
    Mat3 m;
    sx_matrix_f64 view = sx_matrix_wrap_array_f64(m.data(), 3, 3);
    sx_ell_impl_to_matrix_f64(&e, &view);
    return m;
}

// Scales the conic to determinant 1, negating it first when its determinant
// is negative; false when that is impossible or leaves it singular.
bool normalize(Mat3& c) {
    const double d = det(c);
    if (d == 0 || !std::isfinite(d)) return false;
    const double f = std::cbrt(std::fabs(d)) * (d < 0 ? -1.0 : 1.0);
    for (double& v : c) v /= f;
    return std::fabs(det(c)) > kEps;
}

bool invert(const Mat3& a, Mat3& inv) {
    Mat3 src = a;
    const sx_matrix_f64 av = sx_matrix_wrap_array_f64(src.data(), 3, 3);
    sx_matrix_f64 iv = sx_matrix_wrap_array_f64(inv.data(), 3, 3);
    return std::fabs(sx_matrix_inverse_3x3_64f(&av, &iv)) > kEps;
}

// Row vectors of V in A = U diag(S) V, the singular values in decreasing order.
bool svd(const Mat3& a, Mat3& u, Vec3& s, Mat3& v) {
    Mat3 src = a;
    const sx_matrix_f64 av = sx_matrix_wrap_array_f64(src.data(), 3, 3);
    sx_matrix_f64 uv = sx_matrix_wrap_array_f64(u.data(), 3, 3);
    sx_vector_f64 sv = sx_vector_wrap_array_f64(s.data(), 3);
    sx_matrix_f64 vv = sx_matrix_wrap_array_f64(v.data(), 3, 3);
    return sx_svd(&av, &uv, &sv, &vv) == SX_OK;
}

// The pencil Ci - lambda Co of two concentric circles' images has a double
// root; returns its estimate, or false when the cubic cannot be solved. May
// negate both conics so that the cubic's discriminant term is positive.
bool double_root(Mat3& co, Mat3& ci, double* lambda, int32_t* status) {
    for (int attempt = 0; attempt < 2; ++attempt) {
        Mat3 q_mat = co;
        Vec3 e;
        Mat3 q;
        sx_matrix_f64 qv = sx_matrix_wrap_array_f64(q_mat.data(), 3, 3);
        sx_vector_f64 ev = sx_vector_wrap_array_f64(e.data(), 3);
        sx_matrix_f64 vv = sx_matrix_wrap_array_f64(q.data(), 3, 3);
        vx_eigen_symmv_workspace* w = vx_eigen_symmv_alloc_64f(3);
        if (w == nullptr) {
            *status = SX_ERR_ALLOCATION;
            return false;
        }
        const int32_t es = vx_eigen_symmv_64f(&qv, &ev, &vv, w);
        vx_eigen_symmv_free_64f(&w);
        if (es != SX_OK) {
            *status = es;
            return false;
        }
        vx_eigen_symmv_sort_val_desc_64f(&ev, &vv);
        for (int j = 0; j < 3; ++j) {
            const double len = std::max(std::hypot(q[j], q[3 + j], q[6 + j]), 1e-8);
            for (int i = 0; i < 3; ++i) q[i * 3 + j] /= len;
        }
        const Mat3 M = mul(transpose(q), mul(ci, q));
        const double e0 = e[0], e1 = e[1], e2 = e[2];
        const double m00 = M[0], m11 = M[4], m22 = M[8], m01 = M[1], m02 = M[2], m12 = M[5];
        const double a = -e0 * e1 * e2;
        const double b = m00 * e1 * e2 + m11 * e0 * e2 + m22 * e0 * e1;
        const double c = m01 * m01 * e2 + m02 * m02 * e1 + m12 * m12 * e0 - m00 * m11 * e2 - m00 * m22 * e1 -
                         m11 * m22 * e0;
        const double d = m00 * m11 * m22 + 2 * m01 * m02 * m12 - m00 * m12 * m12 - m11 * m02 * m02 - m22 * m01 * m01;
        const double qq = 36 * a * b * c - 108 * a * a * d - 8 * b * b * b;
        if (qq < 0) {
            for (double& x : co) x = -x;
            for (double& x : ci) x = -x;
            continue;
        }
        // A zero term divides by zero below; a NaN one fails every comparison.
        if (!(qq > 0) || a == 0) break;
        const double r = std::cbrt(qq);
        const double p = 3 * a * c - b * b;
        const double l1 = r / (6 * a) - (2.0 / 3.0) * p / (a * r) - b / (3 * a);
        const double l2 = -r / (12 * a) + p / (3 * a * r) - b / (3 * a);
        std::array<double, 3> roots{l1, l2, l2};
        std::sort(roots.begin(), roots.end());
        const double mid = roots[1];
        const double other = std::fabs(roots[0] - mid) <= std::fabs(roots[2] - mid) ? roots[0] : roots[2];
        *lambda = (mid + other) / 2;
        if (!std::isfinite(*lambda)) break;
        return true;
    }
    *status = SX_ERR_NO_HOMOGRAPHY;
    return false;
}

}  // namespace

extern "C" {

int32_t vx_homog_from_ellipses(const sx_ell_impl_f64* outer, const sx_ell_impl_f64* inner, sx_matrix_f64* out) {
    Mat3 co = conic_matrix(*outer);
    Mat3 ci = conic_matrix(*inner);
    Mat3 co_inv, ci_inv;
    if (!normalize(co) || !normalize(ci) || !invert(ci, ci_inv) || !invert(co, co_inv)) return SX_ERR_SINGULAR_CONIC;

    double lambda = 0;
    int32_t status = SX_OK;
    if (!double_root(co, ci, &lambda, &status)) return status;

    // The common centre: the null direction of lambda Ci^-1 - Co^-1.
    Mat3 W;
    for (int i = 0; i < 9; ++i) W[i] = lambda * ci_inv[i] - co_inv[i];
    Mat3 u, v;
    Vec3 s;
    if (!svd(W, u, s, v)) return SX_ERR_NO_HOMOGRAPHY;
    const Vec3 centre{v[0], v[1], v[2]};

    // Its polar is the vanishing line.
    Vec3 n = mul(co, centre);
    const double len = std::max(std::hypot(n[0], n[1], n[2]), 1e-8);
    for (double& x : n) x /= len;

    // Dual conic of the circular points, factored into the rectifier K.
    const Mat3 nx{0, -n[2], n[1], n[2], 0, -n[0], -n[1], n[0], 0};
    const Mat3 G = mul(nx, mul(co, nx));
    if (!svd(G, u, s, v)) return SX_ERR_NO_HOMOGRAPHY;
    const Vec3 k0{std::sqrt(s[0]) * u[0], std::sqrt(s[0]) * u[3], std::sqrt(s[0]) * u[6]};
    const Vec3 k1{std::sqrt(s[1]) * u[1], std::sqrt(s[1]) * u[4], std::sqrt(s[1]) * u[7]};
    const Vec3 k2 = cross(k0, k1);
    const Mat3 K{k0[0], k1[0], k2[0], k0[1], k1[1], k2[1], k0[2], k1[2], k2[2]};

    // The rectified outer circle, placed as the image of the unit circle.
    Mat3 rectified = mul(transpose(K), mul(co, K));
    const sx_matrix_f64 rv = sx_matrix_wrap_array_f64(rectified.data(), 3, 3);
    sx_ell_impl_f64 rc;
    sx_ell_matrix_to_impl_f64(&rv, &rc);
    sx_ell_params_f64 p;
    status = sx_ell_impl_to_params_f64(&rc, &p);
    if (status != SX_OK) return status;
    const double w = p.angle + 1.5707963267948966;
    const Mat3 S{p.b * std::cos(w), -p.a * std::sin(w), p.x0, p.a * std::sin(w), p.b * std::cos(w), p.y0, 0, 0, 1};
    Mat3 H = mul(K, S);

    // A tag seen from the front keeps its handedness: where the map's Jacobian
    // at the tag centre has a negative determinant, the rectification picked
    // the mirror image, which flipping the tag's y axis undoes.
    const double jacobian = (H[0] * H[8] - H[2] * H[6]) * (H[4] * H[8] - H[5] * H[7]) -
                            (H[1] * H[8] - H[2] * H[7]) * (H[3] * H[8] - H[5] * H[6]);
    if (jacobian < 0) {
        for (int i = 0; i < 3; ++i) H[i * 3 + 1] = -H[i * 3 + 1];
    }
    if (!std::all_of(H.begin(), H.end(), [](double x) { return std::isfinite(x); })) return SX_ERR_NO_HOMOGRAPHY;
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) out->data[i * out->stride + j] = H[i * 3 + j];
    }
    return SX_OK;
}

void sx_ambig_homogs(sx_candidate* candidates, int32_t count) {
    for (int32_t i = 0; i < count; ++i) {
        sx_candidate& c = candidates[i];
        if (c.state != SX_STATE_INNER_ELLIPSE) continue;
        sx_ell_impl_f64 outer, inner;
        if (sx_ell_params_to_impl_f64(&c.outer, &outer) != SX_OK) continue;
        if (sx_ell_params_to_impl_f64(&c.inner, &inner) != SX_OK) continue;
        c.ambig_homog_m = sx_matrix_wrap_array_f64(c.ambig_homog, 3, 3);
        if (vx_homog_from_ellipses(&outer, &inner, &c.ambig_homog_m) == SX_OK) c.state = SX_STATE_AMBIG_HOMOG;
    }
}

void vx_apply_homog_32f(const sx_matrix_f64* H, const float* x, const float* y, int32_t n, float* x_out,
                        float* y_out) {
    sx_apply_homog_f32(H, x, y, n, x_out, y_out);
}

void vx_apply_homog_to_point_32f(const sx_matrix_f64* H, float x, float y, float* x_out, float* y_out) {
    sx_apply_homog_f32(H, &x, &y, 1, x_out, y_out);
}

}  // extern "C"
