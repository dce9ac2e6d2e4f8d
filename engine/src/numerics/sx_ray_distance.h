// Distance from points to one conic along the ray through its centre
// (fake-Rosin distance), with the per-conic constants worked out once so that
// callers can measure point by point and stop early.
#ifndef OMBRIX_NUMERICS_SX_RAY_DISTANCE_H
#define OMBRIX_NUMERICS_SX_RAY_DISTANCE_H

#include "ombrix/sx_ellipse.h"

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <initializer_list>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace sx {

class RayDistance {
public:
    // `invalid` is what points without a distance get.
    RayDistance(const sx_ell_impl_f64& conic, float invalid)
        : conic_(conic),
          invalid_(invalid),
          A_(static_cast<float>(conic.A)),
          B_(static_cast<float>(conic.B)),
          C_(static_cast<float>(conic.C)),
          D_(static_cast<float>(conic.D)),
          E_(static_cast<float>(conic.E)),
          F_(static_cast<float>(conic.F)),
          twoA_(2.0f * A_),
          twoC_(2.0f * C_) {
        const float delta = B_ * B_ - 4.0f * A_ * C_;
        ellipse_ = delta < 0.0f;
        if (ellipse_) {
            xc_ = (2.0f * C_ * D_ - B_ * E_) / delta;
            yc_ = (2.0f * A_ * E_ - B_ * D_) / delta;
        }
    }

    // Whether the conic is an ellipse at all; when it is not, every point
    // gets the invalid value.
    bool ellipse() const { return ellipse_; }

    float operator()(float px, float py) const {
        if (!ellipse_) return invalid_;
        if (std::fabs(xc_ - px) <= FLT_EPSILON && std::fabs(yc_ - py) <= FLT_EPSILON) return semi_minor_axis();
        const bool steep = std::fabs(yc_ - py) > std::fabs(px - xc_) && std::fabs(yc_ - py) > FLT_EPSILON;
        float k, m, alpha, beta, gamma;
        if (steep) {
            // x = k y + m
            k = (xc_ - px) / (yc_ - py);
            m = -(xc_ * py - yc_ * px) / (yc_ - py);
            alpha = k * B_ + k * k * A_ + C_;
            beta = twoA_ * k * m + m * B_ + k * D_ + E_;
            gamma = m * D_ + m * m * A_ + F_;
        } else {
            // y = k x + m
            k = (py - yc_) / (px - xc_);
            m = -(xc_ * py - yc_ * px) / (px - xc_);
            alpha = k * B_ + A_ + k * k * C_;
            beta = m * B_ + twoC_ * k * m + D_ + k * E_;
            gamma = m * E_ + m * m * C_ + F_;
        }
        const float disc = beta * beta - 4.0f * alpha * gamma;
        if (!(disc >= 0.0f)) return invalid_;
        const float root = std::sqrt(disc);
        const float r1 = (-beta - root) / (2.0f * alpha);
        const float r2 = (-beta + root) / (2.0f * alpha);
        if (steep) return nearer(k * r1 + m - px, r1 - py, k * r2 + m - px, r2 - py);
        return nearer(r1 - px, k * r1 + m - py, r2 - px, k * r2 + m - py);
    }

    // How many of the four points (x[i], y[i]) lie within `limit`: the same
    // count as four calls of operator(), four lanes at a time where SSE2 is
    // there. Each lane does the scalar operations in the scalar order, so the
    // roundings are the same; a block with a point at the centre, a line
    // missing the conic or a length out of range is measured point by point.
    int32_t count_within4(const float* x, const float* y, float limit) const {
#if defined(__SSE2__)
        if (ellipse_) {
            int32_t count = 0;
            if (count_within4_sse2(x, y, limit, &count)) return count;
        }
#endif
        int32_t count = 0;
        for (int32_t i = 0; i < 4; ++i) count += (*this)(x[i], y[i]) <= limit;
        return count;
    }

private:
#if defined(__SSE2__)
    static __m128 select(__m128 mask, __m128 a, __m128 b) {
        return _mm_or_ps(_mm_and_ps(mask, a), _mm_andnot_ps(mask, b));
    }

    // The squared lengths of (a, b) lane by lane in double precision, as
    // `nearer` forms them; the low two lanes, or the high two with `high`.
    static __m128d squares(__m128 a, __m128 b, bool high) {
        const __m128d ad = _mm_cvtps_pd(high ? _mm_movehl_ps(a, a) : a);
        const __m128d bd = _mm_cvtps_pd(high ? _mm_movehl_ps(b, b) : b);
        return _mm_add_pd(_mm_mul_pd(ad, ad), _mm_mul_pd(bd, bd));
    }

    // False when the block needs the point-by-point path.
    bool count_within4_sse2(const float* x, const float* y, float limit, int32_t* count) const {
        const __m128 sign = _mm_set1_ps(-0.0f);
        const __m128 eps = _mm_set1_ps(FLT_EPSILON);
        const __m128 px = _mm_loadu_ps(x), py = _mm_loadu_ps(y);
        const __m128 xc = _mm_set1_ps(xc_), yc = _mm_set1_ps(yc_);
        const __m128 dy = _mm_sub_ps(yc, py);  // yc - py
        const __m128 dx = _mm_sub_ps(px, xc);  // px - xc, as large as xc - px
        const __m128 ady = _mm_andnot_ps(sign, dy), adx = _mm_andnot_ps(sign, dx);
        if (_mm_movemask_ps(_mm_and_ps(_mm_cmple_ps(adx, eps), _mm_cmple_ps(ady, eps))) != 0) return false;
        const __m128 steep = _mm_and_ps(_mm_cmpgt_ps(ady, adx), _mm_cmpgt_ps(ady, eps));

        const __m128 A = _mm_set1_ps(A_), B = _mm_set1_ps(B_), C = _mm_set1_ps(C_);
        const __m128 D = _mm_set1_ps(D_), E = _mm_set1_ps(E_), F = _mm_set1_ps(F_);
        // Steep: x = k y + m; otherwise y = k x + m.
        const __m128 den = select(steep, dy, dx);
        const __m128 k = _mm_div_ps(select(steep, _mm_sub_ps(xc, px), _mm_sub_ps(py, yc)), den);
        const __m128 cross = _mm_sub_ps(_mm_mul_ps(xc, py), _mm_mul_ps(yc, px));
        const __m128 m = _mm_div_ps(_mm_xor_ps(cross, sign), den);
        const __m128 kk = _mm_mul_ps(k, k);
        const __m128 kB = _mm_mul_ps(k, B);
        const __m128 mB = _mm_mul_ps(m, B);
        const __m128 alpha = select(steep, _mm_add_ps(_mm_add_ps(kB, _mm_mul_ps(kk, A)), C),
                                    _mm_add_ps(_mm_add_ps(kB, A), _mm_mul_ps(kk, C)));
        const __m128 beta_steep = _mm_add_ps(
            _mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_mul_ps(_mm_set1_ps(twoA_), k), m), mB), _mm_mul_ps(k, D)), E);
        const __m128 beta_flat = _mm_add_ps(
            _mm_add_ps(_mm_add_ps(mB, _mm_mul_ps(_mm_mul_ps(_mm_set1_ps(twoC_), k), m)), D), _mm_mul_ps(k, E));
        const __m128 beta = select(steep, beta_steep, beta_flat);
        const __m128 gamma = _mm_add_ps(
            _mm_add_ps(_mm_mul_ps(m, select(steep, D, E)), _mm_mul_ps(_mm_mul_ps(m, m), select(steep, A, C))), F);
        const __m128 disc =
            _mm_sub_ps(_mm_mul_ps(beta, beta), _mm_mul_ps(_mm_mul_ps(_mm_set1_ps(4.0f), alpha), gamma));
        if (_mm_movemask_ps(_mm_cmpge_ps(disc, _mm_setzero_ps())) != 0xF) return false;

        const __m128 root = _mm_sqrt_ps(disc);
        const __m128 two_alpha = _mm_mul_ps(_mm_set1_ps(2.0f), alpha);
        const __m128 minus_beta = _mm_xor_ps(beta, sign);
        const __m128 r1 = _mm_div_ps(_mm_sub_ps(minus_beta, root), two_alpha);
        const __m128 r2 = _mm_div_ps(_mm_add_ps(minus_beta, root), two_alpha);
        // Steep: (k r + m - px, r - py); otherwise (r - px, k r + m - py).
        const __m128 along = select(steep, px, py);
        const __m128 across = select(steep, py, px);
        const __m128 a1 = _mm_sub_ps(_mm_add_ps(_mm_mul_ps(k, r1), m), along);
        const __m128 b1 = _mm_sub_ps(r1, across);
        const __m128 a2 = _mm_sub_ps(_mm_add_ps(_mm_mul_ps(k, r2), m), along);
        const __m128 b2 = _mm_sub_ps(r2, across);

        const __m128d largest = _mm_set1_pd(DBL_MAX);
        __m128 d = _mm_setzero_ps();
        for (const bool high : {false, true}) {
            const __m128d s1 = squares(a1, b1, high);
            const __m128d s2 = squares(a2, b2, high);
            const __m128d finite = _mm_and_pd(_mm_cmple_pd(s1, largest), _mm_cmple_pd(s2, largest));
            if (_mm_movemask_pd(finite) != 0x3) return false;
            const __m128 half = _mm_cvtpd_ps(_mm_sqrt_pd(_mm_min_pd(s1, s2)));
            d = high ? _mm_movelh_ps(d, half) : half;
        }
        const int mask = _mm_movemask_ps(_mm_cmple_ps(d, _mm_set1_ps(limit)));
        *count = (mask & 1) + ((mask >> 1) & 1) + ((mask >> 2) & 1) + ((mask >> 3) & 1);
        return true;
    }
