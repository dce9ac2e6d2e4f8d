// Edge propagation and ellipse candidates: from each seed two walks follow the
// edge through the direction image while the codes keep turning one way; a
// long, well-turned walk is fitted with an ellipse, checked, brought to level 0
// and merged into a similar ellipse of the same polarity or appended.
#include "../numerics/sx_numerics.h"
#include "../numerics/sx_ray_distance.h"
#include "../sx_stages.h"
#include "ombrix/sx_math.h"
#include "sx_tangents.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>

namespace {

using sx_stages::kTangentA;
using sx_stages::kTangentB;
using sx_stages::Step;

// The two neighbours a walk looks at from a pixel of code c, C1 first, and
// whether the walk advances to c + 1 (forward) or c - 1 (backward).
struct WalkTable {
    // Step taken from a pixel of code c to reach its first neighbour, C1.
    Step c1[8];
    // Step to the second neighbour, C2, tried when C1 does not fit or when C2 has the larger
    // amplitude.
    Step c2[8];
    bool forward;
};

// Pairs each code c with two entries of t: the one at code c - 1 (mod 8) and the one at c. With
// c1_turned the c - 1 entry becomes C1, otherwise C2. Example: for c = 0 the turned entry is t[7].
constexpr WalkTable make_table(const Step (&t)[8], bool c1_turned, bool forward) {
    WalkTable w{};
    for (int c = 0; c < 8; ++c) {
        const Step turned = t[(c + 7) & 7];
        w.c1[c] = c1_turned ? turned : t[c];
        w.c2[c] = c1_turned ? t[c] : turned;
    }
    w.forward = forward;
    return w;
}

// Forward tables put the turned step first, backward tables put it second, and the two polarities
// use the two tangent tables the other way round.
constexpr WalkTable kForwardPositive = make_table(kTangentB, true, true);
constexpr WalkTable kForwardNegative = make_table(kTangentA, true, true);
constexpr WalkTable kBackwardPositive = make_table(kTangentA, false, false);
constexpr WalkTable kBackwardNegative = make_table(kTangentB, false, false);

// Writes each visited pixel to path_x/path_y and adds its code to histogram without clearing it,
// so walks in a row add into one histogram. Returns how many distinct codes were met, from 1 to 8.
// The pixel that completes the eighth code is written and counted in the histogram but not in
// *n_points.
int32_t walk(const WalkTable& table, const sx_image_u8* amplitude, const sx_image_u8* direction, int32_t x,
             int32_t y, int32_t max_len, int32_t* path_x, int32_t* path_y, int32_t* n_points, int32_t* histogram) {
    *n_points = 0;
    // Nothing is written and histogram is untouched, so the caller still sees zero points.
    if (max_len < 1) return 0;
    const int32_t width = amplitude->width;
    const int32_t height = amplitude->height;
    // Neighbour steps as offsets into each image, and the current pixel's
    // offset in each.
    const int64_t amp_step = amplitude->step, dir_step = direction->step;
    // Offsets of the two candidate neighbours for each code in each image, so the loop moves by
    // adding offsets instead of recomputing y * step.
    int64_t amp_c1[8], amp_c2[8], dir_c1[8], dir_c2[8];
    for (int32_t k = 0; k < 8; ++k) {
        amp_c1[k] = table.c1[k].dy * amp_step + table.c1[k].dx;
        amp_c2[k] = table.c2[k].dy * amp_step + table.c2[k].dx;
        dir_c1[k] = table.c1[k].dy * dir_step + table.c1[k].dx;
        dir_c2[k] = table.c2[k].dy * dir_step + table.c2[k].dx;
    }
    const uint8_t* amp = amplitude->data;
    const uint8_t* dir = direction->data;
    int64_t amp_at = y * amp_step + x;
    int64_t dir_at = y * dir_step + x;

    // Only the low three bits are read as the code, 0 to 7.
    int32_t c = dir[dir_at] & 7;
    // next is one code ahead in the walk's turning sense and other is one behind. Forward with c =
    // 3 gives next 4 and other 2; backward gives next 2 and other 4.
    int32_t next = table.forward ? (c + 1) & 7 : (c + 7) & 7;
    int32_t other = table.forward ? (c + 7) & 7 : (c + 1) & 7;
    // Bit c is set once code c has been met; n_met counts the set bits.
    uint32_t met = 0;
    int32_t n_met = 0;
    int32_t n = 0;
    for (;;) {
        path_x[n] = x;
        path_y[n] = y;
        ++histogram[c];
        if ((met & (1u << c)) == 0) {
            met |= 1u << c;
            if (++n_met == 8) break;
        }
        ++n;
        // At most max_len points are written, since n reaches max_len before another write. The
        // walk also stops on any pixel within two pixels of the border.
        if (x < 2 || y < 2 || x >= width - 2 || y >= height - 2 || n >= max_len) break;

        const int32_t o1 = dir[dir_at + dir_c1[c]];
        const int32_t o2 = dir[dir_at + dir_c2[c]];
        // A neighbour fits when its code equals the current code, the one ahead or the one behind.
        const bool ok1 = o1 == c || o1 == next || o1 == other;
        const bool ok2 = o2 == c || o2 == next || o2 == other;
        bool second;
        // When both fit, the stronger amplitude wins, and C1 wins ties.
        if (ok1 && ok2) {
            second = amp[amp_at + amp_c2[c]] > amp[amp_at + amp_c1[c]];
        } else if (ok1 || ok2) {
            second = ok2;
        } else {
            break;
        }
        // The new pixel's code is the neighbour's code just read.
        const Step step = second ? table.c2[c] : table.c1[c];
        amp_at += second ? amp_c2[c] : amp_c1[c];
        dir_at += second ? dir_c2[c] : dir_c1[c];
        x += step.dx;
        y += step.dy;
        c = second ? o2 : o1;
        // Only reaching the code ahead moves the window on. Forward from c = 3 onto 4 sets other
        // to 3 and next to 5. Stepping back onto other leaves next unchanged, so the walk may fall
        // back at most one code behind its furthest turn.
        if (c == next) {
            other = table.forward ? (next + 7) & 7 : (next + 1) & 7;
            next = table.forward ? (next + 1) & 7 : (next + 7) & 7;
        }
    }
    *n_points = n;
    return n_met;
}

// Buffers of one scale, allocated once and reused for every seed.
struct ScaleBuffers {
    // Holds the forward walk followed by the backward walk, so it needs room for both.
    int32_t* path_x = nullptr;
    int32_t* path_y = nullptr;
    // Integer samples are kept for the box and inlier tests.
    int32_t* sample_xi = nullptr;
    int32_t* sample_yi = nullptr;
    // Float copies of the samples, used as the fitter's input.
    float* sample_x = nullptr;
    float* sample_y = nullptr;
    // Fitter workspace sized for fitell_max_n_points samples; refit is sized for absorb's merge.
    sx_fitell_workspace* fit = nullptr;
    sx_fitell_workspace* refit = nullptr;

