// Weak stand-ins for the ellipse conversions, sampling, fake-Rosin distance,
// direct ellipse fits and the singular value decomposition that the detection
// stages call. The numerics library's full implementations, once linked, take
// their place; until then these follow the same definitions closely enough for
// the stages and their tests.
#include "../numerics/sx_alloc.h"
#include "../sx_stages.h"
#include "sx_sobel.h"

#include <algorithm>
#include <cmath>
#include <vector>

// Marks definitions as weak: a strong definition of the same symbol elsewhere in the link takes
// precedence over each function carrying it.
#define SX_WEAK __attribute__((weak))

namespace {

// Double-precision machine epsilon, used as the threshold for determinants and squared axes.
constexpr double kEps = 2.220446049250313e-16;

// Determinant of a row-major 3 x 3 matrix by cofactor expansion along the first row.
double det3(const double* a) {
    return a[0] * (a[4] * a[8] - a[5] * a[7]) - a[1] * (a[3] * a[8] - a[5] * a[6]) + a[2] * (a[3] * a[7] - a[4] * a[6]);
}

// Adjugate divided by the determinant; the negated comparison also rejects a NaN determinant, and
// inv is left unwritten on failure.
bool inverse3(const double* a, double* inv) {
    const double d = det3(a);
    if (!(std::fabs(d) > kEps)) return false;
    inv[0] = (a[4] * a[8] - a[5] * a[7]) / d;
    inv[1] = (a[2] * a[7] - a[1] * a[8]) / d;
    inv[2] = (a[1] * a[5] - a[2] * a[4]) / d;
    inv[3] = (a[5] * a[6] - a[3] * a[8]) / d;
    inv[4] = (a[0] * a[8] - a[2] * a[6]) / d;
    inv[5] = (a[2] * a[3] - a[0] * a[5]) / d;
    inv[6] = (a[3] * a[7] - a[4] * a[6]) / d;
    inv[7] = (a[1] * a[6] - a[0] * a[7]) / d;
    inv[8] = (a[0] * a[4] - a[1] * a[3]) / d;
    return true;
}

// Real roots of x^3 + b x^2 + c x + d.
int real_cubic_roots(double b, double c, double d, double* roots) {
    // q and r are the depressed-cubic quantities; r² < q³ means three real roots by the
    // trigonometric form. Example x³ − 6x² + 11x − 6: q = 1/3, r = 0, t = π/2, m ≈ −1.1547, giving
    // roots 1, 3 and 2 in that order.
    const double q = (b * b - 3 * c) / 9;
    const double r = (2 * b * b * b - 9 * b * c + 27 * d) / 54;
    if (r * r < q * q * q) {
        const double t = std::acos(std::clamp(r / std::sqrt(q * q * q), -1.0, 1.0));
        const double m = -2 * std::sqrt(q);
        roots[0] = m * std::cos(t / 3) - b / 3;
        roots[1] = m * std::cos((t + 2 * M_PI) / 3) - b / 3;
        roots[2] = m * std::cos((t - 2 * M_PI) / 3) - b / 3;
        return 3;
    }
    // Single-root branch: A takes the sign opposite to r, and A is zero only when r and q are both
    // zero, which leaves the triple root −b/3.
    const double A = -std::copysign(std::cbrt(std::fabs(r) + std::sqrt(r * r - q * q * q)), r);
    const double B = A == 0 ? 0 : q / A;
    roots[0] = A + B - b / 3;
    return 1;
}

// The ellipse solution of the reduced 3 x 3 eigenproblem: the eigenvector of
// the most negative real eigenvalue below 1e-8, of unit length.
bool ellipse_eigenvector(const double* M, double* a1) {
    // det(λI − M) = λ³ − tr λ² + (sum of principal 2 x 2 minors) λ − det, so b, c and d are −tr,
    // the minors and −det.
    const double tr = M[0] + M[4] + M[8];
    const double minors = M[0] * M[4] - M[1] * M[3] + M[0] * M[8] - M[2] * M[6] + M[4] * M[8] - M[5] * M[7];
    double roots[3];
    const int n = real_cubic_roots(-tr, minors, -det3(M), roots);
    // With one real root that root is the only candidate.
    const double* best = std::min_element(roots, roots + n);
    if (!(*best < 1e-8)) return false;
    const double l = *best;
    const double rows[3][3] = {{M[0] - l, M[1], M[2]}, {M[3], M[4] - l, M[5]}, {M[6], M[7], M[8] - l}};
    double best_norm = 0;
    // A null vector of M − λI is orthogonal to every row, so the cross product of two rows spans
    // it; keeping the longest of the three cross products avoids nearly parallel pairs, and the
    // result is false when all three vanish.
    for (int i = 0; i < 3; ++i) {
        const double* u = rows[i];
        const double* v = rows[(i + 1) % 3];
        const double c[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
        const double norm = std::sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2]);
        if (norm > best_norm) {
            best_norm = norm;
            for (int j = 0; j < 3; ++j) a1[j] = c[j] / norm;
        }
    }
    return best_norm > 0;
}

}  // namespace

