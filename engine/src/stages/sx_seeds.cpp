// Edge seeds: pixels where the direction code steps cleanly from c to c + 1
// along the edge tangent, the starting points of the edge walks.
#include "../sx_stages.h"
#include "sx_tangents.h"

namespace {

using sx_stages::Step;

// Step count n: 1, 2 or 3 as given, anything else 4.
int32_t step_count(int32_t n_steps) { return n_steps >= 1 && n_steps <= 3 ? n_steps : 4; }

// One raster scan for seeds whose n pixels along `rising` all have code
// c + 1 and whose n - 1 pixels along `same` all have code c. Stops at the
// list's capacity.
int32_t scan(const sx_image_u8* direction, int32_t n, const Step* rising, const Step* same, sx_point2_i* seeds) {
    const int32_t width = direction->width;
    const int32_t height = direction->height;
    const int32_t step = direction->step;
    int32_t count = 0;
    // Offsets in bytes of the compared pixels, per code.
    int32_t up[8][4];
    int32_t keep[8][4];
    for (int32_t c = 0; c < 8; ++c) {
        for (int32_t k = 1; k <= n; ++k) {
            up[c][k - 1] = k * (rising[c].dy * step + rising[c].dx);
            keep[c][k - 1] = k * (same[c].dy * step + same[c].dx);
        }
    }
    for (int32_t y = n + 1; y <= height - n - 2; ++y) {
        const uint8_t* row = direction->data + static_cast<int64_t>(y) * step;
        for (int32_t x = n + 1; x <= width - n - 2; ++x) {
            const uint8_t* p = row + x;
            const uint8_t c = *p;
            if (c > 7) continue;
            const uint8_t next = static_cast<uint8_t>((c + 1) & 7);
            bool seed = true;
            for (int32_t k = 0; k < n && seed; ++k) seed = p[up[c][k]] == next;
            for (int32_t k = 0; k < n - 1 && seed; ++k) seed = p[keep[c][k]] == c;
            if (!seed) continue;
            seeds[count++] = sx_point2_i{x, y};
            if (count == SX_MAX_SEEDS) return count;
        }
    }
    return count;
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
