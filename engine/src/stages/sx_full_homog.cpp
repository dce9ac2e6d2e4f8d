// Full homography: fixes the rotation that the homography up to rotation
// leaves open by finding the tag's orientation mark on a ring of samples.
// Ring tags (type 0) carry one light feature in the dark band, honeycomb tags
// (type 1) three dark marks matched against a template.
#include "../sx_stages.h"

#include "ombrix/sx_homography.h"
#include "ombrix/sx_math.h"

#include <array>
#include <cmath>
#include <cstring>

namespace {

constexpr int32_t kRingSamples = 256;
constexpr int32_t kTemplateSamples = 720;
constexpr float kPi = 3.1415927f;

// H := H R(w), R(w) the rotation by w about the tag centre.
void rotate_about_centre(const sx_matrix_f64* H, double c, double s, sx_matrix_f64* full) {
    double h[9];
    for (int32_t i = 0; i < 3; ++i)
        for (int32_t j = 0; j < 3; ++j) h[i * 3 + j] = H->data[i * H->stride + j];
    for (int32_t i = 0; i < 3; ++i) {
        const double a = h[i * 3 + 0];
        const double b = h[i * 3 + 1];
        full->data[i * full->stride + 0] = a * c + b * s;
        full->data[i * full->stride + 1] = -a * s + b * c;
        full->data[i * full->stride + 2] = h[i * 3 + 2];
    }
}

void copy3x3(const sx_matrix_f64* H, sx_matrix_f64* out) {
    for (int32_t i = 0; i < 3; ++i)
        for (int32_t j = 0; j < 3; ++j) out->data[i * out->stride + j] = H->data[i * H->stride + j];
}

// Samples level 0 bilinearly at tag points mapped through H (single precision).
template <size_t N>
void sample_ring(const sx_image_u8* level0, const sx_matrix_f64* H, const std::array<float, N>& tx,
                 const std::array<float, N>& ty, float* values) {
    std::array<float, N> px, py;
    sx_apply_homog_f32(H, tx.data(), ty.data(), static_cast<int32_t>(N), px.data(), py.data());
    sx_img_interp_bilin_u8(level0, px.data(), py.data(), static_cast<int32_t>(N), values, 0.0f);
}

struct Ring0 {
    std::array<float, kRingSamples> x{}, y{};
    std::array<float, 13> kernel{};
    Ring0() {
        // Point i is (0, -0.875) turned by 2 pi i / 256.
        for (int32_t i = 0; i < kRingSamples; ++i) {
            const float w = 2.0f * kPi * static_cast<float>(i) / static_cast<float>(kRingSamples);
            x[i] = 0.875f * sx_sin_f32(w);
            y[i] = -0.875f * sx_cos_f32(w);
        }
        // Gaussian of variance 2.
        for (int32_t j = -6; j <= 6; ++j)
            kernel[j + 6] = static_cast<float>(std::exp(-j * j / 4.0) / (2.0 * std::sqrt(3.141592653589793)));
    }
};

struct Ring1 {
    std::array<float, kTemplateSamples> x{}, y{};
    std::array<float, 2 * kTemplateSamples> pattern{};  // the template twice, so shifts need no modulo
    Ring1() {
        for (int32_t k = 0; k < kTemplateSamples; ++k) {
            const float w = static_cast<float>(k) * 0.5f * kPi / 180.0f;
            x[k] = 0.62f * sx_cos_f32(w);
            y[k] = 0.62f * sx_sin_f32(w);
        }
        // Ones with three runs of 21 zeros: the dark marks at 30, 90 and 270 degrees.
        for (int32_t k = 0; k < 2 * kTemplateSamples; ++k) {
            const int32_t i = k % kTemplateSamples;
            const bool mark = (i >= 50 && i <= 70) || (i >= 170 && i <= 190) || (i >= 530 && i <= 550);
            pattern[k] = mark ? 0.0f : 1.0f;
        }
    }
};

const Ring0& ring0() {
    static const Ring0 r;
    return r;
}

const Ring1& ring1() {
    static const Ring1 r;
    return r;
}

}  // namespace

