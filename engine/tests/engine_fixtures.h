// Helpers shared by the engine tests: owning session handles and hand-made
// candidates.
#ifndef OMBRIX_TESTS_ENGINE_FIXTURES_H
#define OMBRIX_TESTS_ENGINE_FIXTURES_H

#include "ombrix/sx_engine.h"

#include "../src/sx_driver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

struct SessionDeleter {
    void operator()(sx_session* s) const { sx_session_release(&s); }
};
using SessionPtr = std::unique_ptr<sx_session, SessionDeleter>;

inline SessionPtr make_session(int32_t width, int32_t height, const sx_options& options,
                               std::optional<sx_roi> search = std::nullopt, std::optional<sx_roi> output = std::nullopt,
                               int32_t downsample = 0) {
    sx_session* s = nullptr;
    const int32_t status = sx_session_create(&s, width, height, output ? &*output : nullptr, downsample,
                                             search ? &*search : nullptr, &options);
    EXPECT_EQ(status, SX_OK);
    return SessionPtr(s);
}

// A candidate whose outer ellipse is the circle of radius r around (x, y) in
// crop coordinates and whose full homography maps the tag's unit circle onto
// it, rotated by angle.
inline sx_candidate make_candidate(double x, double y, double r, const char* code, int32_t state, double angle = 0.0) {
    sx_candidate c{};
    c.state = state;
    c.polarity = 1;
    c.outer = sx_ell_params_f64{x, y, r, r, 0.0};
    c.inner = sx_ell_params_f64{x, y, 0.75 * r, 0.75 * r, 0.0};
    const double ca = std::cos(angle), sa = std::sin(angle);
    const double H[9] = {r * ca, -r * sa, x, r * sa, r * ca, y, 0, 0, 1};
    std::memcpy(c.full_homog, H, sizeof H);
    std::memcpy(c.ambig_homog, H, sizeof H);
    const double K[9] = {500, 0, x, 0, 500, y, 0, 0, 1};
    std::memcpy(c.K, K, sizeof K);
    const double R[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    std::memcpy(c.R, R, sizeof R);
    c.t[2] = 500.0 / r;
    std::memcpy(c.code, code, std::min(std::strlen(code), sizeof c.code - 1));
    return c;
}

// Runs stage 3 and the report merge of one frame whose stage 2 produced the
// given candidates, as sx_detect_and_track does.
inline void run_frame(sx_session* s, const std::vector<sx_candidate>& candidates) {
    sx_copy_results(s->previous, s->results);
    s->results->count = static_cast<int32_t>(candidates.size());
    for (size_t i = 0; i < candidates.size(); ++i) {
        s->results->candidates[i] = candidates[i];
        sx_candidate_point_views(&s->results->candidates[i]);
    }
    sx_stage3(s);
    sx_merge_reports(s);
}

#endif
