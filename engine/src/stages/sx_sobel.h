// Sobel gradient of one pixel and its direction code, shared by the gradient
// images and the stages that measure a gradient at a single point.
#ifndef OMBRIX_STAGES_SX_SOBEL_H
#define OMBRIX_STAGES_SX_SOBEL_H

#include <cstdint>
#include <cstdlib>

namespace sx_stages {

// No edge: the direction code of a weak or unwritten pixel.
inline constexpr uint8_t kNoEdge = 255;

// Direction code of the gradient (gx, gy), y downwards: the 45-degree sector
// of its screen angle counted counterclockwise from +x, so that directions 45
// degrees apart have codes one apart modulo 8. A gradient exactly along +x
// has code 7.
inline uint8_t direction_code(int32_t gx, int32_t gy) {
    if (gy < 0) {
        if (gx > 0) return gx > -gy ? 0 : 1;
        return gy < gx ? 2 : 3;
    }
    if (gx < 0) return gy < -gx ? 4 : 5;
    return gy > gx ? 6 : 7;
}

// The same code as direction_code, from comparisons alone: the quadrant gives
// the even code and one comparison inside it adds 1.
// Sobel components fit 16 bits, which lets the compiler work on eight pixels
// at a time.
inline uint8_t direction_code_flat(int16_t gx, int16_t gy) {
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

// Sobel at the pixel `p` of rows `step` bytes apart; its eight neighbours must
// exist. Amplitudes (|gx| + |gy|) >> 3 of `threshold` or less are weak.
inline Gradient sobel_at(const uint8_t* p, int32_t step, int32_t threshold) {
    const uint8_t* up = p - step;
    const uint8_t* down = p + step;
    const int32_t gx = (up[1] + 2 * p[1] + down[1]) - (up[-1] + 2 * p[-1] + down[-1]);
    const int32_t gy = (down[-1] + 2 * down[0] + down[1]) - (up[-1] + 2 * up[0] + up[1]);
    const int32_t a = (std::abs(gx) + std::abs(gy)) >> 3;
    if (a > threshold) return Gradient{static_cast<uint8_t>(a), direction_code(gx, gy)};
    return Gradient{0, kNoEdge};
}

}  // namespace sx_stages

#endif
