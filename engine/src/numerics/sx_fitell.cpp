// Direct least-squares ellipse fitting in the numerically stable block form
// (the 6 x 6 scatter matrix reduced to a 3 x 3 eigenproblem), its variant on
// normalised coordinates, and a robust fit from random 10-point samples scored
// against the gradient direction image.
#include "ombrix/sx_ellipse.h"
#include "ombrix/sx_image.h"

#include "sx_numerics.h"
#include "sx_fitell_internal.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

using namespace sx;

constexpr double kNegativeEigenvalue = 1e-8;

constexpr int32_t kSampleSize = 10;
constexpr int32_t kTrials = 20;
constexpr int32_t kProbes = 50;
constexpr int32_t kKeepAgreement = 30;
constexpr int32_t kStopAgreement = 40;
constexpr float kInlierDistance = 0.02f;
constexpr float kInlierShare = 0.333333f;
constexpr uint8_t kNoEdge = 255;

// Affine normalisation v' = t + s v of one axis.
struct Axis {
    float s;
    float t;
};

// Maps [min, max] onto [-1, 1]; a zero-width axis maps every value to 0.
// `out` may be `v` itself.
Axis normalise_axis(const float* v, int32_t n, float* out) {
    const float first = v[0];
    float lo = first, hi = first;
    for (int32_t i = 1; i < n; ++i) {
        lo = std::min(lo, v[i]);
        hi = std::max(hi, v[i]);
    }
    const float width = hi - lo;
    if (!(width > 0.0f)) {
        for (int32_t i = 0; i < n; ++i) out[i] = 0.0f;
        return {1.0f, -first};
    }
    const Axis a{2.0f / width, -(hi + lo) / width};
    for (int32_t i = 0; i < n; ++i) out[i] = a.t + a.s * v[i];
    return a;
}

// The conic of normalised coordinates expressed in the original ones. R is the
// type in which the products of scales and offsets are formed.
template <class R>
sx_ell_impl_f64 denormalise(const sx_ell_impl_f64& c, Axis ax, Axis ay) {
    const R sx = ax.s, tx = ax.t, sy = ay.s, ty = ay.t;
    const auto d = [](R v) { return static_cast<double>(v); };
    return sx_ell_impl_f64{
        c.A * d(sx * sx),
        c.B * d(sx * sy),
        c.C * d(sy * sy),
        2.0 * c.A * d(tx * sx) + c.B * d(ty * sx) + c.D * d(sx),
        c.B * d(sy * tx) + 2.0 * c.C * d(ty * sy) + c.E * d(sy),
        c.A * d(tx * tx) + c.B * d(ty * tx) + c.C * d(ty * ty) + c.D * d(tx) + c.E * d(ty) + c.F,
    };
}

