// Debug overlays: each paints what one stage saw into the 32-bit pixel buffer
// of the session's debug configuration. The driver calls them only when the
// configuration enables them; each checks the buffer and the overlay frame
// itself, so a bad configuration draws nothing rather than writing astray.
#include "../sx_stages.h"

#include "ombrix/sx_debug.h"
#include "ombrix/sx_ellipse.h"
#include "ombrix/sx_homography.h"
#include "ombrix/sx_image.h"
#include "ombrix/sx_math.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstring>

namespace {

constexpr uint32_t rgb(uint32_t r, uint32_t g, uint32_t b) { return 0xFF000000u | (b << 16) | (g << 8) | r; }

constexpr uint32_t kRed = rgb(255, 0, 0);
constexpr uint32_t kGreen = rgb(0, 255, 0);
constexpr uint32_t kBlue = rgb(0, 0, 255);
constexpr uint32_t kOrange = rgb(255, 128, 0);
constexpr uint32_t kCyan = rgb(0, 255, 255);
constexpr uint32_t kMagenta = rgb(255, 0, 255);
constexpr uint32_t kBlack = rgb(0, 0, 0);
// Painted where an overlay has nothing to show: a level or scale the session
// does not build, or gradient images asked for in output-buffer coordinates.
constexpr uint32_t kFill = rgb(32, 32, 96);

constexpr uint32_t grey(uint8_t v) { return 0xFF000000u | static_cast<uint32_t>(v) * 0x010101u; }

// Amplitudes from black through red and yellow to white.
constexpr std::array<uint32_t, 256> make_amplitude_palette() {
    std::array<uint32_t, 256> p{};
    for (uint32_t v = 0; v < 256; ++v) {
        const uint32_t r = std::min(255u, 3 * v);
        const uint32_t g = v * 3 > 255 ? std::min(255u, 3 * v - 255) : 0;
        const uint32_t b = v * 3 > 510 ? std::min(255u, 3 * v - 510) : 0;
        p[v] = rgb(r, g, b);
    }
    return p;
}
constexpr std::array<uint32_t, 256> kAmplitudePalette = make_amplitude_palette();

// One hue per direction code, going round the colour wheel with the code.
constexpr uint32_t kDirectionPalette[8] = {rgb(255, 0, 0),   rgb(255, 160, 0), rgb(220, 255, 0), rgb(0, 255, 64),
                                           rgb(0, 224, 255), rgb(0, 64, 255),  rgb(160, 0, 255), rgb(255, 0, 160)};

// The demonstration card sets: 52 codes each. This system ships none, so no
// code is ever found in them.
constexpr char kDemoCards[2][52][10] = {};

// The overlay buffer and the map from crop coordinates into it.
struct Canvas {
    uint32_t* pixels = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    double scale = 1.0;
    double ox = 0.0;
    double oy = 0.0;

    bool valid() const { return pixels != nullptr && width > 0 && height > 0; }

    void set(int32_t x, int32_t y, uint32_t colour) const {
        if (x >= 0 && x < width && y >= 0 && y < height) pixels[static_cast<ptrdiff_t>(y) * width + x] = colour;
    }

    void fill(uint32_t colour) const { std::fill(pixels, pixels + static_cast<ptrdiff_t>(width) * height, colour); }

    // Continuous overlay coordinates of a crop point, before truncation.
    double u(double x) const { return x * scale + ox + 0.5; }
    double v(double y) const { return y * scale + oy + 0.5; }

    // The overlay pixel of a crop point (its coordinates truncated); false for
    // far, infinite and NaN points, which are skipped before any conversion.
    bool at(double x, double y, int32_t* px, int32_t* py) const {
        const double cu = u(x);
        const double cv = v(y);
        constexpr double kFar = 1e9;
        if (!(cu > -kFar && cu < kFar && cv > -kFar && cv < kFar)) return false;
        *px = static_cast<int32_t>(cu);
        *py = static_cast<int32_t>(cv);
        return true;
    }