    // Each allocation can fail on its own, so a new object must be checked with complete() before
    // use.
    ScaleBuffers(int64_t path_len, int32_t n_samples)
        : path_x(sx::alloc_array<int32_t>(path_len)),
          path_y(sx::alloc_array<int32_t>(path_len)),
          sample_xi(sx::alloc_array<int32_t>(n_samples)),
          sample_yi(sx::alloc_array<int32_t>(n_samples)),
          sample_x(sx::alloc_array<float>(n_samples)),
          sample_y(sx::alloc_array<float>(n_samples)),
          fit(sx_fitell_fitzgibbon_alloc(n_samples)),
          refit(sx_fitell_fitzgibbon_alloc(kRefitCapacity)) {}
    ~ScaleBuffers() {
        sx::free_array(&path_x);
        sx::free_array(&path_y);
        sx::free_array(&sample_xi);
        sx::free_array(&sample_yi);
        sx::free_array(&sample_x);
        sx::free_array(&sample_y);
        sx_fitell_fitzgibbon_free(&fit);
        sx_fitell_fitzgibbon_free(&refit);
    }
    // Copying is deleted because a copy would free the same arrays a second time.
    ScaleBuffers(const ScaleBuffers&) = delete;
    ScaleBuffers& operator=(const ScaleBuffers&) = delete;

    bool complete() const {
        return path_x != nullptr && path_y != nullptr && sample_xi != nullptr && sample_yi != nullptr &&
               sample_x != nullptr && sample_y != nullptr && fit != nullptr &&
               refit != nullptr;
    }

