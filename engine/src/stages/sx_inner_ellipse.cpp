// Inner-ellipse search: along rays from the outer ellipse towards its centre,
// in the band where the tag's inner circle (0.75 of the outer radius) must
// lie, the cheapest path once around the ring (strong gradients facing the
// outer edge's) is found by dynamic programming and fitted with an ellipse.
#include "../sx_stages.h"
#include "sx_sobel.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>

namespace {

constexpr int32_t kMaxRays = 128;
constexpr int32_t kMaxSamples = 48;
constexpr int32_t kWeakThreshold = 4;
// A total no path can have: marks samples no path reaches below the bound.
constexpr int32_t kUnreached = std::numeric_limits<int32_t>::max();

// Samples of a ray lie at the fractions first + k span / (samples - 1) of
// the way from the outer ellipse to its centre.
struct Grid {
    int32_t rays;
    int32_t samples;
    int32_t bound;
    float first;
    float span;
};

constexpr Grid kGrids[3] = {{128, 48, 32768, 0.19f, 0.12f}, {64, 24, 16384, 0.19f, 0.12f},
                            {64, 24, 16384, 0.19f, 0.12f}};

// Seen from close by at a strong tilt, the inner circle is no longer the
// outer ellipse scaled about its centre: on the far side it lies up to a
// third of the way in, on the near side a fifth. A second search looks over
// a band twice as wide, as coarsely, so that neighbouring rays can still
// follow the edge; its result is then placed on the edge itself.
constexpr Grid kWideGrid{64, 24, 16384, 0.13f, 0.24f};

int32_t round_half_up(float v) { return static_cast<int32_t>(v + 0.5f); }

// Gradient at a pixel: Sobel on the level (variant 2) or read from the scale's images.
struct GradientSource {
    const sx_image_u8* level;
    const sx_image_u8* amplitude;
    const sx_image_u8* direction;
    bool sobel;

