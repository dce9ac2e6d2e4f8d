// Edge seeds: pixels where the direction code steps cleanly from c to c + 1
// along the edge tangent, the starting points of the edge walks.
#include "../sx_stages.h"
#include "sx_tangents.h"

#include <cstring>

namespace {

using sx_stages::Step;

// Step count n: 1, 2 or 3 as given, anything else 4.
int32_t step_count(int32_t n_steps) { return n_steps >= 1 && n_steps <= 3 ? n_steps : 4; }

// One raster scan for seeds whose n pixels along `rising` all have code
// c + 1 and whose n - 1 pixels along `same` all have code c. Stops at the
// list's capacity. Runs of eight pixels without edge are skipped at once; an
// edge pixel is tested without branches, since in busy images whether it is
// a seed cannot be guessed.
template <int32_t N>
int32_t scan(const sx_image_u8* direction, const Step* rising, const Step* same, sx_point2_i* seeds) {
    const int32_t width = direction->width;
    const int32_t height = direction->height;
    const int32_t step = direction->step;
    int32_t count = 0;
    // Offsets in bytes of the compared pixels, per code.
    int64_t up[8][N];
    int64_t keep[8][N];
    for (int32_t c = 0; c < 8; ++c) {
        for (int32_t k = 1; k <= N; ++k) {
            up[c][k - 1] = k * (static_cast<int64_t>(rising[c].dy) * step + rising[c].dx);
            keep[c][k - 1] = k * (static_cast<int64_t>(same[c].dy) * step + same[c].dx);
        }
    }
    const int32_t last = width - N - 2;
    for (int32_t y = N + 1; y <= height - N - 2; ++y) {
        const uint8_t* row = direction->data + static_cast<int64_t>(y) * step;
        for (int32_t x = N + 1; x <= last;) {
            const uint8_t* p = row + x;
            if (x + 8 <= last + 1) {
                uint64_t eight;
                std::memcpy(&eight, p, sizeof eight);
                if (eight == ~uint64_t{0}) {
                    x += 8;
                    continue;
                }
            }
            const uint8_t c = *p;
            const int32_t code = c & 7;
            const auto next = static_cast<uint8_t>((code + 1) & 7);
            bool seed = c <= 7;
            for (int32_t k = 0; k < N; ++k) seed &= p[up[code][k]] == next;
            for (int32_t k = 0; k < N - 1; ++k) seed &= p[keep[code][k]] == c;
            if (seed) {
                seeds[count++] = sx_point2_i{x, y};
                if (count == SX_MAX_SEEDS) return count;
            }
            ++x;
        }
    }
    return count;
}

int32_t scan(const sx_image_u8* direction, int32_t n, const Step* rising, const Step* same, sx_point2_i* seeds) {
    switch (n) {
    case 1: return scan<1>(direction, rising, same, seeds);
    case 2: return scan<2>(direction, rising, same, seeds);
    case 3: return scan<3>(direction, rising, same, seeds);
    default: return scan<4>(direction, rising, same, seeds);
    }
}

}  // namespace

extern "C" {

void sx_seeds(const sx_image_u8* direction, int32_t n_steps, int32_t /*n_threads*/, int32_t do_positive,
              sx_point2_i* positive, int32_t* n_positive, int32_t do_negative, sx_point2_i* negative,
              int32_t* n_negative) {
    const int32_t n = step_count(n_steps);
    // Codes rise along B round a dark ellipse (positive), along A round a bright one.
    if (do_positive != 0) *n_positive = scan(direction, n, sx_stages::kTangentB, sx_stages::kTangentA, positive);
    if (do_negative != 0) *n_negative = scan(direction, n, sx_stages::kTangentA, sx_stages::kTangentB, negative);
}

}  // extern "C"
