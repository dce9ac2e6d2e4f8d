// Edge refinement: an ellipse known only roughly (merged from coarse scales,
// or fitted to whole-pixel points) is moved onto the level-0 edge it stands
// for. Along the normal at 64 points of the ellipse the strongest brightness
// step of the expected sign is located to a fraction of a pixel, and an
// ellipse is fitted to those edge points.
#include "../sx_stages.h"

#include "ombrix/sx_image.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr int32_t kPoints = SX_REFINE_POINTS;
constexpr float kStep = 0.5f;        // spacing of the samples along a normal, pixels
constexpr float kMaxReach = 16.0f;   // pixels on either side of the ellipse
constexpr int32_t kMaxSamples = 2 * static_cast<int32_t>(kMaxReach / kStep) + 1;
constexpr float kMinEdge = 0.03f;    // weakest step taken, brightness (0 to 1) per pixel
constexpr float kMaxOffEllipse = 1.0f;
constexpr int32_t kMinPoints = 48;   // edge points needed of the 64
constexpr float kOutside = -1.0f;    // sample value outside the image

// Offset along the normal (pixels, outwards positive) of the strongest step
// of the given sign in a profile of n samples kStep apart centred on 0;
// NaN when there is none strong enough away from the profile's ends.
float strongest_step(const float* v, int32_t n, float sign) {
    int32_t best = -1;
    float best_d = kMinEdge;
    for (int32_t j = 1; j + 1 < n; ++j) {
        const float d = sign * (v[j + 1] - v[j - 1]);
        if (d > best_d) {
            best_d = d;
            best = j;
        }
    }
    if (best < 2 || best + 2 >= n) return std::nanf("");
    // Parabola through the steps at best - 1, best, best + 1.
    const float dl = sign * (v[best] - v[best - 2]);
    const float dr = sign * (v[best + 2] - v[best]);
    const float curvature = dl - 2.0f * best_d + dr;
    const float shift = curvature < 0.0f ? 0.5f * (dl - dr) / curvature : 0.0f;
    return (static_cast<float>(best - (n - 1) / 2) + shift) * kStep;
}

}  // namespace

extern "C" {

int32_t sx_refine_ellipse_on_edges(const sx_image_u8* level0, const sx_ell_params_f64* in, int32_t rising, float reach,
                                   sx_fitell_workspace* w, sx_ell_params_f64* out) {
    sx_ell_params_f64 e = *in;
    sx_ell_fix_params_f64(&e);
    if (!(e.b > 0.0) || !(reach > 0.0f)) return SX_ERR_DEGENERATE;
    const int32_t half = static_cast<int32_t>(std::ceil(std::min(reach, kMaxReach) / kStep));
    const int32_t n = 2 * half + 1;
    const float sign = rising != 0 ? 1.0f : -1.0f;
    const double ca = std::cos(e.angle), sa = std::sin(e.angle);

    float px[kPoints], py[kPoints];
    int32_t found = 0;
    for (int32_t k = 0; k < kPoints; ++k) {
        // Stop as soon as too many points have gone without an edge.
        if (k - found > kPoints - kMinPoints) return SX_ERR_DEGENERATE;
        const double t = 2.0 * 3.141592653589793 * k / kPoints;
        const double u = e.a * std::cos(t), v = e.b * std::sin(t);
        const float x = static_cast<float>(e.x0 + u * ca - v * sa);
        const float y = static_cast<float>(e.y0 + u * sa + v * ca);
        // Outward normal: the gradient of the implicit form there.
        const double nu = std::cos(t) / e.a, nv = std::sin(t) / e.b;
        const double nx = nu * ca - nv * sa, ny = nu * sa + nv * ca;
        const double norm = std::hypot(nx, ny);
        const float ux = static_cast<float>(nx / norm), uy = static_cast<float>(ny / norm);

        float sx[kMaxSamples], sy[kMaxSamples], values[kMaxSamples];
        for (int32_t j = 0; j < n; ++j) {
            const float s = static_cast<float>(j - half) * kStep;
            sx[j] = x + s * ux;
            sy[j] = y + s * uy;
        }
        sx_img_interp_bilin_u8(level0, sx, sy, n, values, kOutside);
        if (std::any_of(values, values + n, [](float value) { return value < 0.0f; })) continue;
        const float s = strongest_step(values, n, sign);
        if (std::isnan(s)) continue;
        px[found] = x + s * ux;
        py[found] = y + s * uy;
        ++found;
    }
    if (found < kMinPoints) return SX_ERR_DEGENERATE;

    // One pass without the points off the first fit (a neighbouring edge
    // taken here and there), then the fit of the rest.
    sx_ell_impl_f64 conic;
    if (sx_fitell_fitzgibbon(px, py, found, &conic, w) != SX_OK) return SX_ERR_DEGENERATE;
    float d[kPoints];
    sx_ell_fake_rosin_f32(&conic, px, py, found, d, 3.4028235e38f);
    int32_t kept = 0;
    for (int32_t k = 0; k < found; ++k) {
        if (d[k] <= kMaxOffEllipse) {
            px[kept] = px[k];
            py[kept] = py[k];
            ++kept;
        }
    }
    if (kept < kMinPoints) return SX_ERR_DEGENERATE;
    if (kept < found && sx_fitell_fitzgibbon(px, py, kept, &conic, w) != SX_OK) return SX_ERR_DEGENERATE;
    sx_ell_params_f64 p;
    if (sx_ell_impl_to_params_f64(&conic, &p) != SX_OK) return SX_ERR_DEGENERATE;

    // The edge must be the one the ellipse stood for, not one further away.
    sx_ell_params_f64 q = p;
    sx_ell_fix_params_f64(&q);
    const double limit = static_cast<double>(reach) + 1.0;
    if (!(std::hypot(q.x0 - e.x0, q.y0 - e.y0) <= limit && std::fabs(q.a - e.a) <= limit &&
          std::fabs(q.b - e.b) <= limit)) {
        return SX_ERR_DEGENERATE;
    }
    *out = p;
    return SX_OK;
}

void sx_refine_outer_ellipses(const sx_image_u8* level0, sx_candidate* candidates, int32_t count) {
    sx_fitell_workspace* w = sx_fitell_fitzgibbon_alloc(kPoints);
    if (w == nullptr) return;
    for (int32_t i = 0; i < count; ++i) {
        sx_candidate& c = candidates[i];
        if (c.state != SX_STATE_OUTER_ELLIPSE) continue;
        // Coarse scales place the edge to a pixel or two and the axes to a few
        // percent. Within the reach no other edge turns the same way: the
        // ring's inner edge lies a quarter of the radius in and turns the other way.
        const float reach = 2.0f + 0.06f * static_cast<float>(std::max(std::fabs(c.outer.a), std::fabs(c.outer.b)));
        sx_ell_params_f64 refined;
        if (sx_refine_ellipse_on_edges(level0, &c.outer, c.polarity, reach, w, &refined) == SX_OK) c.outer = refined;
    }
    sx_fitell_fitzgibbon_free(&w);
}

}  // extern "C"