// S = D D^T for the design matrix D whose column i is (x^2, x y, y^2, x, y, 1)
// of point i, the products formed in single precision. Each entry is summed
// over the points in order, exactly as the product of D with its transpose
// would; the design matrix itself is never written out.
void scatter(const float* x, const float* y, int32_t n, double* s) {
    double acc[21] = {};  // the upper triangle, row by row
#if defined(__SSE2__)
    // Two entries of a row per register: the row's factor times two
    // neighbouring monomials. Each lane still sums one entry in point order.
    __m128d r0a = _mm_setzero_pd(), r0b = r0a, r0c = r0a, r1a = r0a, r1b = r0a, r1c = r0a, r2a = r0a, r2b = r0a,
            r3a = r0a, r3b = r0a, r4a = r0a;
    const __m128d d5z = _mm_set_pd(0.0, 1.0);
    for (int32_t i = 0; i < n; ++i) {
        const float xi = x[i], yi = y[i];
        const __m128d d01 = _mm_set_pd(xi * yi, xi * xi);
        const __m128d d23 = _mm_set_pd(xi, yi * yi);
        const __m128d d45 = _mm_set_pd(1.0, yi);
        const __m128d d12 = _mm_shuffle_pd(d01, d23, 1);
        const __m128d d34 = _mm_shuffle_pd(d23, d45, 1);
        const __m128d f0 = _mm_unpacklo_pd(d01, d01);
        const __m128d f1 = _mm_unpackhi_pd(d01, d01);
        const __m128d f2 = _mm_unpacklo_pd(d23, d23);
        const __m128d f3 = _mm_unpackhi_pd(d23, d23);
        const __m128d f4 = _mm_unpacklo_pd(d45, d45);
        r0a = _mm_add_pd(r0a, _mm_mul_pd(f0, d01));
        r0b = _mm_add_pd(r0b, _mm_mul_pd(f0, d23));
        r0c = _mm_add_pd(r0c, _mm_mul_pd(f0, d45));
        r1a = _mm_add_pd(r1a, _mm_mul_pd(f1, d12));
        r1b = _mm_add_pd(r1b, _mm_mul_pd(f1, d34));
        r1c = _mm_add_pd(r1c, _mm_mul_pd(f1, d5z));
        r2a = _mm_add_pd(r2a, _mm_mul_pd(f2, d23));
        r2b = _mm_add_pd(r2b, _mm_mul_pd(f2, d45));
        r3a = _mm_add_pd(r3a, _mm_mul_pd(f3, d34));
        r3b = _mm_add_pd(r3b, _mm_mul_pd(f3, d5z));
        r4a = _mm_add_pd(r4a, _mm_mul_pd(f4, d45));
    }
    _mm_storeu_pd(acc + 0, r0a);
    _mm_storeu_pd(acc + 2, r0b);
    _mm_storeu_pd(acc + 4, r0c);
    _mm_storeu_pd(acc + 6, r1a);
    _mm_storeu_pd(acc + 8, r1b);
    _mm_store_sd(acc + 10, r1c);
    _mm_storeu_pd(acc + 11, r2a);
    _mm_storeu_pd(acc + 13, r2b);
    _mm_storeu_pd(acc + 15, r3a);
    _mm_store_sd(acc + 17, r3b);
    _mm_storeu_pd(acc + 18, r4a);
    acc[20] = static_cast<double>(n);  // the sum of n products 1 x 1
#else
    for (int32_t i = 0; i < n; ++i) {
        const float xi = x[i], yi = y[i];
        const double d[6] = {xi * xi, xi * yi, yi * yi, xi, yi, 1.0};
        int32_t k = 0;
        for (int32_t r = 0; r < 6; ++r)
            for (int32_t c = r; c < 6; ++c) acc[k++] += d[r] * d[c];
    }
#endif
    int32_t k = 0;
    for (int32_t r = 0; r < 6; ++r) {
        for (int32_t c = r; c < 6; ++c) {
            s[6 * r + c] = acc[k];
            s[6 * c + r] = acc[k];
            ++k;
        }
    }
}

// Everything the robust fit allocates, released on every path.
struct RobustBuffers {
    float* x = nullptr;
    float* y = nullptr;
    float* dist = nullptr;
    float* in_x = nullptr;
    float* in_y = nullptr;
    sx_fitell_workspace* sample_ws = nullptr;
    sx_fitell_workspace* inlier_ws = nullptr;

    ~RobustBuffers() {
        free_array(&x);
        free_array(&y);
        free_array(&dist);
        free_array(&in_x);
        free_array(&in_y);
        sx_fitell_fitzgibbon_free(&sample_ws);
        sx_fitell_fitzgibbon_free(&inlier_ws);
    }
};

