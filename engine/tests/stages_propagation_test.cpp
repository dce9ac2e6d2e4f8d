// Edge walks step by step, and propagation with fitting and merging on
// rendered rings.
#include "stages_fixtures.h"

#include "../src/sx_stages.h"

namespace {

using WalkFn = int32_t (*)(const sx_image_u8*, const sx_image_u8*, int32_t, int32_t, int32_t, int32_t*, int32_t*,
                           int32_t*, int32_t*);

struct Step {
    int dx;
    int dy;
};
constexpr Step kA[8] = {{1, 1}, {1, 0}, {1, -1}, {0, -1}, {-1, -1}, {-1, 0}, {-1, 1}, {0, 1}};
constexpr Step kB[8] = {{-1, -1}, {-1, 0}, {-1, 1}, {0, 1}, {1, 1}, {1, 0}, {1, -1}, {0, -1}};

struct Walk {
    const char* name;
    WalkFn fn;
    const Step* table;
    bool c1_turned;  // C1 = T(c - 1), C2 = T(c); else C1 = T(c), C2 = T(c - 1)
    int advance;     // +1 forward, -1 backward
};
const Walk kWalks[] = {
    {"forward positive", sx_propagation_one_seed_forward_positive, kB, true, 1},
    {"forward negative", sx_propagation_one_seed_forward_negative, kA, true, 1},
    {"backward positive", sx_propagation_one_seed_backward_positive, kA, false, -1},
    {"backward negative", sx_propagation_one_seed_backward_negative, kB, false, -1},
};

struct WalkResult {
    int32_t n_points = 0;
    int32_t distinct = 0;
    std::vector<int32_t> x = std::vector<int32_t>(16);
    std::vector<int32_t> y = std::vector<int32_t>(16);
    int32_t histogram[8] = {};
};

}  // namespace

// From a pixel of code c at the centre of a 7 x 7 image, one step onto C1 or
// C2 as the neighbours' codes and amplitudes say.
TEST(Propagation, EachWalkStepsByItsTableForEveryCode) {
    for (const Walk& w : kWalks) {
        for (int c = 0; c < 8; ++c) {
            const Step t_c = w.table[c], t_prev = w.table[(c + 7) % 8];
            const Step c1 = w.c1_turned ? t_prev : t_c;
            const Step c2 = w.c1_turned ? t_c : t_prev;
            const int next = (c + w.advance + 8) % 8, other = (c - w.advance + 8) % 8;
            struct Case {
                const char* what;
                int code1, code2, amp1, amp2;
                int expected;  // 1: onto C1, 2: onto C2, 0: the walk ends
            };
            const Case cases[] = {
                {"only C1, advancing", next, 255, 9, 9, 1},
                {"only C2, stepping back", 255, other, 9, 9, 2},
                {"both, C2 stronger", c, c, 9, 10, 2},
                {"both, equal", c, c, 9, 9, 1},
                {"neither fits", (c + 4) % 8, (c + 2 * w.advance + 8) % 8, 9, 9, 0},
            };
            for (const Case& k : cases) {
                OwnedImage amp(7, 7, 0), dir(7, 7, 255);
                dir.at(3, 3) = static_cast<uint8_t>(c);
                dir.at(3 + c1.dx, 3 + c1.dy) = static_cast<uint8_t>(k.code1);
                dir.at(3 + c2.dx, 3 + c2.dy) = static_cast<uint8_t>(k.code2);
                amp.at(3 + c1.dx, 3 + c1.dy) = static_cast<uint8_t>(k.amp1);
                amp.at(3 + c2.dx, 3 + c2.dy) = static_cast<uint8_t>(k.amp2);
                WalkResult r;
                r.distinct = w.fn(amp.get(), dir.get(), 3, 3, 16, r.x.data(), r.y.data(), &r.n_points, r.histogram);
                const std::string where = std::string(w.name) + " code " + std::to_string(c) + ": " + k.what;
                ASSERT_EQ(r.n_points, k.expected == 0 ? 1 : 2) << where;
                EXPECT_EQ(std::pair(r.x[0], r.y[0]), std::pair(3, 3)) << where;
                if (k.expected == 0) continue;
                const Step s = k.expected == 1 ? c1 : c2;
                EXPECT_EQ(std::pair(r.x[1], r.y[1]), std::pair(3 + s.dx, 3 + s.dy)) << where;
                const int new_code = k.expected == 1 ? k.code1 : k.code2;
                EXPECT_EQ(r.distinct, new_code == c ? 1 : 2) << where;
                EXPECT_EQ(r.histogram[c], new_code == c ? 2 : 1) << where;
            }
        }
    }
}

TEST(Propagation, WalkEndsOnTheBorderBandAndAtTheEighthCode) {
    // A row of code 1 whose C2 step (B(1) = (-1, 0)) leads left to column 1.
    OwnedImage amp(12, 7, 50), dir(12, 7, 255);
    for (int x = 1; x <= 6; ++x) dir.at(x, 3) = 1;
    WalkResult r;
    sx_propagation_one_seed_forward_positive(amp.get(), dir.get(), 6, 3, 16, r.x.data(), r.y.data(), &r.n_points,
                                             r.histogram);
    EXPECT_EQ(r.n_points, 6);  // columns 6 down to 1, the last one counted
    EXPECT_EQ(r.x[5], 1);

    // Codes 1, 2, ... 7, 0 along a path of forward-positive steps onto C1 = B(c - 1).
    OwnedImage amp2(30, 30, 50), dir2(30, 30, 255);
    int x = 15, y = 15;
    for (int k = 0; k < 8; ++k) {
        const int c = (1 + k) % 8;
        dir2.at(x, y) = static_cast<uint8_t>(c);
        const Step s = kB[c];  // C2 of code c onto the next code
        x += s.dx;
        y += s.dy;
    }
    WalkResult r2;
    const int32_t distinct = sx_propagation_one_seed_forward_positive(amp2.get(), dir2.get(), 15, 15, 16, r2.x.data(),
                                                                      r2.y.data(), &r2.n_points, r2.histogram);
    EXPECT_EQ(distinct, 8);
    EXPECT_EQ(r2.n_points, 7);      // the eighth code's pixel is not counted
    EXPECT_EQ(r2.histogram[0], 1);  // but is in the histogram
}

