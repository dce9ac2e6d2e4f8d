// Edge seeds: pixels where the direction code steps cleanly from c to c + 1
// along the edge tangent, the starting points of the edge walks.
#include "../sx_stages.h"
#include "sx_tangents.h"

#include <bit>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

using sx_stages::Step;

// Step count n: 1, 2 or 3 as given, anything else 4.
int32_t step_count(int32_t n_steps) { return n_steps >= 1 && n_steps <= 3 ? n_steps : 4; }

// One raster scan for seeds whose n pixels along `rising` all have code
// c + 1 and whose n - 1 pixels along `same` all have code c. Stops at the
// list's capacity. Most pixels fail at once, on the first pixel along
// `rising`; with SSE2 that first test is made for sixteen pixels together,
// code by code, and only the pixels that pass it are tested in full.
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
    const auto is_seed = [&](const uint8_t* p) {
        const uint8_t c = *p;
        const int32_t code = c & 7;
        const auto next = static_cast<uint8_t>((code + 1) & 7);
        bool seed = c <= 7;
        for (int32_t k = 0; k < N; ++k) seed &= p[up[code][k]] == next;
        for (int32_t k = 0; k < N - 1; ++k) seed &= p[keep[code][k]] == c;
        return seed;
    };
    const int32_t last = width - N - 2;
    for (int32_t y = N + 1; y <= height - N - 2; ++y) {
        const uint8_t* row = direction->data + static_cast<int64_t>(y) * step;
        int32_t x = N + 1;
#if defined(__SSE2__)
        for (; x + 15 <= last; x += 16) {
            const uint8_t* p = row + x;
            const __m128i codes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            if (_mm_movemask_epi8(_mm_cmpeq_epi8(codes, _mm_set1_epi8(-1))) == 0xFFFF) continue;  // no edge
            __m128i first = _mm_setzero_si128();
            for (int32_t c = 0; c < 8; ++c) {
                const __m128i ahead = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + up[c][0]));
                const __m128i here = _mm_cmpeq_epi8(codes, _mm_set1_epi8(static_cast<char>(c)));
                const __m128i rises = _mm_cmpeq_epi8(ahead, _mm_set1_epi8(static_cast<char>((c + 1) & 7)));
                first = _mm_or_si128(first, _mm_and_si128(here, rises));
            }
            for (auto bits = static_cast<uint32_t>(_mm_movemask_epi8(first)); bits != 0; bits &= bits - 1) {
                const auto i = static_cast<int32_t>(std::countr_zero(bits));
                if (!is_seed(p + i)) continue;
                seeds[count++] = sx_point2_i{x + i, y};
                if (count == SX_MAX_SEEDS) return count;
            }
        }
#endif
        for (; x <= last; ++x) {
            if (!is_seed(row + x)) continue;
            seeds[count++] = sx_point2_i{x, y};
            if (count == SX_MAX_SEEDS) return count;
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
