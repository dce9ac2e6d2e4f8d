// Image pyramid by 2 x 2 means, and the Sobel gradient of a level as an
// amplitude image and a direction-code image.
#include "../sx_stages.h"
#include "sx_sobel.h"

namespace {

void div2(const uint8_t* src, int32_t width, int32_t height, int32_t src_step, uint8_t* dst, int32_t dst_step) {
    const int32_t rows = height / 2;
    const int32_t cols = width / 2;
    for (int32_t i = 0; i < rows; ++i) {
        const uint8_t* s0 = src + static_cast<int64_t>(2 * i) * src_step;
        const uint8_t* s1 = s0 + src_step;
        uint8_t* d = dst + static_cast<int64_t>(i) * dst_step;
        for (int32_t j = 0; j < cols; ++j) {
            d[j] = static_cast<uint8_t>((s0[2 * j] + s0[2 * j + 1] + s1[2 * j] + s1[2 * j + 1]) >> 2);
        }
    }
}

}  // namespace

extern "C" {

void sx_div2_aligned(const uint8_t* src, int32_t width, int32_t height, int32_t src_step, uint8_t* dst,
                     int32_t dst_step) {
    div2(src, width, height, src_step & ~15, dst, dst_step & ~15);
}

void sx_div2_unaligned(const uint8_t* src, int32_t width, int32_t height, int32_t src_step, uint8_t* dst,
                       int32_t dst_step) {
    div2(src, width, height, src_step, dst, dst_step);
}

void sx_gradient(const sx_image_u8* level, sx_image_u8* amplitude, sx_image_u8* direction, int32_t threshold,
                 int32_t /*n_threads*/) {
    const int32_t width = level->width;
    const int32_t height = level->height;
    const int32_t step = level->step & ~15;
    const int32_t a_step = amplitude->step & ~15;
    const int32_t d_step = direction->step & ~15;
    // Amplitudes lie in 0 to 255, so the threshold clamped to -1 to 255 keeps
    // every comparison and fits the 16-bit arithmetic.
    const auto limit = static_cast<int16_t>(threshold < -1 ? -1 : threshold > 255 ? 255 : threshold);
    for (int32_t y = 1; y < height - 1; ++y) {
        const uint8_t* up = level->data + static_cast<int64_t>(y - 1) * step;
        const uint8_t* mid = up + step;
        const uint8_t* down = mid + step;
        uint8_t* amp = amplitude->data + static_cast<int64_t>(y) * a_step;
        uint8_t* dir = direction->data + static_cast<int64_t>(y) * d_step;
        // The same sums as sobel_at, written without branches so that the
        // compiler processes many pixels at once.
        for (int32_t x = 1; x < width - 1; ++x) {
            const auto gx = static_cast<int16_t>((up[x + 1] + 2 * mid[x + 1] + down[x + 1]) -
                                                 (up[x - 1] + 2 * mid[x - 1] + down[x - 1]));
            const auto gy = static_cast<int16_t>((down[x - 1] + 2 * down[x] + down[x + 1]) -
                                                 (up[x - 1] + 2 * up[x] + up[x + 1]));
            const auto ax = static_cast<int16_t>(gx < 0 ? -gx : gx);
            const auto ay = static_cast<int16_t>(gy < 0 ? -gy : gy);
            const auto a = static_cast<int16_t>((ax + ay) >> 3);
            const bool strong = a > limit;
            amp[x] = static_cast<uint8_t>(strong ? a : 0);
            dir[x] = strong ? sx_stages::direction_code_flat(gx, gy) : sx_stages::kNoEdge;
        }
    }
}

}  // extern "C"
