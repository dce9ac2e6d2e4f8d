// Linear-barcode profile reader and binarizer.
#include "ombrix/sx_barcode.h"

#include "ombrix/sx_decomp.h"
#include "ombrix/sx_math.h"
#include "ombrix/sx_matrix.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace {

// Same values as the engine's no-memory and bad-argument status codes in the numerics header.
constexpr int32_t kAllocation = 1;
constexpr int32_t kBadArgument = 11;

// n values evenly spread from a to b, both ends included; a alone for n = 1.
void spread(int32_t n, float* out, float a, float b) {
    if (n == 1) {
        out[0] = a;
    } else {
        sx_linspace_f32(n, out, a, b);
    }
}

// Level i of the binarizer: 1/2, then per depth d = 2 to 7 the pairs
// 1/2 + (2j + 1) / 2^d, 1/2 - (2j + 1) / 2^d.
float binarizer_level(int32_t index) {
    // Index 0 gives 1/2. Index 1 leaves i = 0 at depth 2, so the offset is 1/4 and the level is
    // 0.75; index 2 gives 0.25. Index 3 moves on to depth 3 with i = 0, giving 0.625. Every level
    // lies strictly between 0 and 1.
    if (index == 0) return 0.5f;
    int32_t i = index - 1;
    for (int32_t d = 2; d <= 7; ++d) {
        const int32_t pairs = 1 << (d - 2);
        if (i < 2 * pairs) {
            const float offset = static_cast<float>(2 * (i / 2) + 1) / static_cast<float>(1 << d);
            return i % 2 == 0 ? 0.5f + offset : 0.5f - offset;
        }
        i -= 2 * pairs;
    }
    // Only indices above 126 reach this, since the six depths hold 2 + 4 + ... + 64 = 126 levels.
    return std::numeric_limits<float>::quiet_NaN();
}

// Only the float fields are checked here; the caller range-checks the integer counts itself.
bool finite_fields(const sx_barcode_options& o) {
    const float fields[] = {o.line_height,       o.first_position, o.last_position, o.probe_half_length,
                            o.min_angle,         o.max_angle,      o.segment_half_length};
    for (const float f : fields) {
        if (!std::isfinite(f)) return false;
    }
    return true;
}

}  // namespace

