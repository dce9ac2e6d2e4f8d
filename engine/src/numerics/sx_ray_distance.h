// Distance from points to one conic along the ray through its centre
// (fake-Rosin distance), with the per-conic constants worked out once so that
// callers can measure point by point and stop early.
#ifndef OMBRIX_NUMERICS_SX_RAY_DISTANCE_H
#define OMBRIX_NUMERICS_SX_RAY_DISTANCE_H

#include "ombrix/sx_ellipse.h"

#include <cfloat>
#include <cmath>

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

private:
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