// Number of the 50 samples of the ellipse that fall on an edge pixel (at least
// two pixels inside the image) whose direction code equals the sample's
// normal code or is next to it.
int32_t agreement(const sx_ell_params_f64& p, const uint8_t* dir, int32_t width, int32_t height, int32_t step) {
    float t[kProbes], xs[kProbes], ys[kProbes];
    uint8_t codes[kProbes];
    for (int32_t k = 0; k < kProbes; ++k) t[k] = kTwoPiF * static_cast<float>(k) / static_cast<float>(kProbes);
    sx_ell_eval_with_octant_f32(&p, t, kProbes, xs, ys, codes);
    int32_t agree = 0;
    for (int32_t k = 0; k < kProbes; ++k) {
        // Compare in floating point before converting: trunc(v) >= 2 and
        // trunc(v) <= size - 2 hold exactly when 2 <= v < size - 1, and a NaN
        // fails both.
        if (!(xs[k] >= 2.0f && xs[k] < static_cast<float>(width - 1))) continue;
        if (!(ys[k] >= 2.0f && ys[k] < static_cast<float>(height - 1))) continue;
        const auto X = static_cast<int32_t>(xs[k]);
        const auto Y = static_cast<int32_t>(ys[k]);
        const uint8_t code = dir[static_cast<int64_t>(Y) * step + X];
        if (code == kNoEdge || code > 7) continue;
        const int diff = (static_cast<int>(code) - static_cast<int>(codes[k]) + 8) % 8;
        if (diff == 0 || diff == 1 || diff == 7) ++agree;
    }
    return agree;
}

// `read_points(x, y)` writes the n points, in list order, into two float
// arrays.
template <class ReadPoints>
int32_t robust_fit(const uint8_t* dir, int32_t width, int32_t height, int32_t step, int32_t n,
                   ReadPoints read_points, sx_ell_params_f64* out) {
    if (n < kSampleSize) return kTooFewPoints;
    RobustBuffers b;
    b.x = sx::alloc_array<float>(n);
    b.y = b.x ? sx::alloc_array<float>(n) : nullptr;
    b.sample_ws = b.y ? sx_fitell_fitzgibbon_alloc(kSampleSize) : nullptr;
    if (b.sample_ws == nullptr) return kNoMemory;

    // The generator's state lives in this call, seeded with the point count.
    uint32_t state = static_cast<uint32_t>(n);
    read_points(b.x, b.y);
    const Axis ax = normalise_axis(b.x, n, b.x);
    const Axis ay = normalise_axis(b.y, n, b.y);

    bool kept = false;
    sx_ell_impl_f64 best{};
    for (int32_t trial = 0; trial < kTrials; ++trial) {
        for (int32_t j = 0; j < kSampleSize; ++j) {
            const auto r = static_cast<int32_t>(
                sx_fast_rand_range_safe(&state, static_cast<uint32_t>(j + 1), static_cast<uint32_t>(n - 1)));
            std::swap(b.x[j], b.x[r]);
            std::swap(b.y[j], b.y[r]);
        }
        sx_ell_impl_f64 conic;
        if (sx_fitell_fitzgibbon_no_norm(b.x, b.y, kSampleSize, &conic, b.sample_ws) != kOk) continue;
        const sx_ell_impl_f64 image_conic = denormalise<double>(conic, ax, ay);
        sx_ell_params_f64 p;
        if (sx_ell_impl_to_params_f64(&image_conic, &p) != kOk) continue;
        const int32_t agree = agreement(p, dir, width, height, step);
        if (agree > kKeepAgreement) {
            best = conic;
            kept = true;
        }
        if (agree > kStopAgreement) break;
    }
    if (!kept) return kNoSample;

    b.dist = sx::alloc_array<float>(n);
    b.in_x = b.dist ? sx::alloc_array<float>(n) : nullptr;
    b.in_y = b.in_x ? sx::alloc_array<float>(n) : nullptr;
    if (b.in_y == nullptr) return kNoMemory;
    sx_ell_fake_rosin_f32(&best, b.x, b.y, n, b.dist, kFarAway);
    int32_t inliers = 0;
    for (int32_t i = 0; i < n; ++i) {
        if (b.dist[i] < kInlierDistance) {
            b.in_x[inliers] = b.x[i];
            b.in_y[inliers] = b.y[i];
            ++inliers;
        }
    }
    const auto share = static_cast<int32_t>(static_cast<float>(n) * kInlierShare);
    if (inliers < kSampleSize || inliers < share) return kTooFewInliers;

    b.inlier_ws = sx_fitell_fitzgibbon_alloc(inliers);
    if (b.inlier_ws == nullptr) return kNoMemory;
    sx_ell_impl_f64 conic;
    const int32_t status = sx_fitell_fitzgibbon_no_norm(b.in_x, b.in_y, inliers, &conic, b.inlier_ws);
    if (status != kOk) return status;
    const sx_ell_impl_f64 image_conic = denormalise<double>(conic, ax, ay);
    sx_ell_params_f64 p;
    if (sx_ell_impl_to_params_f64(&image_conic, &p) != kOk) return kDegenerate;
    sx_ell_fix_params_f64(&p);
    *out = p;
    return kOk;
}

}  // namespace