extern "C" {

sx_barcode_options sx_barcode_options_make_default(void) {
    return sx_barcode_options{0.5f,       0.33333334f, 0.6666667f, 50,    0.05f, 32,
                              1.0471976f, 2.0943952f,  30,         0.05f, 4096};
}

// A Cauchy-type weight with scale 0.075: a residual of 0 weighs 1, and a residual of 0.075 weighs
// 0.5.
double weight(double r) {
    const double q = r / 0.075;
    return 1.0 / (1.0 + q * q);
}

// Fits ys ≈ slope * xs + intercept by five rounds of reweighted least squares. Each round's
// residuals set the next round's weights. The outputs are written only when every round succeeds.
int32_t sx_robust_line(const float* xs, const float* ys, int32_t n, float* slope, float* intercept) {
    if (xs == nullptr || ys == nullptr || slope == nullptr || intercept == nullptr || n <= 0) return kBadArgument;
    // Keeps the byte count within the int32 size that sx_malloc takes.
    if (n > std::numeric_limits<int32_t>::max() / static_cast<int32_t>(sizeof(double))) return kAllocation;
    auto* w = static_cast<double*>(sx_malloc(n * static_cast<int32_t>(sizeof(double))));
    if (w == nullptr) return kAllocation;
    // Unit weights make the first round ordinary least squares.
    for (int32_t i = 0; i < n; ++i) w[i] = 1.0;
    double p[2] = {0.0, 0.0};
    int32_t status = 0;
    for (int32_t iteration = 0; iteration < 5 && status == 0; ++iteration) {
        // Weighted normal equations (A^T W A) p = A^T W y, A's rows (x_i, 1).
        double N[4] = {0, 0, 0, 0};
        double rhs[2] = {0, 0};
        for (int32_t i = 0; i < n; ++i) {
            const double x = xs[i];
            N[0] += w[i] * x * x;
            N[1] += w[i] * x;
            N[3] += w[i];
            rhs[0] += w[i] * x * ys[i];
            rhs[1] += w[i] * ys[i];
        }
        // N is row-major and symmetric: [Σw x², Σw x; Σw x, Σw].
        N[2] = N[1];
        double u[4], s[2], v[4];
        const sx_matrix_f64 Nm = sx_matrix_wrap_array_f64(N, 2, 2);
        sx_matrix_f64 Um = sx_matrix_wrap_array_f64(u, 2, 2);
        sx_vector_f64 Sv = sx_vector_wrap_array_f64(s, 2);
        sx_matrix_f64 Vm = sx_matrix_wrap_array_f64(v, 2, 2);
        const sx_vector_f64 bv = sx_vector_wrap_array_f64(rhs, 2);
        sx_vector_f64 pv = sx_vector_wrap_array_f64(p, 2);
        // pv wraps p, so the solve overwrites p in place. Any singular value below DBL_EPSILON
        // makes the solve return kDegenerate. That status ends the loop and is returned.
        status = sx_svd(&Nm, &Um, &Sv, &Vm);
        if (status == 0) status = sx_svd_solve_system(&Um, &Sv, &Vm, &bv, &pv);
        for (int32_t i = 0; i < n && status == 0; ++i) w[i] = weight((p[0] * xs[i] + p[1]) - ys[i]);
    }
    sx_free(w);
    if (status != 0) return status;
    *slope = static_cast<float>(p[0]);
    *intercept = static_cast<float>(p[1]);
    return 0;
}

int32_t sx_barcode_unwarp_profile(const sx_image_u8* image, const sx_barcode_options* options, float* profile) {
    if (image == nullptr || image->data == nullptr || image->width <= 0 || image->height <= 0 || options == nullptr ||
        profile == nullptr) {
        return kBadArgument;
    }
    const sx_barcode_options& o = *options;
    // At least two positions are needed for the line fit. At least two points are needed where
    // linspace is used.
    if (!finite_fields(o) || o.n_positions < 2 || o.probe_samples < 2 || o.n_angles < 0 || o.profile_length < 2 ||
        o.segment_half_length < 0.0f) {
        return kBadArgument;
    }
    const auto W = static_cast<float>(image->width);
    const float y0 = o.line_height * static_cast<float>(image->height);
    const float e = o.segment_half_length * W;
    // For example, a segment_half_length of 0.05 on a 640-pixel-wide image gives e = 32 and 65
    // segment samples.
    const double segment_samples = std::trunc(2.0 * e + 1.0);

    // One block for every work array; the sample arrays serve probes and
    // segments alike.
    const int64_t samples = std::max<int64_t>(o.probe_samples, static_cast<int64_t>(segment_samples));
    // The block holds positions and directions (n_positions each), then angles, then offsets, then
    // xs, ys and values (samples each).
    const int64_t floats = 2 * static_cast<int64_t>(o.n_positions) + o.n_angles + o.probe_samples + 3 * samples;
    if (segment_samples > static_cast<double>(std::numeric_limits<int32_t>::max()) ||
        floats > std::numeric_limits<int32_t>::max() / static_cast<int64_t>(sizeof(float))) {
        return kAllocation;
    }
    auto* block = static_cast<float*>(sx_malloc(static_cast<int32_t>(floats * static_cast<int64_t>(sizeof(float)))));
    if (block == nullptr) return kAllocation;
    float* positions = block;
    float* directions = positions + o.n_positions;
    float* angles = directions + o.n_positions;
    float* offsets = angles + o.n_angles;
    float* xs = offsets + o.probe_samples;
    float* ys = xs + samples;
    float* values = ys + samples;

    spread(o.n_positions, positions, o.first_position * W, o.last_position * W);
    if (o.n_angles > 0) spread(o.n_angles, angles, o.min_angle, o.max_angle);
    spread(o.probe_samples, offsets, -o.probe_half_length * W, o.probe_half_length * W);

    // The bar direction at each position: the probe angle of least variance.
    for (int32_t i = 0; i < o.n_positions; ++i) {
        // This value stays when no angles are probed or no variance compares below infinity.
        float best = 1.5707964f;
        float best_variance = std::numeric_limits<float>::infinity();
        for (int32_t a = 0; a < o.n_angles; ++a) {
            const float c = sx_cos_f32(angles[a]);
            const float s = sx_sin_f32(angles[a]);
            for (int32_t k = 0; k < o.probe_samples; ++k) {
                xs[k] = positions[i] + c * offsets[k];
                ys[k] = y0 + s * offsets[k];
            }
            sx_img_interp_bilin_u8(image, xs, ys, o.probe_samples, values, 0.0f);
            const float variance = sx_variance(values, o.probe_samples);
            if (variance < best_variance) {
                best_variance = variance;
                best = angles[a];
            }
        }
        directions[i] = best;
    }

    float h = 0.0f;
    float g = 0.0f;
    // Models the bar direction as a linear function of x: direction(x) = h x + g.
    const int32_t status = sx_robust_line(positions, directions, o.n_positions, &h, &g);
    if (status != 0) {
        sx_free(block);
        return status;
    }

    // The scan line through (W / 2, y0), perpendicular to the direction there.
    const float a = g + h * W / 2.0f;
    const float cot = sx_cos_f32(a) / sx_sin_f32(a);
    const auto n = static_cast<int32_t>(segment_samples);
    const float last = W - 1.0f;
    for (int32_t k = 0; k < o.profile_length; ++k) {
        // v runs evenly from 0 to W - 1; profile_length of at least 2 keeps the divisor nonzero.
        const float v = last * static_cast<float>(k) / static_cast<float>(o.profile_length - 1);
        const float y = y0 + cot * W / 2.0f - cot * v;
        const float b = g + h * v;
        const float ex = e * sx_cos_f32(b);
        const float ey = e * sx_sin_f32(b);
        // Each profile value averages n samples along the local bar direction b, centred on the
        // scan line.
        spread(n, xs, v - ex, v + ex);
        spread(n, ys, y - ey, y + ey);
        sx_img_interp_bilin_u8(image, xs, ys, n, values, 1.0f);
        profile[k] = sx_average(values, n);
    }
    sx_free(block);
    return 0;
}

// 127 = 1 + 2 × (1 + 2 + 4 + 8 + 16 + 32), the number of levels binarizer_level defines.
int32_t sx_barcode_get_binarizer_n_levels(void) { return 127; }

float sx_barcode_binarize(const float* profile, const sx_barcode_options* options, int32_t level_index, uint8_t* out) {
    constexpr float kNone = std::numeric_limits<float>::quiet_NaN();
    if (profile == nullptr || options == nullptr || out == nullptr || level_index < 0 ||
        level_index >= sx_barcode_get_binarizer_n_levels()) {
        return kNone;
    }
    // Both profile and out must hold profile_length elements.
    const int32_t n = options->profile_length;
    if (n <= 0) return kNone;
    const float lo = sx_min_sample(profile, n);
    const float hi = sx_max_sample(profile, n);
    // A flat profile gives threshold = lo, and the >= test then sets every output to 255.
    const float threshold = lo + binarizer_level(level_index) * (hi - lo);
    for (int32_t k = 0; k < n; ++k) out[k] = profile[k] >= threshold ? 255 : 0;
    // The threshold used is returned, or NaN on rejected input.
    return threshold;
}

}  // extern "C"