    // A crop point as one pixel, or as a square of 2 half_size + 1 pixels.
    void point(double x, double y, uint32_t colour, int32_t half_size = 0) const {
        int32_t px, py;
        if (!at(x, y, &px, &py)) return;
        for (int32_t dy = -half_size; dy <= half_size; ++dy) {
            for (int32_t dx = -half_size; dx <= half_size; ++dx) set(px + dx, py + dy, colour);
        }
    }

    // A crop point as a cross of five pixels.
    void cross(double x, double y, uint32_t colour) const {
        int32_t px, py;
        if (!at(x, y, &px, &py)) return;
        set(px, py, colour);
        set(px - 1, py, colour);
        set(px + 1, py, colour);
        set(px, py - 1, colour);
        set(px, py + 1, colour);
    }

    // A crop segment, clipped to the overlay (one pixel of margin) and drawn
    // with the Bresenham iterator.
    void segment(double x0, double y0, double x1, double y1, uint32_t colour) const {
        double a[2] = {u(x0), v(y0)};
        double b[2] = {u(x1), v(y1)};
        if (!clip(a, b)) return;
        sx_bham_itor it;
        sx_bham_itor_init(&it, sx_segment2_make_from_coords_i(static_cast<int32_t>(a[0]), static_cast<int32_t>(a[1]),
                                                              static_cast<int32_t>(b[0]), static_cast<int32_t>(b[1])));
        while (sx_bham_itor_has_next(&it) != 0) {
            sx_point2_i p;
            sx_bham_itor_next_point(&it, &p);
            set(p.x, p.y, colour);
        }
    }

private:
    // Liang-Barsky clipping to [-1, width] x [-1, height]; false when nothing
    // of the segment is left (or an end is not finite).
    bool clip(double* a, double* b) const {
        if (!std::isfinite(a[0]) || !std::isfinite(a[1]) || !std::isfinite(b[0]) || !std::isfinite(b[1])) return false;
        const double d[2] = {b[0] - a[0], b[1] - a[1]};
        const double lo[2] = {-1.0, -1.0};
        const double hi[2] = {static_cast<double>(width), static_cast<double>(height)};
        double t0 = 0.0, t1 = 1.0;
        for (int32_t k = 0; k < 2; ++k) {
            if (d[k] == 0.0) {
                if (a[k] < lo[k] || a[k] > hi[k]) return false;
                continue;
            }
            double ta = (lo[k] - a[k]) / d[k];
            double tb = (hi[k] - a[k]) / d[k];
            if (ta > tb) std::swap(ta, tb);
            t0 = std::max(t0, ta);
            t1 = std::min(t1, tb);
        }
        if (t0 > t1) return false;
        const double start[2] = {a[0] + t0 * d[0], a[1] + t0 * d[1]};
        const double end[2] = {a[0] + t1 * d[0], a[1] + t1 * d[1]};
        std::copy(start, start + 2, a);
        std::copy(end, end + 2, b);
        return true;
    }
};

// The overlay of the session's debug configuration: output-buffer coordinates
// (frame 0) or pyramid scale s (frame 1, s from 0 to 4). Invalid when the
// buffer is missing or the frame or scale is not one of those.
Canvas canvas_of(const sx_session* s) {
    const sx_debug_config& d = *s->debug;
    Canvas c;
    if (d.pixels == nullptr) return c;
    if (d.frame == 0) {
        const int32_t k = s->downsample;
        c.width = s->output_roi.width >> k;
        c.height = s->output_roi.height >> k;
        c.scale = k != 0 ? 0.5 : 1.0;
        const double p = k != 0 ? 2.0 : 1.0;
        c.ox = c.scale * (4.0 * (s->crop.x - s->output_roi.x) - p + 2.0) / 4.0;
        c.oy = c.scale * (4.0 * (s->crop.y - s->output_roi.y) - p + 2.0) / 4.0;
    } else if (d.frame == 1 && d.scale >= 0 && d.scale < SX_N_SCALES) {
        c.width = s->crop.width >> d.scale;
        c.height = s->crop.height >> d.scale;
        c.scale = 1.0 / static_cast<double>(1 << d.scale);
    } else {
        return c;
    }
    c.pixels = d.pixels;
    return c;
}

// Every pixel of an 8-bit image through a colour map.
template <class Map>
void paint_image(const Canvas& c, const sx_image_u8* image, Map map) {
    const int32_t w = std::min(c.width, image->width);
    const int32_t h = std::min(c.height, image->height);
    for (int32_t y = 0; y < h; ++y) {
        const uint8_t* row = image->data + static_cast<ptrdiff_t>(y) * image->step;
        for (int32_t x = 0; x < w; ++x) c.set(x, y, map(row[x]));
    }
}

// An image of scale s of the session, or null when the session does not build
// it.
const sx_image_u8* scale_image(const sx_session* s, sx_image_u8* const images[SX_N_SCALES]) {
    const int32_t k = s->debug->scale;
    return k >= 0 && k < SX_N_SCALES ? images[k] : nullptr;
}

// The gradient overlays: the scale's image through a map in frame 1, the fill
// colour where there is nothing to show. The gradient never writes the
// image's outermost rows and columns; they are shown as `none`, no edge.
template <class Map>
void paint_gradient(const sx_session* s, sx_image_u8* const images[SX_N_SCALES], uint8_t none, Map map) {
    const Canvas c = canvas_of(s);
    if (!c.valid()) return;
    const sx_image_u8* image = s->debug->frame == 1 ? scale_image(s, images) : nullptr;
    if (image == nullptr) {
        c.fill(kFill);
        return;
    }
    const int32_t w = std::min(c.width, image->width);
    const int32_t h = std::min(c.height, image->height);
    for (int32_t y = 0; y < h; ++y) {
        const uint8_t* row = image->data + static_cast<ptrdiff_t>(y) * image->step;
        const bool edge_row = y == 0 || y == image->height - 1;
        for (int32_t x = 0; x < w; ++x) {
            const bool border = edge_row || x == 0 || x == image->width - 1;
            c.set(x, y, map(border ? none : row[x]));
        }
    }
}

void draw_ellipse(const Canvas& c, const sx_ell_params_f64& e, int32_t n, uint32_t colour) {
    constexpr int32_t kMax = 512;
    n = std::min(n, kMax);
    float t[kMax], x[kMax], y[kMax];
    sx_linspace_excl_end_f32(n, t, 0.0f, 6.2831855f);
    sx_ell_eval_f32(&e, t, n, x, y);
    for (int32_t i = 0; i < n; ++i) c.point(x[i], y[i], colour);
}

// The tag circle of radius r through a homography (tag to crop coordinates).
void draw_circle(const Canvas& c, const double* H, double r, int32_t n, uint32_t colour, int32_t half_size = 0) {
    constexpr int32_t kMax = 512;
    n = std::min(n, kMax);
    double tx[kMax], ty[kMax], x[kMax], y[kMax];
    for (int32_t i = 0; i < n; ++i) {
        const double t = 6.283185307179586 * i / n;
        tx[i] = r * std::cos(t);
        ty[i] = r * std::sin(t);
    }
    double h[9];
    std::memcpy(h, H, sizeof h);
    const sx_matrix_f64 Hm = sx_matrix_wrap_array_f64(h, 3, 3);
    sx_apply_homog_f64(&Hm, tx, ty, n, x, y);
    for (int32_t i = 0; i < n; ++i) c.point(x[i], y[i], colour, half_size);
}

// Each candidate at or past a state.
template <class Draw>
void for_candidates(const sx_session* s, int32_t min_state, Draw draw) {
    const sx_results* r = s->results;
    const int32_t n = std::clamp(r->count, 0, static_cast<int32_t>(SX_MAX_CANDIDATES));
    for (int32_t i = 0; i < n; ++i) {
        if (r->candidates[i].state >= min_state) draw(r->candidates[i]);
    }
}

// The colour of a tag on the demonstration cards: green when its code is in
// the selected table with the entry's flag set, red with the flag clear,
// magenta when it is not in the table.
uint32_t demo_card_colour(const sx_debug_config& d, const char* code) {
    const auto& table = kDemoCards[d.code_table == 2 ? 1 : 0];
    for (int32_t i = 0; i < 52; ++i) {
        if (table[i][0] != '\0' && std::strncmp(table[i], code, 9) == 0) {
            return d.demo_card_flags[i] != 0 ? kGreen : kRed;
        }
    }
    return kMagenta;
}

// Projects a tag-frame point through K [R, t]; false behind the camera.
bool project(const sx_candidate& c, const double X[3], double* x, double* y) {
    double p[3];
    for (int32_t i = 0; i < 3; ++i) p[i] = c.R[3 * i] * X[0] + c.R[3 * i + 1] * X[1] + c.R[3 * i + 2] * X[2] + c.t[i];
    double q[3];
    for (int32_t i = 0; i < 3; ++i) q[i] = c.K[3 * i] * p[0] + c.K[3 * i + 1] * p[1] + c.K[3 * i + 2] * p[2];
    if (!(q[2] > 0.0)) return false;
    *x = q[0] / q[2];
    *y = q[1] / q[2];
    return true;
}

void draw_3d_segment(const Canvas& c, const sx_candidate& cand, const double* A, const double* B, uint32_t colour) {
    double x0, y0, x1, y1;
    if (project(cand, A, &x0, &y0) && project(cand, B, &x1, &y1)) c.segment(x0, y0, x1, y1, colour);
}

}  // namespace