namespace sx {

int32_t fitell_robust_arrays(const uint8_t* directions, int32_t width, int32_t height, int32_t step,
                             const int32_t* x, const int32_t* y, int32_t n, sx_ell_params_f64* p) {
    return robust_fit(directions, width, height, step, n,
                      [x, y, n](float* xs, float* ys) {
                          for (int32_t i = 0; i < n; ++i) {
                              xs[i] = static_cast<float>(x[i]);
                              ys[i] = static_cast<float>(y[i]);
                          }
                      },
                      p);
}

}  // namespace sx

extern "C" {

sx_fitell_workspace* sx_fitell_fitzgibbon_alloc(int32_t capacity) {
    auto* w = sx::alloc_record<sx_fitell_workspace>();
    if (w == nullptr) return nullptr;
    w->design = sx_matrix_create_f64(6, capacity);
    w->eigen = w->design ? sx_eigen_nonsymmv_alloc(3) : nullptr;
    w->x_norm = w->eigen ? sx::alloc_array<float>(capacity) : nullptr;
    w->y_norm = w->x_norm ? sx::alloc_array<float>(capacity) : nullptr;
    if (w->y_norm == nullptr) {
        sx_fitell_fitzgibbon_free(&w);
        return nullptr;
    }
    return w;
}

void sx_fitell_fitzgibbon_free(sx_fitell_workspace** w) {
    if (w == nullptr || *w == nullptr) return;
    sx_matrix_release_f64(&(*w)->design);
    sx_eigen_nonsymmv_free(&(*w)->eigen);
    free_array(&(*w)->x_norm);
    free_array(&(*w)->y_norm);
    sx_free(*w);
    *w = nullptr;
}

int32_t sx_fitell_fitzgibbon_no_norm(const float* x, const float* y, int32_t n, sx_ell_impl_f64* impl,
                                     sx_fitell_workspace* w) {
    sx_matrix_f64* D = w->design;
    if (n < 0 || n > D->stride) return kBadArgument;
    D->cols = n;
    double s[36];
    scatter(x, y, n, s);
    sx_matrix_f64 S = sx_matrix_wrap_array_f64(s, 6, 6);
    const sx_matrix_f64 S1 = sx_matrix_submatrix_f64(&S, 0, 0, 3, 3);
    const sx_matrix_f64 S2 = sx_matrix_submatrix_f64(&S, 0, 3, 3, 3);
    const sx_matrix_f64 S3 = sx_matrix_submatrix_f64(&S, 3, 3, 3, 3);

    // T = S3^-1 S2^T
    double s3i[9], s2t[9], t[9];
    sx_matrix_f64 S3inv = sx_matrix_wrap_array_f64(s3i, 3, 3);
    sx_matrix_f64 S2t = sx_matrix_wrap_array_f64(s2t, 3, 3);
    sx_matrix_f64 T = sx_matrix_wrap_array_f64(t, 3, 3);
    if (!(std::fabs(sx_matrix_inverse_3x3_64f(&S3, &S3inv)) > DBL_EPSILON)) return kDegenerate;
    sx_matrix_transpose_f64(&S2, &S2t);
    sx_matrix_mul_f64(&S3inv, &S2t, &T);

    // M = C^-1 (S1 - S2 T)
    double c[9] = {0, 0, -2, 0, 1, 0, -2, 0, 0}, ci[9], s2tt[9], red[9], m[9];
    sx_matrix_f64 C = sx_matrix_wrap_array_f64(c, 3, 3);
    sx_matrix_f64 Cinv = sx_matrix_wrap_array_f64(ci, 3, 3);
    sx_matrix_f64 S2T = sx_matrix_wrap_array_f64(s2tt, 3, 3);
    sx_matrix_f64 R = sx_matrix_wrap_array_f64(red, 3, 3);
    sx_matrix_f64 M = sx_matrix_wrap_array_f64(m, 3, 3);
    if (!(std::fabs(sx_matrix_inverse_3x3_64f(&C, &Cinv)) > DBL_EPSILON)) return kDegenerate;
    sx_matrix_mul_f64(&S2, &T, &S2T);
    sx_matrix_add_f64(&S1, &S2T, &R, 1.0, -1.0);
    sx_matrix_mul_f64(&Cinv, &R, &M);

    double eval[6], evec[18];
    sx_vector_f64complex E = sx_vector_wrap_array_f64complex(eval, 3);
    sx_matrix_f64complex V = sx_matrix_wrap_array_f64complex(evec, 3, 3);
    if (sx_eigen_nonsymmv(&M, &E, &V, w->eigen) != kOk) return kDegenerate;
    int32_t chosen = -1;
    for (int32_t i = 0; i < 3 && chosen < 0; ++i)
        if (eval[2 * i] < kNegativeEigenvalue) chosen = i;
    if (chosen < 0) return kDegenerate;

    double a1[3], a2[3];
    for (int32_t i = 0; i < 3; ++i) a1[i] = sx_matrix_get_f64complex(&V, i, chosen).re;
    for (int32_t i = 0; i < 3; ++i) a2[i] = -(at(&T, i, 0) * a1[0] + at(&T, i, 1) * a1[1] + at(&T, i, 2) * a1[2]);
    *impl = sx_ell_impl_f64{a1[0], a1[1], a1[2], a2[0], a2[1], a2[2]};
    return kOk;
}

int32_t sx_fitell_robust(const sx_image_u8* directions, const sx_block_list_point2_i* points, sx_ell_params_f64* p) {
    const int32_t n = points->count;
    return robust_fit(directions->data, directions->width, directions->height, directions->step, n,
                      [points, n](float* xs, float* ys) {
                          sx_block_list_itor_point2_i it;
                          sx_block_list_itor_init_point2_i(points, &it);
                          int32_t i = 0;
                          for (const sx_point2_i* q = sx_block_list_itor_get_point2_i(&it); q != nullptr && i < n;
                               q = sx_block_list_itor_get_point2_i(&it), ++i) {
                              xs[i] = static_cast<float>(q->x);
                              ys[i] = static_cast<float>(q->y);
                          }
                      },
                      p);
}

int32_t sx_fitell_fitzgibbon(const float* x, const float* y, int32_t n, sx_ell_impl_f64* impl, sx_fitell_workspace* w) {
    if (n < 1 || n > w->design->stride) return sx_fitell_fitzgibbon_no_norm(x, y, n, impl, w);
    const Axis ax = normalise_axis(x, n, w->x_norm);
    const Axis ay = normalise_axis(y, n, w->y_norm);
    sx_ell_impl_f64 conic;
    const int32_t status = sx_fitell_fitzgibbon_no_norm(w->x_norm, w->y_norm, n, &conic, w);
    if (status != kOk) return status;
    *impl = denormalise<float>(conic, ax, ay);
    return kOk;
}

}  // extern "C"
