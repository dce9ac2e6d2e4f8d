// The decoding steps of one candidate (reference and template searches,
// demodulation with Reed-Solomon decoding, pose with refinement) and whole
// frames scanned the way the scanner does it, one session per frame, with the
// engine allocations still live after the frames (0 when nothing leaks).
#include "ombrix/sx_engine.h"
#include "ombrix/sx_testing.h"
#include "sx_stages.h"
#include "support/QuorbRender.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

namespace {

// level0 views image.pixels without copying, with the image width as the row stride. It stays
// valid only while this Rendered and its pixel vector are alive and unresized.
struct Rendered {
    quorbtest::GreyImage image;
    quorbtest::TagView view;
    sx_image_u8 level0() { return sx_image_u8{image.width, image.height, image.width, 0, image.pixels.data()}; }
};

// Type 1 gives a honeycomb tag and any other value a ring tag. The tag is always placed a few
// pixels off the frame centre, for example at (323.3, 237.9) in a 640x480 frame.
Rendered render(int type, int width = 640, int height = 480, double radius = 90) {
    quorbtest::Tag tag{*quorbtest::encodeCode("7Q2xR9mKp"), type == 1 ? quorbtest::TagType::Honeycomb : quorbtest::TagType::Ring,
                       false};
    quorbtest::RenderOptions o;
    o.width = width;
    o.height = height;
    o.blurSigma = 0.7;
    o.noiseSigma = 2;
    const quorbtest::TagPose pose{width * 0.5 + 3.3, height * 0.5 - 2.1, radius, 30, 40, 1000};
    return Rendered{*quorbtest::renderTag(tag, pose, o), *quorbtest::viewTag(pose)};
}

// A rendered tag with its true homography as the homography up to rotation.
struct Search {
    Rendered r;
    sx_image_u8 level0;
    // H holds the tag's true homography copied from the view. Hm and Fm are the 3x3 matrix handles
    // over H and F that the searches receive.
    double H[9], F[9];
    sx_matrix_f64 Hm, Fm;
    // r is declared before level0, so it is built first and level0 can take its pixel pointer.
    // Swapping the two field declarations would break that.
    explicit Search(int type) : r(render(type)), level0(r.level0()) {
        std::copy(r.view.homography.begin(), r.view.homography.end(), H);
        Hm = sx_matrix_wrap_array_f64(H, 3, 3);
        Fm = sx_matrix_wrap_array_f64(F, 3, 3);
    }
};

void BM_ReferencePointSearch(benchmark::State& state) {
    Search s(0);
    for (auto _ : state) benchmark::DoNotOptimize(vx_search_reference_point_v1(&s.level0, &s.Hm, &s.Fm));
}

void BM_TemplateSearch(benchmark::State& state) {
    Search s(1);
    float score = 0;
    // Type 1 renders a honeycomb tag for the template search. Its score is written through the
    // pointer on every call.
    for (auto _ : state) benchmark::DoNotOptimize(vx_search_template_v3(&s.level0, &s.Hm, 1, 0.25f, &s.Fm, &score));
}

void BM_Demodulation(benchmark::State& state) {
    // The argument is 0 or 1 from Arg(0) and Arg(1), and the same value picks both the rendered
    // tag type and the type passed to the decoder.
    const int type = static_cast<int>(state.range(0));
    Rendered r = render(type);
    sx_image_u8 level0 = r.level0();
    double H[9];
    std::copy(r.view.homography.begin(), r.view.homography.end(), H);
    const sx_matrix_f64 Hm = sx_matrix_wrap_array_f64(H, 3, 3);
    const sx_demod_options o = sx_options_make_default().demodulation;
    // Room for ten characters, one more than the nine-character code that was rendered.
    char code[10];
    for (auto _ : state) benchmark::DoNotOptimize(vx_demod_decode(&level0, &Hm, 1, type, code, &o));
}

void BM_PoseIppeRefined(benchmark::State& state) {
    const auto view = *quorbtest::viewTag({330, 250, 80, 35, 40, 576});
    // The focal length matches the view's 576. The principal point is the centre of a 640x480
    // frame, 10 px from the tag's centre.
    const double intrinsics[3] = {576, 320, 240};
    sx_candidate c{};
    std::copy(view.homography.begin(), view.homography.end(), c.full_homog);
    const sx_pose_options o{1, 1};
    for (auto _ : state) {
        // The state is set back before every call, so each iteration starts from the same decoded
        // candidate.
        c.state = SX_STATE_DECODED;
        sx_pose_for_all_quorbs(intrinsics, &c, 1, &o);
    }
}

// Create, preprocess, detect, read the tags, release: the scanner's frame.
void BM_FramePerSession(benchmark::State& state) {
    const int width = static_cast<int>(state.range(0)), height = static_cast<int>(state.range(1));
    // A smaller 60 px radius than the other benchmarks use, so the tag fits the 480-row frame with
    // room to spare.
    Rendered r = render(0, width, height, 60);
    const sx_options o = sx_options_make_default();
    // The live-allocation count is taken before the loop. The counter below reports what remains
    // afterwards, which is 0 when every session releases everything.
    const int32_t live = sx_testing_live_allocations();
    int64_t decoded = 0;
    for (auto _ : state) {
        sx_session* s = nullptr;
        sx_session_create(&s, width, height, nullptr, 0, nullptr, &o);
        sx_preprocess(s, r.image.pixels.data(), 0, width, nullptr, 0, nullptr, 0);
        sx_detect_and_track(s);
        decoded += sx_get_number_of_quorbs(s);
        sx_session_release(&s);
    }
    // kAvgIterations divides by the iteration count, so the counter reads tags per frame. One tag
    // read on every frame shows 1.
    state.counters["decoded"] = benchmark::Counter(static_cast<double>(decoded), benchmark::Counter::kAvgIterations);
    state.counters["live_allocations"] = sx_testing_live_allocations() - live;
}

}  // namespace

BENCHMARK(BM_ReferencePointSearch);
BENCHMARK(BM_TemplateSearch);
BENCHMARK(BM_Demodulation)->Arg(0)->Arg(1);
BENCHMARK(BM_PoseIppeRefined);
// Each Args pair is a frame width and height, and results are reported in milliseconds.
BENCHMARK(BM_FramePerSession)->Args({640, 480})->Args({1280, 720})->Args({1920, 1080})->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