    sx_stages::Gradient at(int32_t x, int32_t y) const {
        if (sobel) return sx_stages::sobel_at(level->data + static_cast<int64_t>(y) * level->step + x, level->step, kWeakThreshold);
        const int64_t a = static_cast<int64_t>(y) * amplitude->step + x;
        const int64_t d = static_cast<int64_t>(y) * direction->step + x;
        return sx_stages::Gradient{amplitude->data[a], direction->data[d]};
    }
};

// Index among k - 1, k, k + 1 (within 0 to n - 1) of the smallest total below
// the bound, scanning upwards; -1 when none is.
int32_t best_of_three(const int32_t* totals, int32_t k, int32_t n, int32_t bound) {
    int32_t best = -1;
    int32_t best_total = bound;
    for (int32_t j = k > 0 ? k - 1 : 0; j <= k + 1 && j < n; ++j) {
        if (totals[j] < best_total) {
            best_total = totals[j];
            best = j;
        }
    }
    return best;
}

// What a search saw of the band: how many rays hold an edge facing the
// outer one (within one direction code), and whether the path ran along the
// first or last sample of some ray, where the edge may lie beyond the band.
struct BandOutcome {
    int32_t rays_with_edge = 0;
    bool touches_end = false;
};

// The search of one outer ellipse on one grid; outcome, when given, is filled.
int32_t find_inner(const GradientSource& source, const Grid& g, const sx_ell_params_f64* outer,
                   sx_ell_params_f64* inner, BandOutcome* outcome = nullptr) {
    BandOutcome seen;
    if (outcome == nullptr) outcome = &seen;
    const int32_t width = source.sobel ? source.level->width : source.direction->width;
    const int32_t height = source.sobel ? source.level->height : source.direction->height;

    float angles[kMaxRays] = {};
    float ex[kMaxRays], ey[kMaxRays];
    for (int32_t m = 0; m < g.rays; ++m) {
        angles[m] = static_cast<float>(m) * (6.2831855f / static_cast<float>(g.rays));
    }
    sx_ell_eval_f32(outer, angles, g.rays, ex, ey);
    for (int32_t m = 0; m < g.rays; ++m) {
        // Written so that a non-finite point fails too.
        const bool inside = ex[m] - 0.5f > 0.0f && ey[m] - 0.5f > 0.0f && ex[m] + 0.5f < static_cast<float>(width - 1) &&
                            ey[m] + 0.5f < static_cast<float>(height - 1);
        if (!inside) return SX_ERR_NEAR_BORDER;
    }

    // Every sample lies between an outer point and the centre, so inside the
    // same border: its 3 x 3 neighbourhood exists.
    const float cx = static_cast<float>(outer->x0);
    const float cy = static_cast<float>(outer->y0);
    uint8_t amp[kMaxRays][kMaxSamples];
    uint8_t code[kMaxRays][kMaxSamples];
    int32_t px[kMaxRays][kMaxSamples];
    int32_t py[kMaxRays][kMaxSamples];
    int32_t facing[kMaxRays];
    int32_t a_min = 8192;
    int32_t a_max = -1;
    for (int32_t m = 0; m < g.rays; ++m) {
        facing[m] = (source.at(round_half_up(ex[m]), round_half_up(ey[m])).code + 4) & 7;
        bool edge = false;
        for (int32_t k = 0; k < g.samples; ++k) {
            const float f = g.first + static_cast<float>(k) * (g.span / static_cast<float>(g.samples - 1));
            px[m][k] = round_half_up(ex[m] + (cx - ex[m]) * f);
            py[m][k] = round_half_up(ey[m] + (cy - ey[m]) * f);
            const sx_stages::Gradient s = source.at(px[m][k], py[m][k]);
            amp[m][k] = s.amplitude;
            code[m][k] = s.code;
            if (s.amplitude < a_min) a_min = s.amplitude;
            if (s.amplitude > a_max) a_max = s.amplitude;
            const int32_t turn = (s.code - facing[m]) & 7;
            edge = edge || (s.code != sx_stages::kNoEdge && (turn <= 1 || turn == 7));
        }
        if (edge) ++outcome->rays_with_edge;
    }
    // Equal amplitudes everywhere leave the strength term undefined: no edge to follow.
    if (a_max == a_min) return SX_ERR_DEGENERATE;

    int32_t cost[kMaxRays][kMaxSamples];
    const float range = static_cast<float>(a_max - a_min);
    for (int32_t m = 0; m < g.rays; ++m) {
        for (int32_t k = 0; k < g.samples; ++k) {
            const float A = 1.0f - static_cast<float>(amp[m][k] - a_min) / range;
            const float B = 0.125f * static_cast<float>(std::abs(facing[m] - code[m][k]));
            cost[m][k] = static_cast<int32_t>((0.75 * static_cast<double>(B) + 0.25 * static_cast<double>(A)) * 255.0);
        }
    }

    int32_t total[kMaxRays][kMaxSamples];
    int32_t previous[kMaxRays][kMaxSamples];
    for (int32_t k = 0; k < g.samples; ++k) total[0][k] = cost[0][k];
    for (int32_t m = 1; m < g.rays; ++m) {
        for (int32_t k = 0; k < g.samples; ++k) {
            const int32_t p = best_of_three(total[m - 1], k, g.samples, g.bound);
            previous[m][k] = p;
            total[m][k] = p < 0 ? kUnreached : total[m - 1][p] + cost[m][k];
        }
    }
    int32_t k = -1;
    int32_t best_total = g.bound;
    for (int32_t j = 0; j < g.samples; ++j) {
        if (total[g.rays - 1][j] < best_total) {
            best_total = total[g.rays - 1][j];
            k = j;
        }
    }
    if (k < 0) return SX_ERR_DEGENERATE;

    // Every sample on a path below the bound has a predecessor below it.
    float path_x[kMaxRays], path_y[kMaxRays];
    bool at_end = false;
    for (int32_t m = g.rays - 1; m >= 0; --m) {
        path_x[m] = static_cast<float>(px[m][k]);
        path_y[m] = static_cast<float>(py[m][k]);
        at_end = at_end || k == 0 || k == g.samples - 1;
        if (m > 0) k = previous[m][k];
    }
    outcome->touches_end = at_end;

    sx_fitell_workspace* w = sx_fitell_fitzgibbon_alloc(g.rays);
    if (w == nullptr) return SX_ERR_ALLOCATION;
    sx_ell_impl_f64 conic;
    int32_t status = sx_fitell_fitzgibbon_no_norm(path_x, path_y, g.rays, &conic, w);
    sx_fitell_fitzgibbon_free(&w);
    if (status != SX_OK) return status;
    sx_ell_params_f64 p;
    status = sx_ell_impl_to_params_f64(&conic, &p);
    if (status == SX_OK) *inner = p;
    return status;
}

// The search of one variant: its grid, and its gradients from the level or the scale's images.
int32_t find_inner_variant(const sx_image_u8* level, const sx_image_u8* amplitude, const sx_image_u8* direction,
                           const sx_ell_params_f64* outer, int32_t variant, sx_ell_params_f64* inner,
                           BandOutcome* outcome = nullptr) {
    if (variant < 0 || variant > 2) return SX_ERR_BAD_ARGUMENT;
    const GradientSource source{level, amplitude, direction, variant == 2};
    if (source.sobel ? level == nullptr : (amplitude == nullptr || direction == nullptr)) return SX_ERR_BAD_ARGUMENT;
    return find_inner(source, kGrids[variant], outer, inner, outcome);
}

}  // namespace