extern "C" {

// Centre (x0, y0), half-axis a along the angle direction and b across it, with g and f the centre
// in the rotated frame. Example a = 2, b = 1, angle 0, centre (1, 0) gives (1/4, 0, 1, −1/2, 0,
// −3/4), i.e. (x − 1)²/4 + y² = 1. Returns 6 and leaves impl unwritten when a squared axis is at
// most kEps.
SX_WEAK int32_t sx_ell_params_to_impl_f64(const sx_ell_params_f64* p, sx_ell_impl_f64* impl) {
    const double a2 = p->a * p->a, b2 = p->b * p->b;
    if (a2 <= kEps || b2 <= kEps) return 6;
    const double c = std::cos(p->angle), s = std::sin(p->angle);
    const double g = p->x0 * c + p->y0 * s, f = p->y0 * c - p->x0 * s;
    *impl = sx_ell_impl_f64{c * c / a2 + s * s / b2, 2 * (c * s / a2 - c * s / b2), c * c / b2 + s * s / a2,
                            2 * (s * f / b2 - c * g / a2), -2 * (c * f / b2 + s * g / a2), g * g / a2 + f * f / b2 - 1};
    return 0;
}

// Off-diagonals are halved so that (x, y, 1) M (x, y, 1)ᵀ equals the conic's value at (x, y); M
// must have at least 3 x 3 storage.
SX_WEAK void sx_ell_impl_to_matrix_f64(const sx_ell_impl_f64* e, sx_matrix_f64* M) {
    const double m[9] = {e->A, e->B / 2, e->D / 2, e->B / 2, e->C, e->E / 2, e->D / 2, e->E / 2, e->F};
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) M->data[i * M->stride + j] = m[i * 3 + j];
    }
}

// Points of the parametric ellipse at angles t, in float. (tx, ty) is the derivative by t, and
// codes receive direction_code of (ty, −tx), the tangent turned a quarter turn: on the unit circle
// at t = 0 the tangent is (0, 1) and the coded vector (1, 0) points away from the centre.
SX_WEAK void sx_ell_eval_with_octant_f32(const sx_ell_params_f64* p, const float* t, int32_t n, float* x, float* y,
                                         uint8_t* codes) {
    const float angle = static_cast<float>(p->angle);
    const float ca = std::cos(angle), sa = std::sin(angle);
    const float a = static_cast<float>(p->a), b = static_cast<float>(p->b);
    const float x0 = static_cast<float>(p->x0), y0 = static_cast<float>(p->y0);
    for (int32_t i = 0; i < n; ++i) {
        const float ct = std::cos(t[i]), st = std::sin(t[i]);
        x[i] = (ca * a) * ct - (sa * b) * st + x0;
        y[i] = (sa * a) * ct + (ca * b) * st + y0;
        if (codes != nullptr) {
            const float tx = -(ca * a) * st - (sa * b) * ct;
            const float ty = -(sa * a) * st + (ca * b) * ct;
            codes[i] = sx_stages::direction_code(ty, -tx);
        }
    }
}

SX_WEAK void sx_ell_eval_f32(const sx_ell_params_f64* p, const float* t, int32_t n, float* x, float* y) {
    sx_ell_eval_with_octant_f32(p, t, n, x, y, nullptr);
}