namespace {

struct PropagationInput {
    SessionPtr session;
    sx_options options;
};

// Stage 1 on a rendered tag; propagation then runs on the session's buffers.
PropagationInput stage1_of(const quorbtest::TagPose& pose, std::initializer_list<int> scales) {
    sx_options o = sx_options_make_default();
    for (int k = 0; k < SX_N_SCALES; ++k) o.scales[k] = 0;
    for (int k : scales) o.scales[k] = 1;
    const auto image = render_tag(pose, 320, 240);
    SessionPtr s = make_session(320, 240, o);
    sx_preprocess(s.get(), image.pixels.data(), 0, image.width, nullptr, 0, nullptr, 0);
    sx_stage1(s.get());
    return PropagationInput{std::move(s), o};
}

std::vector<sx_fitted_ellipse> propagate(const PropagationInput& in, const sx_options& o) {
    std::vector<sx_fitted_ellipse> table(SX_MIN_FITTED_ELLIPSES);
    int32_t count = -1;
    const sx_buffers& b = *in.session->buffers;
    sx_propa_fit(b.amplitude, b.direction, o.seeds_do_positive, b.seeds_positive, b.n_seeds_positive,
                 o.seeds_do_negative, b.seeds_negative, b.n_seeds_negative, &o, table.data(), &count);
    table.resize(static_cast<size_t>(count));
    return table;
}

}  // namespace

TEST(Propagation, PathLengthBoundAcceptsExactlyTheWalksThatReachIt) {
    PropagationInput in = stage1_of({160.2, 120.4, 40, 0, 0, 1000}, {1});
    const sx_buffers& b = *in.session->buffers;
    ASSERT_GT(b.n_seeds_positive[1], 0);
    // Only the first seed; its two walks together.
    sx_options o = in.options;
    o.seeds_do_negative = 0;
    std::vector<int32_t> x(2 * 250), y(2 * 250);
    int32_t hist[8] = {}, n1 = 0, n2 = 0;
    const sx_point2_i seed = b.seeds_positive[1][0];
    sx_propagation_one_seed_forward_positive(b.amplitude[1], b.direction[1], seed.x, seed.y, 250, x.data(), y.data(), &n1, hist);
    sx_propagation_one_seed_backward_positive(b.amplitude[1], b.direction[1], seed.x, seed.y, 250, x.data() + n1, y.data() + n1, &n2, hist);
    const int32_t n = n1 + n2;
    ASSERT_GE(n, 50);
    int32_t first_only = 1;
    std::swap(first_only, in.session->buffers->n_seeds_positive[1]);
    o.propa_min_path_len_for_success = n;
    EXPECT_EQ(propagate(in, o).size(), 1u);
    o.propa_min_path_len_for_success = n + 1;
    EXPECT_EQ(propagate(in, o).size(), 0u);
    std::swap(first_only, in.session->buffers->n_seeds_positive[1]);
}

TEST(Propagation, SameRingAcrossScalesMergesIntoOneRecordPerPolarity) {
    const quorbtest::TagPose pose{160.2, 120.4, 60, 0, 0, 1000};
    PropagationInput in = stage1_of(pose, {2, 3});
    auto rings_near_outer = [&](const std::vector<sx_fitted_ellipse>& t, int polarity) {
        std::vector<sx_fitted_ellipse> found;
        for (const sx_fitted_ellipse& e : t) {
            if (e.polarity == polarity && std::hypot(e.params.x0 - pose.centreX, e.params.y0 - pose.centreY) < 3 &&
                std::fabs(std::max(e.params.a, e.params.b) - pose.radius) < 3) {
                found.push_back(e);
            }
        }
        return found;
    };
    const auto both = propagate(in, in.options);
    const auto outer = rings_near_outer(both, 1);
    ASSERT_EQ(outer.size(), 1u);
    int32_t per_scale = 0;
    for (int k : {2, 3}) {
        sx_options one = in.options;
        one.scales[2] = k == 2;
        one.scales[3] = k == 3;
        const auto single = rings_near_outer(propagate(in, one), 1);
        ASSERT_EQ(single.size(), 1u) << k;
        per_scale += single[0].support;
    }
    EXPECT_EQ(outer[0].support, per_scale);
    EXPECT_GE(outer[0].support, 2);
    // The inner edge of the ring (bright disc inside) is a separate negative record.
    for (const sx_fitted_ellipse& e : both) {
        if (e.polarity == 0) {
            EXPECT_GT(std::fabs(std::max(e.params.a, e.params.b) - pose.radius), 3);
        }
    }
    // Level-0 samples lie on the record's own ellipse.
    for (int k = 0; k < 8; ++k) {
        EXPECT_NEAR(sx_ell_to_point_dist_brute_force_f64(&outer[0].params, outer[0].sample_x[k], outer[0].sample_y[k]),
                    0.0, 1e-3);
    }
}
