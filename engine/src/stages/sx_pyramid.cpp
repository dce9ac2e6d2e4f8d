// Image pyramid by 2 x 2 means, and the Sobel gradient of a level as an
// amplitude image and a direction-code image.
#include "../sx_stages.h"
#include "sx_sobel.h"

namespace {

// Each output pixel is the truncated mean of a 2 by 2 block. Example: 10, 11, 12, 13 sum to 46,
// and 46 >> 2 = 11. An odd last row or column is dropped.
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
    // Both strides are rounded down to a multiple of 16. Example: 100 becomes 96.
    div2(src, width, height, src_step & ~15, dst, dst_step & ~15);
}

void sx_div2_unaligned(const uint8_t* src, int32_t width, int32_t height, int32_t src_step, uint8_t* dst,
                       int32_t dst_step) {
    div2(src, width, height, src_step, dst, dst_step);
}

// Writes amplitude and code for interior pixels only; the one-pixel border of both outputs is left
// untouched.
void sx_gradient(const sx_image_u8* level, sx_image_u8* amplitude, sx_image_u8* direction, int32_t threshold,
                 int32_t /*n_threads*/) {
    const int32_t width = level->width;
    const int32_t height = level->height;
    // Strides are rounded down to multiples of 16, as in sx_div2_aligned.
    const int32_t step = level->step & ~15;
    const int32_t a_step = amplitude->step & ~15;
    const int32_t d_step = direction->step & ~15;
    // In 16 bits throughout, the compiler handles eight pixels at a time.
    const int16_t limit = sx_stages::amplitude_limit(threshold);
    for (int32_t y = 1; y < height - 1; ++y) {
        const uint8_t* up = level->data + static_cast<int64_t>(y - 1) * step;
        const uint8_t* mid = up + step;
        const uint8_t* down = mid + step;
        uint8_t* amp = amplitude->data + static_cast<int64_t>(y) * a_step;
        uint8_t* dir = direction->data + static_cast<int64_t>(y) * d_step;
        for (int32_t x = 1; x < width - 1; ++x) {
            // Sobel is given the three rows around y and the limit derived from threshold.
            const sx_stages::Gradient g = sx_stages::sobel(up, mid, down, x, limit);
            amp[x] = g.amplitude;
            dir[x] = g.code;
        }
    }
}

}  // extern "C"