// For each integer point, the distance along the line through the ellipse centre to the nearer
// intersection with the conic; every point gets invalid when B² − 4AC is not negative, so the
// conic is no ellipse.
SX_WEAK void sx_ell_fake_rosin_int(const sx_ell_impl_f64* e, const int32_t* xs, const int32_t* ys, int32_t n,
                                   float* d, float invalid) {
    const float A = static_cast<float>(e->A), B = static_cast<float>(e->B), C = static_cast<float>(e->C);
    const float D = static_cast<float>(e->D), E = static_cast<float>(e->E), F = static_cast<float>(e->F);
    const float delta = B * B - 4 * A * C;
    if (!(delta < 0)) {
        std::fill(d, d + n, invalid);
        return;
    }
    // Centre where the conic's gradient vanishes; for (1/4, 0, 1, −1/2, 0, −3/4) delta is −1, xc =
    // 1 and yc = 0.
    const float xc = (2 * C * D - B * E) / delta, yc = (2 * A * E - B * D) / delta;
    const float eps = 1.1920929e-7f;
    for (int32_t i = 0; i < n; ++i) {
        const float px = static_cast<float>(xs[i]), py = static_cast<float>(ys[i]);
        // A point on the centre defines no line, so its value comes from the coefficients alone,
        // and is invalid when u or r2 is negative.
        if (std::fabs(xc - px) <= eps && std::fabs(yc - py) <= eps) {
            const double dd = e->B * e->B - 4 * e->A * e->C;
            const double q = std::sqrt(e->B * e->B + (e->A - e->C) * (e->A - e->C));
            const double K = 64 * (e->B * e->D * e->E - e->A * e->E * e->E - e->C * e->D * e->D - e->F * dd) / (dd * dd);
            const double u = 2 * std::fabs(K) * q - 2 * K * (e->A + e->C);
            const double r2 = u / 64 - q * std::fabs(K) / 16;
            d[i] = u < 0 || r2 < 0 ? invalid : static_cast<float>(std::sqrt(r2));
            continue;
        }
        // The line is parameterised by the coordinate that varies more, x = k y + m when steep and
        // y = k x + m otherwise, so k never divides by the smaller difference; substituting into
        // the conic gives alpha t² + beta t + gamma = 0.
        const bool steep = std::fabs(yc - py) > std::fabs(px - xc) && std::fabs(yc - py) > eps;
        float alpha, beta, gamma, k, m;
        if (steep) {
            k = (xc - px) / (yc - py);
            m = -(xc * py - yc * px) / (yc - py);
            alpha = k * B + k * k * A + C;
            beta = 2 * A * k * m + m * B + k * D + E;
            gamma = m * D + m * m * A + F;
        } else {
            k = (py - yc) / (px - xc);
            m = -(xc * py - yc * px) / (px - xc);
            alpha = k * B + A + k * k * C;
            beta = m * B + 2 * C * k * m + D + k * E;
            gamma = m * E + m * m * C + F;
        }
        // A negative discriminant means the line misses the conic.
        const float disc = beta * beta - 4 * alpha * gamma;
        if (disc < 0) {
            d[i] = invalid;
            continue;
        }
        // invalid also caps the result, so an intersection farther than invalid is ignored.
        // Example with the ellipse above and point (5, 0): k = 0, m = 0, alpha = 1/4, beta = −1/2,
        // gamma = −3/4, roots −1 and 3, distances 6 and 2, so d is 2.
        float best = invalid;
        for (const float root : {(-beta - std::sqrt(disc)) / (2 * alpha), (-beta + std::sqrt(disc)) / (2 * alpha)}) {
            const float ix = steep ? k * root + m : root;
            const float iy = steep ? root : k * root + m;
            const float dist = std::sqrt((ix - px) * (ix - px) + (iy - py) * (iy - py));
            if (dist <= best) best = dist;
        }
        d[i] = best;
    }
}

// One record with normalised-coordinate buffers of capacity floats and a 6 x capacity matrix, one
// column when capacity is not positive; that column count is the point limit both fit functions
// check. On any allocation failure the record is freed and nullptr returned.
SX_WEAK sx_fitell_workspace* sx_fitell_fitzgibbon_alloc(int32_t capacity) {
    auto* w = sx::alloc_record<sx_fitell_workspace>();
    if (w == nullptr) return nullptr;
    w->x_norm = sx::alloc_array<float>(capacity);
    w->y_norm = sx::alloc_array<float>(capacity);
    w->design = sx_matrix_create_f64(6, capacity > 0 ? capacity : 1);
    if (w->x_norm == nullptr || w->y_norm == nullptr || w->design == nullptr) sx_fitell_fitzgibbon_free(&w);
    return w;
}

