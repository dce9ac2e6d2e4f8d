// Stages 1 (pyramid, gradients, seeds) and 2 (walks, fits, inner ellipses,
// homographies up to state 3) per frame on rendered tags, on a plain label
// and on a cluttered background, with the work counts of the frame.
#include "ombrix/sx_engine.h"
#include "sx_driver.h"
#include "sx_stages.h"
#include "support/QuorbRender.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

namespace {

// Deterministic clutter: discs, bars and rings of random greys.
quorbtest::GreyImage clutter(int width, int height) {
    // The background starts as flat grey 120, which shows wherever no shape covers it.
    quorbtest::GreyImage image{width, height, std::vector<std::uint8_t>(static_cast<size_t>(width) * height, 120)};
    // The fixed seed makes the same clutter for every frame size's call and every run.
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> ux(0, width), uy(0, height), ur(3, 40);
    std::uniform_int_distribution<int> grey(20, 235), kind(0, 2);
    for (int n = 0; n < 300; ++n) {
        const double cx = ux(rng), cy = uy(rng), r = ur(rng);
        const auto g = static_cast<std::uint8_t>(grey(rng));
        const int k = kind(rng);
        // Rows span cy +- r and columns cx +- 2r, wide enough for the bars. Both ranges are
        // clamped to the frame.
        for (int y = std::max(0, static_cast<int>(cy - r)); y < std::min(height, static_cast<int>(cy + r) + 1); ++y) {
            for (int x = std::max(0, static_cast<int>(cx - 2 * r)); x < std::min(width, static_cast<int>(cx + 2 * r) + 1); ++x) {
                const double d = std::hypot(x - cx, y - cy);
                // Kind 0 is a disc, kind 1 a horizontal bar, kind 2 a ring. For r = 20, the bar is
                // the rows with |y - cy| < 5 across 80 columns, and the ring covers distances from
                // 12 to 20.
                const bool inside = k == 0 ? d < r : k == 1 ? std::fabs(y - cy) < r / 4 : (d < r && d > 0.6 * r);
                if (inside) image.pixels[static_cast<size_t>(y) * width + x] = g;
            }
        }
    }
    return image;
}

struct Frame {
    quorbtest::GreyImage image;
    sx_session* session = nullptr;
};

// The tag's radius is a fifth of the frame height, 96 px at 480 rows.
Frame make_frame(int width, int height, bool cluttered) {
    quorbtest::Tag tag;
    tag.cells = *quorbtest::encodeCode("4abcdefgh");
    quorbtest::RenderOptions options;
    options.width = width;
    options.height = height;
    options.noiseSigma = 2;
    const quorbtest::GreyImage background = clutter(width, height);
    // options keeps only a pointer, and background is a local that lives until renderTag has
    // returned, so the pointer is valid for the render.
    if (cluttered) options.background = &background;
    const quorbtest::TagPose pose{width * 0.5 + 10.3, height * 0.5 + 5.7, height * 0.2, 30, 20, 1000};
    Frame f{*quorbtest::renderTag(tag, pose, options)};
    const sx_options o = sx_options_make_default();
    sx_session_create(&f.session, width, height, nullptr, 0, nullptr, &o);
    // Each frame is created and preprocessed once, and the benchmarks then reuse the same session
    // in every iteration.
    sx_preprocess(f.session, f.image.pixels.data(), 0, width, nullptr, 0, nullptr, 0);
    return f;
}

// Seeds of the frame, and the walks of those seeds long and turning enough to be fitted.
void count_work(benchmark::State& state, const sx_session* s) {
    const sx_options& o = *s->options;
    const sx_buffers& b = *s->buffers;
    // The buffers hold twice the longest walk: the forward walk fills the first n1 entries and the
    // backward walk appends from offset n1.
    std::vector<int32_t> x(2 * static_cast<size_t>(o.propa_max_path_len)), y(x.size());
    int64_t seeds = 0, fits = 0;
    for (int k = 0; k < SX_N_SCALES; ++k) {
        // A scale set to 0 in the options is skipped, and its seeds are never counted.
        if (o.scales[k] == 0) continue;
        for (const bool positive : {true, false}) {
            const int32_t n = positive ? b.n_seeds_positive[k] : b.n_seeds_negative[k];
            const sx_point2_i* list = positive ? b.seeds_positive[k] : b.seeds_negative[k];
            seeds += n;
            for (int32_t i = 0; i < n; ++i) {
                // One eight-bin histogram is shared by both walks, so visited counts the direction
                // bins seen over the whole path.
                int32_t hist[8] = {}, n1 = 0, n2 = 0;
                (positive ? sx_propagation_one_seed_forward_positive : sx_propagation_one_seed_forward_negative)(
                    b.amplitude[k], b.direction[k], list[i].x, list[i].y, o.propa_max_path_len, x.data(), y.data(), &n1, hist);
                (positive ? sx_propagation_one_seed_backward_positive : sx_propagation_one_seed_backward_negative)(
                    b.amplitude[k], b.direction[k], list[i].x, list[i].y, o.propa_max_path_len, x.data() + n1,
                    y.data() + n1, &n2, hist);
                int visited = 0;
                for (int32_t h : hist) visited += h > 0;
                // A seed counts as a fit only when the two walks together are long enough and
                // touch enough distinct bins. For example, 5 of 8 nonzero bins passes only if 5
                // meets the minimum.
                fits += n1 + n2 >= o.propa_min_path_len_for_success && visited >= o.propa_min_n_visited_for_success;
            }
        }
    }
    int64_t state3 = 0;
    // Candidates that have reached at least SX_STATE_AMBIG_HOMOG, the third state, are counted
    // here.
    for (int32_t i = 0; i < s->results->count; ++i) state3 += s->results->candidates[i].state >= SX_STATE_AMBIG_HOMOG;
    state.counters["seeds"] = static_cast<double>(seeds);
    // Every seed is walked twice, forward and backward.
    state.counters["walks"] = static_cast<double>(2 * seeds);
    state.counters["fits"] = static_cast<double>(fits);
    state.counters["candidates"] = s->results->count;
    state.counters["state3"] = static_cast<double>(state3);
}

void BM_Stage1(benchmark::State& state) {
    Frame f = make_frame(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)), state.range(2) != 0);
    for (auto _ : state) sx_stage1(f.session);
    // Stage 2 runs once after the timed loop so that count_work sees the candidates it produces.
    sx_stage2(f.session);
    count_work(state, f.session);
    sx_session_release(&f.session);
}

void BM_Stage2(benchmark::State& state) {
    Frame f = make_frame(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)), state.range(2) != 0);
    // Stage 1 runs once first so that stage 2 has the pyramid, gradients and seeds it works on.
    sx_stage1(f.session);
    for (auto _ : state) sx_stage2(f.session);
    count_work(state, f.session);
    sx_session_release(&f.session);
}

void BM_Stages1And2(benchmark::State& state) {
    Frame f = make_frame(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)), state.range(2) != 0);
    for (auto _ : state) {
        sx_stage1(f.session);
        sx_stage2(f.session);
    }
    count_work(state, f.session);
    sx_session_release(&f.session);
}

// Width, height, cluttered background.
void frames(benchmark::internal::Benchmark* b) {
    b->ArgNames({"w", "h", "clutter"});
    // Four rows: two frame sizes, each plain and cluttered.
    for (const int clutter : {0, 1}) {
        b->Args({640, 480, clutter});
        b->Args({1280, 720, clutter});
    }
    b->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_Stage1)->Apply(frames);
BENCHMARK(BM_Stage2)->Apply(frames);
BENCHMARK(BM_Stages1And2)->Apply(frames);

}  // namespace

BENCHMARK_MAIN();