    // A merge refits 8 new points and at most 2 x 19 + 6 of the old ellipse.
    static constexpr int32_t kRefitCapacity = 54;
};

// The ellipse at the angles k pi / 4 in single precision.
void eight_samples(sx_fitted_ellipse* e) {
    // Angles 0, pi/4, ..., 7pi/4 evaluated into e->sample_x/e->sample_y, the points absorb later
    // contributes to a merge.
    float t[8];
    for (int32_t k = 0; k < 8; ++k) t[k] = static_cast<float>(k) * (3.1415927f / 4.0f);
    sx_ell_eval_f32(&e->params, t, 8, e->sample_x, e->sample_y);
}

// The axis-aligned boxes of the fitted ellipse and of the samples agree
// within the ratio threshold (single precision).
bool boxes_agree(const sx_ell_params_f64& p, const int32_t* xs, const int32_t* ys, int32_t m, float threshold) {
    // hw and hh are the half extents of the rotated ellipse. Example: angle 0, a = 10, b = 4 gives
    // hw = 10 and hh = 4, so a 20 by 8 box.
    const float cx = static_cast<float>(p.x0);
    const float cy = static_cast<float>(p.y0);
    const float a = static_cast<float>(p.a);
    const float b = static_cast<float>(p.b);
    const float angle = static_cast<float>(p.angle);
    const float ca = std::cos(angle), sa = std::sin(angle);
    const float cb = std::cos(angle + 1.5707964f), sb = std::sin(angle + 1.5707964f);
    const float hw = std::sqrt(a * ca * (a * ca) + b * cb * (b * cb));
    const float hh = std::sqrt(a * sa * (a * sa) + b * sb * (b * sb));
    const float we = (cx + hw) - (cx - hw);
    const float he = (cy + hh) - (cy - hh);
    // Plain running extremes: without branches the compiler vectorises them.
    int32_t min_x = xs[0], max_x = xs[0], min_y = ys[0], max_y = ys[0];
    for (int32_t i = 1; i < m; ++i) {
        min_x = std::min(min_x, xs[i]);
        max_x = std::max(max_x, xs[i]);
        min_y = std::min(min_y, ys[i]);
        max_y = std::max(max_y, ys[i]);
    }
    const float wp = static_cast<float>(max_x - min_x);
    const float hp = static_cast<float>(max_y - min_y);
    // Samples spanning less than one pixel in x or y, or an ellipse box of about zero size, are
    // rejected before dividing.
    if (hp < 1.0f || we < 1.1920929e-7f || he < 1.1920929e-7f || wp < 1.0f) return false;
    // Each ratio is at least 1. Example: an ellipse 20 wide and samples 18 wide give 1.11.
    const float rw = std::max(we, wp) / std::min(we, wp);
    const float rh = std::max(he, hp) / std::min(he, hp);
    return rw <= threshold && rh <= threshold;  // a NaN ratio fails too
}

// Same polarity, with centre coordinates, larger semi-axes and smaller semi-axes each within
// threshold. Comparing the max and min makes the order of a and b irrelevant; the angle is not
// compared.
bool similar(const sx_fitted_ellipse& t, const sx_fitted_ellipse& r, double threshold) {
    return t.polarity == r.polarity && std::fabs(t.params.x0 - r.params.x0) <= threshold &&
           std::fabs(t.params.y0 - r.params.y0) <= threshold &&
           std::fabs(std::max(t.params.a, t.params.b) - std::max(r.params.a, r.params.b)) <= threshold &&
           std::fabs(std::min(t.params.a, t.params.b) - std::min(r.params.a, r.params.b)) <= threshold;
}

// Refits T on R's eight samples and 2s + 6 points of T itself (s its support);
// T stays as it was when the refit fails.
void absorb(sx_fitted_ellipse* t, const sx_fitted_ellipse& r, sx_fitell_workspace* refit) {
    // From support 20 up, only the count grows and the ellipse stays fixed.
    constexpr int32_t kFrozenSupport = 20;
    if (t->support >= kFrozenSupport) {
        ++t->support;
        return;
    }
    // T's weight grows with its support. Support 1 gives 8 own points against R's 8; support 19
    // gives 44, so 52 points in all, within the capacity of 54.
    const int32_t own = 2 * t->support + 6;
    float angles[ScaleBuffers::kRefitCapacity];
    float x[ScaleBuffers::kRefitCapacity];
    float y[ScaleBuffers::kRefitCapacity];
    // R's eight samples fill slots 0 to 7, and T's points follow from slot 8.
    std::memcpy(x, r.sample_x, sizeof r.sample_x);
    std::memcpy(y, r.sample_y, sizeof r.sample_y);
    // T's own points are spaced evenly over a full turn.
    for (int32_t j = 0; j < own; ++j) angles[j] = static_cast<float>(j) * 6.2831855f / static_cast<float>(own);
    sx_ell_eval_f32(&t->params, angles, own, x + 8, y + 8);
    sx_ell_impl_f64 conic;
    sx_ell_params_f64 params;
    // On either failure T, including its support, is left unchanged.
    if (sx_fitell_fitzgibbon(x, y, 8 + own, &conic, refit) != 0) return;
    if (sx_ell_impl_to_params_f64(&conic, &params) != 0) return;
    t->conic = conic;
    t->params = params;
    eight_samples(t);
    ++t->support;
    t->polarity = r.polarity;
}

// The first similar record in table order absorbs r. Without a match r is copied to the end and
// *count grows by one.
void insert_or_merge(const sx_fitted_ellipse& r, sx_fitted_ellipse* table, int32_t* count, double threshold,
                     sx_fitell_workspace* refit) {
    for (int32_t i = 0; i < *count; ++i) {
        if (similar(table[i], r, threshold)) {
            absorb(&table[i], r, refit);
            return;
        }
    }
    table[(*count)++] = r;
}

// One per scale: the options, that scale's buffers and the scale index used to bring results to
// level 0.
struct SeedFitter {
    const sx_options& o;
    ScaleBuffers& buffers;
    int32_t scale;