extern "C" {

int32_t vx_reference_index_v1(const float d[256]) {
    float lo = d[0], hi = d[0];
    for (int32_t i = 1; i < kRingSamples; ++i) {
        lo = d[i] < lo ? d[i] : lo;
        hi = d[i] > hi ? d[i] : hi;
    }
    if (hi - lo < 1e-8f) return -1;
    std::array<float, kRingSamples> n;
    for (int32_t i = 0; i < kRingSamples; ++i) n[i] = (d[i] - lo) / (hi - lo);

    // The two strongest local maxima; later equal values win. A flat top
    // counts once, at its first index: an edge midway between two samples
    // gives two equal strengths side by side, and they are one edge.
    float best = -1000000.0f, second = -1000000.0f;
    int32_t i_best = -1, i_second = -1;
    for (int32_t i = 0; i < kRingSamples; ++i) {
        const float prev = n[(i + kRingSamples - 1) % kRingSamples];
        const float next = n[(i + 1) % kRingSamples];
        if (n[i] <= prev || n[i] < next) continue;
        if (n[i] >= best) {
            second = best;
            i_second = i_best;
            best = n[i];
            i_best = i;
        } else if (n[i] >= second) {
            second = n[i];
            i_second = i;
        }
    }
    if (i_best < 0 || i_second < 0 || i_best == i_second) return -1;

    // The shorter arc between the peaks, possibly wrapping past 255.
    const int32_t h = i_best < i_second ? i_best : i_second;
    const int32_t l = i_best < i_second ? i_second : i_best;
    const int32_t from = l - h < h + kRingSamples - l ? h : l;
    const int32_t to = l - h < h + kRingSamples - l ? l : h + kRingSamples;
    int32_t a = from % kRingSamples;
    for (int32_t i = from; i <= to; ++i) {
        const int32_t k = i % kRingSamples;
        if (n[k] < n[a]) a = k;
    }
    return a;
}

int32_t vx_search_reference_point_v1(const sx_image_u8* level0, const sx_matrix_f64* H, sx_matrix_f64* full) {
    const Ring0& ring = ring0();
    std::array<float, kRingSamples> v, s, d;
    sample_ring(level0, H, ring.x, ring.y, v.data());
    for (int32_t i = 0; i < kRingSamples; ++i) {
        float sum = 0.0f;
        for (int32_t j = -6; j <= 6; ++j) sum += ring.kernel[j + 6] * v[(i + j + kRingSamples) % kRingSamples];
        s[i] = sum;
    }
    for (int32_t i = 0; i < kRingSamples; ++i)
        d[i] = sx_abs_f32(s[(i + 1) % kRingSamples] - s[(i + kRingSamples - 1) % kRingSamples]);
    const int32_t a = vx_reference_index_v1(d.data());
    if (a < 0) {
        copy3x3(H, full);
        return -1;
    }
    const double w = 2.0 * 3.141592653589793 * a / kRingSamples;
    rotate_about_centre(H, sx_cos_f64(w), sx_sin_f64(w), full);
    return a;
}

int32_t vx_template_shift_v3(const float profile[720], float* best_score) {
    float lo = profile[0], hi = profile[0];
    for (int32_t k = 1; k < kTemplateSamples; ++k) {
        lo = profile[k] < lo ? profile[k] : lo;
        hi = profile[k] > hi ? profile[k] : hi;
    }
    if (hi - lo <= 1.1920929e-7f) return -1;
    std::array<float, kTemplateSamples> v;
    for (int32_t k = 0; k < kTemplateSamples; ++k) v[k] = (profile[k] - lo) / (hi - lo);

    // A shift stops being summed once its partial sum reaches the best sum:
    // the terms are not negative, so it could not score strictly lower.
    const float* pattern = ring1().pattern.data();
    int32_t best = 0;
    float best_sum = 3.4028235e38f;
    float best_mean = 3.4028235e38f;
    for (int32_t j = 0; j < kTemplateSamples; ++j) {
        const float* t = pattern + j;
        float sum = 0.0f;
        int32_t k = 0;
        for (; k < kTemplateSamples && sum < best_sum; ++k) sum += sx_abs_f32(v[k] - t[k]);
        if (k < kTemplateSamples) continue;
        const float mean = sum / static_cast<float>(kTemplateSamples);
        if (mean < best_mean) {
            best_mean = mean;
            best_sum = sum;
            best = j;
        }
    }
    *best_score = best_mean;
    return best;
}

int32_t vx_search_template_v3(const sx_image_u8* level0, const sx_matrix_f64* H, int32_t polarity, float max_score,
                              sx_matrix_f64* full, float* best_score) {
    const Ring1& ring = ring1();
    std::array<float, kTemplateSamples> v;
    sample_ring(level0, H, ring.x, ring.y, v.data());
    // On a light-on-dark print (found from negative-gradient seeds) the marks
    // are light: match the inverted profile, as demodulation inverts the bits.
    if (polarity == 0)
        for (float& value : v) value = 1.0f - value;
    float score = 0.0f;
    const int32_t j = vx_template_shift_v3(v.data(), &score);
    if (best_score != nullptr) *best_score = score;
    if (j < 0 || score > max_score) return j;
    // R(-j / 2 degrees), as the turn by j 2 pi / 720 + pi / 2 with sine and cosine exchanged.
    const float w = static_cast<float>(j) * 2.0f * kPi / static_cast<float>(kTemplateSamples) + kPi / 2.0f;
    rotate_about_centre(H, sx_sin_f32(w), sx_cos_f32(w), full);
    return j;
}

void sx_full_homogs(const sx_image_u8* level0, sx_candidate* candidates, int32_t count) {
    for (int32_t i = 0; i < count; ++i) {
        sx_candidate& c = candidates[i];
        if (c.state != SX_STATE_AMBIG_HOMOG) continue;
        c.ambig_homog_m = sx_matrix_wrap_array_f64(c.ambig_homog, 3, 3);
        c.full_homog_m = sx_matrix_wrap_array_f64(c.full_homog, 3, 3);
        vx_search_reference_point_v1(level0, &c.ambig_homog_m, &c.full_homog_m);
        c.state = SX_STATE_FULL_HOMOG;
    }
}

void sx_full_homogs_v3(const sx_image_u8* level0, sx_candidate* candidates, int32_t count, float max_score) {
    for (int32_t i = 0; i < count; ++i) {
        sx_candidate& c = candidates[i];
        if (c.state != SX_STATE_AMBIG_HOMOG) continue;
        c.ambig_homog_m = sx_matrix_wrap_array_f64(c.ambig_homog, 3, 3);
        c.full_homog_m = sx_matrix_wrap_array_f64(c.full_homog, 3, 3);
        float score = 0.0f;
        const int32_t j =
            vx_search_template_v3(level0, &c.ambig_homog_m, c.polarity, max_score, &c.full_homog_m, &score);
        if (j >= 0 && score <= max_score) c.state = SX_STATE_FULL_HOMOG;
    }
}

}  // extern "C"