extern "C" {

void sx_debug_gray_on_display(const sx_session* s, const uint8_t* output, int32_t output_stride) {
    const Canvas c = canvas_of(s);
    if (!c.valid() || s->debug->frame != 0 || output == nullptr) return;
    for (int32_t y = 0; y < c.height; ++y) {
        const uint8_t* row = output + static_cast<ptrdiff_t>(y) * output_stride;
        for (int32_t x = 0; x < c.width; ++x) c.set(x, y, grey(row[x]));
    }
}

void sx_debug_gray_on_processing(const sx_session* s) {
    const Canvas c = canvas_of(s);
    if (!c.valid() || s->debug->frame != 1) return;
    const sx_image_u8* level = s->debug->scale <= s->buffers->last_scale ? scale_image(s, s->buffers->pyramid) : nullptr;
    if (level == nullptr) {
        c.fill(kFill);
        return;
    }
    paint_image(c, level, grey);
}

void sx_debug_ampl(const sx_session* s) {
    paint_gradient(s, s->buffers->amplitude, 0, [](uint8_t v) { return kAmplitudePalette[v]; });
}

void sx_debug_orient(const sx_session* s) {
    paint_gradient(s, s->buffers->direction, 255, [](uint8_t v) { return v < 8 ? kDirectionPalette[v] : kBlack; });
}

void sx_debug_seeds(const sx_session* s) {
    const Canvas c = canvas_of(s);
    if (!c.valid()) return;
    const sx_options& o = *s->options;
    const sx_buffers& b = *s->buffers;
    auto draw_seeds = [&](const sx_point2_i* seeds, int32_t count, int32_t k, uint32_t colour) {
        if (seeds == nullptr) return;
        const double f = static_cast<double>(1 << k);
        // Pixel (x, y) of scale k is centred on level-0 point f x + f / 2 - 0.5.
        const double shift = f / 2.0 - 0.5;
        for (int32_t i = 0; i < std::clamp(count, 0, static_cast<int32_t>(SX_MAX_SEEDS)); ++i) {
            c.cross(f * seeds[i].x + shift, f * seeds[i].y + shift, colour);
        }
    };
    for (int32_t k = 0; k < SX_N_SCALES; ++k) {
        if (o.scales[k] == 0) continue;
        if (o.seeds_do_positive != 0) draw_seeds(b.seeds_positive[k], b.n_seeds_positive[k], k, kMagenta);
        if (o.seeds_do_negative != 0) draw_seeds(b.seeds_negative[k], b.n_seeds_negative[k], k, kGreen);
    }
}

void sx_debug_ellipses(const sx_session* s, const sx_fitted_ellipse* table, int32_t count) {
    const Canvas c = canvas_of(s);
    if (!c.valid() || table == nullptr) return;
    for (int32_t i = 0; i < count; ++i) draw_ellipse(c, table[i].params, 128, kRed);
}

void sx_debug_inner_ellipses(const sx_session* s) {
    const Canvas c = canvas_of(s);
    if (!c.valid()) return;
    for_candidates(s, SX_STATE_INNER_ELLIPSE, [&](const sx_candidate& k) { draw_ellipse(c, k.inner, 128, kOrange); });
}

void sx_debug_ambig_homogs(const sx_session* s) {
    const Canvas c = canvas_of(s);
    if (!c.valid()) return;
    for_candidates(s, SX_STATE_AMBIG_HOMOG, [&](const sx_candidate& k) {
        draw_circle(c, k.ambig_homog, 1.0, 256, kBlue);
        draw_circle(c, k.ambig_homog, 0.75, 256, kBlue);
    });
}

void sx_debug_full_homogs(const sx_session* s) {
    const Canvas c = canvas_of(s);
    if (!c.valid()) return;
    for_candidates(s, SX_STATE_FULL_HOMOG, [&](const sx_candidate& k) {
        draw_circle(c, k.full_homog, 1.0, 512, kCyan);
        draw_circle(c, k.full_homog, 0.75, 512, kCyan);
        double h[9];
        std::memcpy(h, k.full_homog, sizeof h);
        const sx_matrix_f64 Hm = sx_matrix_wrap_array_f64(h, 3, 3);
        const double tx[2] = {0.0, 0.0};
        const double ty[2] = {2.0, -2.0};
        double x[2], y[2];
        sx_apply_homog_f64(&Hm, tx, ty, 2, x, y);
        c.segment(x[0], y[0], x[1], y[1], kCyan);
    });
}

void sx_debug_demod_decode(const sx_session* s) {
    const Canvas c = canvas_of(s);
    if (!c.valid()) return;
    for_candidates(s, SX_STATE_DECODED, [&](const sx_candidate& k) { draw_circle(c, k.full_homog, 1.0, 256, kGreen); });
}

void sx_debug_demo_cards(const sx_session* s) {
    const Canvas c = canvas_of(s);
    if (!c.valid()) return;
    for_candidates(s, SX_STATE_DECODED, [&](const sx_candidate& k) {
        draw_circle(c, k.full_homog, 1.0, 256, demo_card_colour(*s->debug, k.code), 1);
    });
}

void sx_debug_pose(const sx_session* s) {
    const Canvas c = canvas_of(s);
    if (!c.valid()) return;
    constexpr double kDepth = -1.414;
    static constexpr double kCorners[8][3] = {{1, 0, 0},      {0, 1, 0},      {-1, 0, 0},      {0, -1, 0},
                                              {1, 0, kDepth}, {0, 1, kDepth}, {-1, 0, kDepth}, {0, -1, kDepth}};
    static constexpr double kOrigin[3] = {0, 0, 0};
    static constexpr double kAxes[3][3] = {{2, 0, 0}, {0, 2, 0}, {0, 0, -2}};
    static constexpr uint32_t kAxisColours[3] = {kRed, kGreen, kBlue};
    static constexpr uint32_t kMarkColours[3] = {kGreen, kRed, kBlue};
    for_candidates(s, SX_STATE_POSE, [&](const sx_candidate& k) {
        const uint32_t colour =
            k.tracking_mark >= 0 && k.tracking_mark < 3 ? kMarkColours[k.tracking_mark] : kMarkColours[0];
        for (int32_t i = 0; i < 4; ++i) {
            const int32_t j = (i + 1) % 4;
            draw_3d_segment(c, k, kCorners[i], kCorners[j], colour);
            draw_3d_segment(c, k, kCorners[4 + i], kCorners[4 + j], colour);
            draw_3d_segment(c, k, kCorners[i], kCorners[4 + i], colour);
        }
        for (int32_t a = 0; a < 3; ++a) draw_3d_segment(c, k, kOrigin, kAxes[a], kAxisColours[a]);
    });
}

void sx_debug_quorb(const sx_session* s, const double homography[9]) {
    const Canvas c = canvas_of(s);
    if (!c.valid() || homography == nullptr) return;
    draw_circle(c, homography, 1.0, 256, kOrange);
}

}  // extern "C"
