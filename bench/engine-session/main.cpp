// Engine session create-and-release time and memory at common frame sizes.
// Callers create one session per camera frame, so this is a per-frame cost.
#include "ombrix/sx_engine.h"

#include <benchmark/benchmark.h>
#include <malloc.h>

namespace {

size_t heap_in_use() {
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

void BM_SessionCreateRelease(benchmark::State& state) {
    const auto width = static_cast<int32_t>(state.range(0));
    const auto height = static_cast<int32_t>(state.range(1));
    const sx_options options = sx_options_make_default();

    // Memory held by one live session, measured outside the timed loop.
    const size_t before = heap_in_use();
    sx_session* session = nullptr;
    if (sx_session_create(&session, width, height, nullptr, 0, nullptr, &options) != SX_OK) {
        state.SkipWithError("session creation failed");
        return;
    }
    const size_t bytes = heap_in_use() - before;
    sx_session_release(&session);

    for (auto _ : state) {
        sx_session_create(&session, width, height, nullptr, 0, nullptr, &options);
        benchmark::DoNotOptimize(session);
        sx_session_release(&session);
    }
    state.counters["session_bytes"] = static_cast<double>(bytes);
    state.counters["session_MiB"] = static_cast<double>(bytes) / (1024.0 * 1024.0);
}

BENCHMARK(BM_SessionCreateRelease)
    ->Args({640, 480})
    ->Args({1280, 720})
    ->Args({1920, 1080})
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