    // Whether inliers / m (single precision) reaches the required proportion,
    // an inlier being a sample whose ray distance to the conic is at most the
    // inlier distance. The share only grows with the count, so the smallest
    // passing count is found first and the samples are measured only until
    // the outcome is settled.
    bool enough_inliers(const sx_ell_impl_f64& conic, const int32_t* xs, const int32_t* ys, int32_t m) const {
        const float required = o.fitell_required_proportion_of_inliers;
        const auto fails = [&](int32_t count) {
            return static_cast<float>(count) / static_cast<float>(m) < required;
        };
        // Starts near the answer; the two loops then correct float rounding. Example: required 0.5
        // and m = 10 give guess 5, fails(4) holds and fails(5) does not, so need = 5.
        const float guess = required * static_cast<float>(m);
        int32_t need = guess >= 0.0f && guess <= static_cast<float>(m) ? static_cast<int32_t>(guess)
                       : guess > static_cast<float>(m)                  ? m
                                                                        : 0;
        while (need > 0 && !fails(need - 1)) --need;
        while (need <= m && fails(need)) ++need;
        // No count of m or fewer reaches the proportion, for example when required is above 1.
        if (need > m) return false;

        const sx::RayDistance distance(conic, 3.4028235e38f);
        const float limit = o.fitell_distance_of_inliers;
        int32_t inliers = 0;
        int32_t i = 0;
        // Blocks of four go through count_within4; the loop below handles the remainder one at a
        // time.
        for (; i + 4 <= m && inliers < need; i += 4) {
            // Stops early once even all remaining samples could not reach need.
            if (inliers + (m - i) < need) return false;
            const float fx[4] = {static_cast<float>(xs[i]), static_cast<float>(xs[i + 1]),
                                 static_cast<float>(xs[i + 2]), static_cast<float>(xs[i + 3])};
            const float fy[4] = {static_cast<float>(ys[i]), static_cast<float>(ys[i + 1]),
                                 static_cast<float>(ys[i + 2]), static_cast<float>(ys[i + 3])};
            inliers += distance.count_within4(fx, fy, limit);
        }
        for (; i < m && inliers < need; ++i) {
            if (inliers + (m - i) < need) return false;
            inliers += distance(static_cast<float>(xs[i]), static_cast<float>(ys[i])) <= limit;
        }
        return inliers >= need;
    }