// Tolerates a null argument or record and nulls the caller's pointer.
SX_WEAK void sx_fitell_fitzgibbon_free(sx_fitell_workspace** w) {
    if (w == nullptr || *w == nullptr) return;
    if ((*w)->x_norm != nullptr) sx_free((*w)->x_norm);
    if ((*w)->y_norm != nullptr) sx_free((*w)->y_norm);
    sx_matrix_release_f64(&(*w)->design);
    sx_free(*w);
    *w = nullptr;
}

// Direct fit in the given coordinates: S = Σ v vᵀ with v = (x², xy, y², x, y, 1) is split into the
// quadratic block, the linear block S3 and their cross block; T = S3⁻¹ S2ᵀ expresses the linear
// coefficients through the quadratic ones and R = S1 − S2 T is the reduced scatter. Returns 11
// when n is 0 or above the workspace's capacity, 6 when S3 is singular or no eigenvector
// qualifies.
SX_WEAK int32_t sx_fitell_fitzgibbon_no_norm(const float* x, const float* y, int32_t n, sx_ell_impl_f64* impl,
                                             sx_fitell_workspace* w) {
    if (n < 1 || n > w->design->cols) return 11;
    double S[6][6] = {};
    for (int32_t i = 0; i < n; ++i) {
        const double v[6] = {x[i] * x[i], x[i] * y[i], y[i] * y[i], x[i], y[i], 1.0};
        for (int a = 0; a < 6; ++a) {
            for (int b = 0; b < 6; ++b) S[a][b] += v[a] * v[b];
        }
    }
    double S3[9], S3i[9], T[9], M[9];
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) S3[i * 3 + j] = S[3 + i][3 + j];
    }
    // S3 is singular exactly when every point satisfies one equation a x + b y + c = 0, for
    // example collinear points.
    if (!inverse3(S3, S3i)) return 6;
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            T[i * 3 + j] = 0;
            for (int k = 0; k < 3; ++k) T[i * 3 + j] += S3i[i * 3 + k] * S[j][3 + k];
        }
    }
    double R[9];
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            double sum = S[i][j];
            for (int k = 0; k < 3; ++k) sum -= S[i][3 + k] * T[k * 3 + j];
            R[i * 3 + j] = sum;
        }
    }
    // C^-1 of the constraint [[0, 0, -2], [0, 1, 0], [-2, 0, 0]].
    for (int j = 0; j < 3; ++j) {
        M[j] = -0.5 * R[6 + j];
        M[3 + j] = R[3 + j];
        M[6 + j] = -0.5 * R[j];
    }
    double a1[3] = {};
    if (!ellipse_eigenvector(M, a1)) return 6;
    double a2[3];
    // The linear coefficients are −T a1; a1 has unit length, which fixes the conic's overall
    // scale.
    for (int i = 0; i < 3; ++i) a2[i] = -(T[i * 3] * a1[0] + T[i * 3 + 1] * a1[1] + T[i * 3 + 2] * a1[2]);
    *impl = sx_ell_impl_f64{a1[0], a1[1], a1[2], a2[0], a2[1], a2[2]};
    return 0;
}