extern "C" {

int32_t vxar_find_inner_ellipse_for_one_quorb(const sx_image_u8* level, const sx_image_u8* amplitude,
                                              const sx_image_u8* direction, const sx_ell_params_f64* outer,
                                              int32_t variant, sx_ell_params_f64* inner) {
    return find_inner_variant(level, amplitude, direction, outer, variant, inner);
}

int32_t sx_inner_ellipse_consistent_points(const sx_image_u8* level0, const sx_ell_params_f64* inner) {
    constexpr int32_t kPoints = 32;
    float t[kPoints], x[kPoints], y[kPoints];
    uint8_t normal[kPoints];
    for (int32_t k = 0; k < kPoints; ++k) t[k] = static_cast<float>(k) * (6.2831855f / kPoints);
    sx_ell_eval_with_octant_f32(inner, t, kPoints, x, y, normal);
    int32_t consistent = 0;
    for (int32_t k = 0; k < kPoints; ++k) {
        const float fx = std::floor(x[k] + 0.5f);
        const float fy = std::floor(y[k] + 0.5f);
        // Points without a full neighbourhood (or not finite) cannot agree.
        if (!(fx >= 1.0f && fy >= 1.0f && fx <= static_cast<float>(level0->width - 2) &&
              fy <= static_cast<float>(level0->height - 2))) {
            continue;
        }
        const uint8_t* p = level0->data + static_cast<int64_t>(fy) * level0->step + static_cast<int64_t>(fx);
        if (sx_stages::sobel_at(p, level0->step, kWeakThreshold).code == ((normal[k] + 4) & 7)) ++consistent;
    }
    return consistent;
}

void sx_inner_ellipses(sx_image_u8* const levels[SX_N_SCALES], sx_image_u8* const amplitude[SX_N_SCALES],
                       sx_image_u8* const direction[SX_N_SCALES], sx_results* results, const sx_options* options) {
    const int32_t s = options->inner_ellipse_search_scale;
    if (s < 0 || s >= SX_N_SCALES || levels[s] == nullptr) return;
    const double scale = static_cast<double>(1 << s);
    // Centres of level-s pixels sit at 2^s x + 2^(s-1) - 0.5 in level 0.
    const double offset = scale / 2.0 - 0.5;
    auto to_level0 = [&](const sx_ell_params_f64& e) {
        return sx_ell_params_f64{e.x0 * scale + offset, e.y0 * scale + offset, e.a * scale, e.b * scale, e.angle};
    };
    const GradientSource wide_source{levels[s], nullptr, nullptr, true};
    sx_fitell_workspace* refit = nullptr;
    for (int32_t i = 0; i < results->count; ++i) {
        sx_candidate& c = results->candidates[i];
        const sx_ell_params_f64 outer{(c.outer.x0 - offset) / scale, (c.outer.y0 - offset) / scale,
                                      c.outer.a / scale, c.outer.b / scale, c.outer.angle};
        sx_ell_params_f64 found;
        BandOutcome band;
        const int32_t status = find_inner_variant(levels[s], amplitude[s], direction[s], &outer,
                                                  options->inner_ellipse_variant, &found, &band);
        // A search that cannot run, or too close to the border: a wider band would not help.
        if (status == SX_ERR_BAD_ARGUMENT || status == SX_ERR_NEAR_BORDER) continue;
        // An edge that may run past the band, or one missing from a few rays
        // only: the wide band.
        const bool in_band = status == SX_OK && !band.touches_end;
        if (!in_band) {
            if (status != SX_OK && band.rays_with_edge * 2 < kGrids[options->inner_ellipse_variant].rays) continue;
            if (find_inner(wide_source, kWideGrid, &outer, &found) != SX_OK) continue;
        }
        // The path's points are whole pixels of the search scale: the
        // ellipse is placed on the level-0 edge, which turns the other way
        // from the outer one. Only the band's own result may stay unrefined.
        sx_ell_params_f64 inner = to_level0(found);
        if (refit == nullptr) refit = sx_fitell_fitzgibbon_alloc(SX_REFINE_POINTS);
        const float reach = 1.5f + 0.02f * static_cast<float>(std::max(std::fabs(inner.a), std::fabs(inner.b)));
        if (refit == nullptr ||
            sx_refine_ellipse_on_edges(levels[0], &inner, c.polarity == 0 ? 1 : 0, reach, refit, &inner) != SX_OK) {
            if (!in_band) continue;
        }
        // The wide band lets the inner circle sit off-centre, not change its
        // size: as a share of the outer ellipse it stays within the band's.
        if (!in_band) {
            const double ratio = std::sqrt(std::fabs(inner.a * inner.b) / std::fabs(c.outer.a * c.outer.b));
            if (!(ratio >= 0.69 && ratio <= 0.81)) continue;
        }
        if (options->inner_ellipse_do_check != 0) {
            const float share = static_cast<float>(sx_inner_ellipse_consistent_points(levels[0], &inner)) / 32.0f;
            if (!(share >= options->inner_ellipse_required_proportion_of_consistent)) continue;
        }
        c.inner = inner;
        c.state = SX_STATE_INNER_ELLIPSE;
    }
    sx_fitell_fitzgibbon_free(&refit);
}

}  // extern "C"
