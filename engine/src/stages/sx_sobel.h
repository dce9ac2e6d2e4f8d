// Sobel gradient of one pixel and its direction code, shared by the gradient
// images and the stages that measure a gradient at a single point.
#ifndef OMBRIX_STAGES_SX_SOBEL_H
#define OMBRIX_STAGES_SX_SOBEL_H

#include <cstdint>

namespace sx_stages {

// No edge: the direction code of a weak or unwritten pixel.
inline constexpr uint8_t kNoEdge = 255;

// Direction code of the gradient (gx, gy), y downwards: the 45-degree sector
// of its screen angle counted counterclockwise from +x, so that directions 45
// degrees apart have codes one apart modulo 8. A gradient exactly along +x
// has code 7. Worked out from comparisons alone (the quadrant gives the even
// code, one comparison inside it adds 1), so that the gradient images can be
// computed many pixels at a time.
inline uint8_t direction_code(int16_t gx, int16_t gy) {
    const auto ngx = static_cast<int16_t>(-gx);
    const auto ngy = static_cast<int16_t>(-gy);
    const bool up = gy < 0;
    const int16_t base = up ? (gx > 0 ? 0 : 2) : (gx < 0 ? 4 : 6);
    const int16_t odd = up ? (gx > 0 ? gx <= ngy : gy >= gx) : (gx < 0 ? gy >= ngx : gy <= gx);
    return static_cast<uint8_t>(base + odd);
}

struct Gradient {
    uint8_t amplitude; // 0 when weak
    uint8_t code;      // kNoEdge when weak
};

// Amplitudes lie in 0 to 255, so a threshold clamped to -1 to 255 keeps every
// comparison and lets the gradient work in 16 bits.
inline int16_t amplitude_limit(int32_t threshold) {
    return static_cast<int16_t>(threshold < -1 ? -1 : threshold > 255 ? 255 : threshold);
}

// Sobel gradient of the pixel at index x of three consecutive rows; its eight
// neighbours must exist. The components fit 16 bits. Amplitudes
// (|gx| + |gy|) >> 3 of `limit` or less are weak.
inline Gradient sobel(const uint8_t* up, const uint8_t* mid, const uint8_t* down, int32_t x, int16_t limit) {
    const auto gx = static_cast<int16_t>((up[x + 1] + 2 * mid[x + 1] + down[x + 1]) -
                                         (up[x - 1] + 2 * mid[x - 1] + down[x - 1]));
    const auto gy = static_cast<int16_t>((down[x - 1] + 2 * down[x] + down[x + 1]) -
                                         (up[x - 1] + 2 * up[x] + up[x + 1]));
    const auto ax = static_cast<int16_t>(gx < 0 ? -gx : gx);
    const auto ay = static_cast<int16_t>(gy < 0 ? -gy : gy);
    const auto a = static_cast<int16_t>((ax + ay) >> 3);
    const bool strong = a > limit;
    return Gradient{static_cast<uint8_t>(strong ? a : 0), strong ? direction_code(gx, gy) : kNoEdge};
}

// Sobel at the pixel `p` of rows `step` bytes apart; amplitudes of
// `threshold` or less are weak.
inline Gradient sobel_at(const uint8_t* p, int32_t step, int32_t threshold) {
    return sobel(p - step, p, p + step, 0, amplitude_limit(threshold));
}

}  // namespace sx_stages

#endif