// Each axis is mapped into [−1, 1] before fitting and the conic mapped back afterwards. Example x
// in [10, 30]: wx = 20, sx = 0.1, tx = −2, sending 10 to −1 and 30 to 1.
SX_WEAK int32_t sx_fitell_fitzgibbon(const float* x, const float* y, int32_t n, sx_ell_impl_f64* impl,
                                     sx_fitell_workspace* w) {
    if (n < 1 || n > w->design->cols) return 11;
    const auto [x_lo, x_hi] = std::minmax_element(x, x + n);
    const auto [y_lo, y_hi] = std::minmax_element(y, y + n);
    const float wx = *x_hi - *x_lo, wy = *y_hi - *y_lo;
    // Zero width on an axis gives sx = 1 and tx = −x[0], and every normalised coordinate on that
    // axis is set to 0.
    const float sx = wx > 0 ? 2 / wx : 1, tx = wx > 0 ? -(*x_hi + *x_lo) / wx : -x[0];
    const float sy = wy > 0 ? 2 / wy : 1, ty = wy > 0 ? -(*y_hi + *y_lo) / wy : -y[0];
    for (int32_t i = 0; i < n; ++i) {
        w->x_norm[i] = wx > 0 ? tx + sx * x[i] : 0.0f;
        w->y_norm[i] = wy > 0 ? ty + sy * y[i] : 0.0f;
    }
    sx_ell_impl_f64 c;
    const int32_t status = sx_fitell_fitzgibbon_no_norm(w->x_norm, w->y_norm, n, &c, w);
    // The conic found for x' = sx x + tx, y' = sy y + ty is expanded back; for example D collects
    // 2A sx tx from A x'², B sx ty from B x' y' and D sx from D x'.
    if (status != 0) return status;
    *impl = sx_ell_impl_f64{c.A * (sx * sx), c.B * (sx * sy), c.C * (sy * sy),
                            2 * c.A * (tx * sx) + c.B * (ty * sx) + c.D * sx,
                            c.B * (sy * tx) + 2 * c.C * (ty * sy) + c.E * sy,
                            c.A * (tx * tx) + c.B * (ty * tx) + c.C * (ty * ty) + c.D * tx + c.E * ty + c.F};
    return 0;
}

// Through the eigenvectors of A^T A: enough for the small, well-conditioned
// systems of the stages.
SX_WEAK int32_t sx_svd(const sx_matrix_f64* A, sx_matrix_f64* U, sx_vector_f64* S, sx_matrix_f64* V) {
    // k = min(m, n); S must hold k values, U be m x k and V be k x n, its rows receiving the right
    // singular vectors. Returns 3 on a shape mismatch, 5 when only one of U and V is given, 1 when
    // the eigen solver fails; with both null only S is filled.
    const int32_t m = A->rows, n = A->cols, k = std::min(m, n);
    if (S->size != k || (U != nullptr && (U->rows != m || U->cols != k)) ||
        (V != nullptr && (V->rows != k || V->cols != n))) {
        return 3;
    }
    if ((U == nullptr) != (V == nullptr)) return 5;
    // ata is AᵀA, n x n, whose eigenvectors are the right singular vectors of A.
    std::vector<double> ata(static_cast<size_t>(n) * n), evec(static_cast<size_t>(n) * n), eval(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i) {
        for (int32_t j = 0; j < n; ++j) {
            double sum = 0;
            for (int32_t r = 0; r < m; ++r) sum += A->data[r * A->stride + i] * A->data[r * A->stride + j];
            ata[static_cast<size_t>(i) * n + j] = sum;
        }
    }
    sx_matrix_f64 av = sx_matrix_wrap_array_f64(ata.data(), n, n);
    sx_matrix_f64 vv = sx_matrix_wrap_array_f64(evec.data(), n, n);
    sx_vector_f64 ev = sx_vector_wrap_array_f64(eval.data(), n);
    vx_eigen_symmv_workspace* w = vx_eigen_symmv_alloc_64f(n);
    if (w == nullptr) return 1;
    const int32_t status = vx_eigen_symmv_64f(&av, &ev, &vv, w);
    vx_eigen_symmv_free_64f(&w);
    if (status != 0) return 1;
    // Descending order makes S decreasing; eigenvalues pushed below zero by rounding are clamped
    // before the square root.
    vx_eigen_symmv_sort_val_desc_64f(&ev, &vv);
    for (int32_t i = 0; i < k; ++i) {
        const double s = std::sqrt(std::max(eval[static_cast<size_t>(i)], 0.0));
        S->data[i * S->stride] = s;
        if (U == nullptr) continue;
        for (int32_t j = 0; j < n; ++j) V->data[i * V->stride + j] = evec[static_cast<size_t>(j) * n + i];
        for (int32_t r = 0; r < m; ++r) {
            double sum = 0;
            for (int32_t j = 0; j < n; ++j) sum += A->data[r * A->stride + j] * evec[static_cast<size_t>(j) * n + i];
            // Column i of U is A v_i / s_i, zero for a zero singular value. Example A = diag(3,
            // 4): AᵀA = diag(9, 16), S = (4, 3), and U's first column equals V's first row, ±(0,
            // 1).
            U->data[r * U->stride + i] = s > 0 ? sum / s : 0.0;
        }
    }
    return 0;
}

}  // extern "C"