    // Grows one seed into a level-0 ellipse record; false when the seed is rejected.
    bool fit(const sx_image_u8* amplitude, const sx_image_u8* direction, sx_point2_i seed, bool positive,
             sx_fitted_ellipse* out) const {
        // Shared by both walks, so the visited-code count covers the whole path.
        int32_t histogram[8] = {};
        int32_t n = 0;
        // The forward path starts at index 0, and the backward path is appended after it at offset
        // n. Both walks start at the seed, which therefore appears in each.
        if (o.propa_do_forward != 0) {
            int32_t n_forward = 0;
            walk(positive ? kForwardPositive : kForwardNegative, amplitude, direction, seed.x, seed.y,
                 o.propa_max_path_len, buffers.path_x, buffers.path_y, &n_forward, histogram);
            n = n_forward;
        }
        if (o.propa_do_backward != 0) {
            int32_t n_backward = 0;
            walk(positive ? kBackwardPositive : kBackwardNegative, amplitude, direction, seed.x, seed.y,
                 o.propa_max_path_len, buffers.path_x + n, buffers.path_y + n, &n_backward, histogram);
            n += n_backward;
        }
        const int32_t visited = static_cast<int32_t>(std::count_if(histogram, histogram + 8, [](int32_t h) { return h > 0; }));
        // With either walk enabled, path[0] is the seed, and n >= 1 here.
        if (n < o.propa_min_path_len_for_success || visited < o.propa_min_n_visited_for_success || n < 1) {
            return false;
        }

        const int32_t m = std::min(o.fitell_max_n_points, n);
        if (m < 1) return false;
        if (o.fitell_use_shuffle != 0) {
            // Seeded from the seed pixel, so a given seed position always draws the same samples.
            // Example: seed (3, 5) gives 3 + 5 * 131 = 658.
            uint32_t state = static_cast<uint32_t>(buffers.path_x[0]) +
                             static_cast<uint32_t>(buffers.path_y[0]) * (static_cast<uint32_t>(buffers.path_x[0]) + 128u);
            // Partial shuffle: slot i is swapped with an index drawn from i + 1 to n - 1. Stopping
            // at n - 1 keeps that range non-empty.
            for (int32_t i = 0; i < std::min(m, n - 1); ++i) {
                const uint32_t r = sx_fast_rand_range_safe(&state, static_cast<uint32_t>(i + 1),
                                                           static_cast<uint32_t>(n - 1));
                std::swap(buffers.path_x[i], buffers.path_x[r]);
                std::swap(buffers.path_y[i], buffers.path_y[r]);
            }
            std::memcpy(buffers.sample_xi, buffers.path_x, sizeof(int32_t) * static_cast<size_t>(m));
            std::memcpy(buffers.sample_yi, buffers.path_y, sizeof(int32_t) * static_cast<size_t>(m));
        } else {
            // Evenly strided picks. Example: n = 100 and m = 40 take indices 0, 2, 5, 7, 10, ...
            for (int32_t i = 0; i < m; ++i) {
                const int64_t j = static_cast<int64_t>(i) * n / m;
                buffers.sample_xi[i] = buffers.path_x[j];
                buffers.sample_yi[i] = buffers.path_y[j];
            }
        }
        for (int32_t i = 0; i < m; ++i) {
            buffers.sample_x[i] = static_cast<float>(buffers.sample_xi[i]);
            buffers.sample_y[i] = static_cast<float>(buffers.sample_yi[i]);
        }

        sx_ell_impl_f64 conic;
        sx_ell_params_f64 p;
        if (sx_fitell_fitzgibbon(buffers.sample_x, buffers.sample_y, m, &conic, buffers.fit) != 0) return false;
        if (sx_ell_impl_to_params_f64(&conic, &p) != 0) return false;

        // Both tests must pass; the cheap box test goes first.
        if (!boxes_agree(p, buffers.sample_xi, buffers.sample_yi, m, o.fitell_required_bbox_ratio_threshold)) {
            return false;
        }
        if (!enough_inliers(conic, buffers.sample_xi, buffers.sample_yi, m)) return false;

        // Brings the fit to level 0 with s = 2^scale. The centre moves to the middle of the s by s
        // block. Example: scale 2 gives s = 4, so x0 = 10 becomes 41.5, the centre of level-0
        // pixels 40 to 43.
        const double s = static_cast<double>(1 << scale);
        out->params = sx_ell_params_f64{s * p.x0 + (0.5 * s - 0.5), s * p.y0 + (0.5 * s - 0.5), s * p.a, s * p.b,
                                        p.angle};
        // The conic is rebuilt from the scaled parameters so both forms describe the same level-0
        // ellipse.
        if (sx_ell_params_to_impl_f64(&out->params, &out->conic) != 0) return false;
        eight_samples(out);
        // A new record has support 1; merges raise it.
        out->support = 1;
        out->polarity = positive ? 1 : 0;
        return true;
    }
};

}  // namespace