#endif

    // The smaller of the lengths of (ax, ay) and (bx, by), each rounded to
    // single precision as hypotf rounds it: the squares of two floats and
    // their sum are exact or rounded once in double precision, and the
    // rounded square root grows with its argument, so the smaller sum gives
    // the smaller length and one square root serves both. Infinite or NaN
    // parts take the library's path.
    static float nearer(float ax, float ay, float bx, float by) {
        const double s1 = static_cast<double>(ax) * ax + static_cast<double>(ay) * ay;
        const double s2 = static_cast<double>(bx) * bx + static_cast<double>(by) * by;
        if (std::isfinite(s1) && std::isfinite(s2)) return static_cast<float>(std::sqrt(s1 < s2 ? s1 : s2));
        const float d1 = std::hypot(ax, ay);
        const float d2 = std::hypot(bx, by);
        return d1 < d2 ? d1 : d2;
    }

    // Semi-minor axis of the conic, for a point at its centre (double precision).
    float semi_minor_axis() const {
        const sx_ell_impl_f64& c = conic_;
        const double delta = c.B * c.B - 4.0 * c.A * c.C;
        const double q = std::sqrt(c.B * c.B + (c.A - c.C) * (c.A - c.C));
        const double K = 64.0 * (c.B * c.D * c.E - c.A * c.E * c.E - c.C * c.D * c.D - c.F * delta) / (delta * delta);
        const double u = 2.0 * std::fabs(K) * q - 2.0 * K * (c.A + c.C);
        if (u < 0.0) return invalid_;
        const double r2 = u / 64.0 - q * std::fabs(K) / 16.0;
        if (r2 < 0.0) return invalid_;
        return static_cast<float>(std::sqrt(r2));
    }

    sx_ell_impl_f64 conic_;
    float invalid_;
    float A_, B_, C_, D_, E_, F_;
    float twoA_, twoC_;
    float xc_ = 0.0f, yc_ = 0.0f;
    bool ellipse_ = false;
};

}  // namespace sx

#endif