extern "C" {

// Runs one walk with a fixed table, without any fitting.
int32_t sx_propagation_one_seed_forward_positive(const sx_image_u8* amplitude, const sx_image_u8* direction,
                                                 int32_t x, int32_t y, int32_t max_len, int32_t* path_x,
                                                 int32_t* path_y, int32_t* n_points, int32_t* histogram) {
    return walk(kForwardPositive, amplitude, direction, x, y, max_len, path_x, path_y, n_points, histogram);
}

int32_t sx_propagation_one_seed_forward_negative(const sx_image_u8* amplitude, const sx_image_u8* direction,
                                                 int32_t x, int32_t y, int32_t max_len, int32_t* path_x,
                                                 int32_t* path_y, int32_t* n_points, int32_t* histogram) {
    return walk(kForwardNegative, amplitude, direction, x, y, max_len, path_x, path_y, n_points, histogram);
}

int32_t sx_propagation_one_seed_backward_positive(const sx_image_u8* amplitude, const sx_image_u8* direction,
                                                  int32_t x, int32_t y, int32_t max_len, int32_t* path_x,
                                                  int32_t* path_y, int32_t* n_points, int32_t* histogram) {
    return walk(kBackwardPositive, amplitude, direction, x, y, max_len, path_x, path_y, n_points, histogram);
}

int32_t sx_propagation_one_seed_backward_negative(const sx_image_u8* amplitude, const sx_image_u8* direction,
                                                  int32_t x, int32_t y, int32_t max_len, int32_t* path_x,
                                                  int32_t* path_y, int32_t* n_points, int32_t* histogram) {
    return walk(kBackwardNegative, amplitude, direction, x, y, max_len, path_x, path_y, n_points, histogram);
}

void sx_propa_fit(sx_image_u8* const amplitude[SX_N_SCALES], sx_image_u8* const direction[SX_N_SCALES],
                  int32_t do_positive, sx_point2_i* const positive[SX_N_SCALES],
                  const int32_t n_positive[SX_N_SCALES], int32_t do_negative,
                  sx_point2_i* const negative[SX_N_SCALES], const int32_t n_negative[SX_N_SCALES],
                  const sx_options* options, sx_fitted_ellipse* table, int32_t* count) {
    const sx_options& o = *options;
    *count = 0;
    // Number of enabled walk directions; it sizes the path buffer.
    const int32_t walks = (o.propa_do_forward != 0 ? 1 : 0) + (o.propa_do_backward != 0 ? 1 : 0);
    const double threshold = static_cast<double>(o.propafit_thres_sim_ell);
    // Highest scale index first, the coarsest since the factor is 2^k. Coarse candidates enter the
    // table first, and finer ones merge into them.
    for (int32_t k = SX_N_SCALES - 1; k >= 0; --k) {
        if (o.scales[k] == 0 || amplitude[k] == nullptr || direction[k] == nullptr) continue;
        // Buffers are rebuilt for each scale, with every size kept at least 1.
        ScaleBuffers buffers(std::max(walks, 1) * static_cast<int64_t>(std::max(o.propa_max_path_len, 1)),
                             std::max(o.fitell_max_n_points, 1));
        // A scale whose buffers could not all be allocated is skipped.
        if (!buffers.complete()) continue;
        const SeedFitter fitter{o, buffers, k};
        for (const bool pos : {true, false}) {
            if ((pos ? do_positive : do_negative) == 0) continue;
            const sx_point2_i* seeds = pos ? positive[k] : negative[k];
            // At most SX_MAX_SEEDS seeds are used per scale and polarity.
            const int32_t n_seeds = std::min(pos ? n_positive[k] : n_negative[k], static_cast<int32_t>(SX_MAX_SEEDS));
            for (int32_t i = 0; i < n_seeds; ++i) {
                sx_fitted_ellipse r;
                if (!fitter.fit(amplitude[k], direction[k], seeds[i], pos, &r)) continue;
                insert_or_merge(r, table, count, threshold, buffers.refit);
                // Leaves only this polarity's seed loop at this scale.
                if (*count >= SX_MAX_CANDIDATES) break;
            }
        }
    }
}

}  // extern "C"
