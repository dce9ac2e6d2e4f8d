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

namespace {

// Direction and amplitude images of one scale holding the edge of a dark disc
// of radius r around (cx, cy) on a light surround, two pixels wide, for the
// polar angles within half_arc degrees of +x.
struct PaintedScale {
    OwnedImage amplitude;
    OwnedImage direction;
    PaintedScale(int32_t w, int32_t h) : amplitude(w, h, 0), direction(w, h, 255) {}

    void arc(double cx, double cy, double r, double half_arc) {
        for (int32_t y = 0; y < direction.image.height; ++y) {
            for (int32_t x = 0; x < direction.image.width; ++x) {
                const double dx = x - cx, dy = y - cy, d = std::hypot(dx, dy);
                if (d < r - 1 || d > r + 1 || std::fabs(std::atan2(dy, dx)) > half_arc * 3.14159265358979 / 180) continue;
                // The outward normal is the gradient: quantise it as the gradient images do.
                uint8_t code = 0;
                const double phi = std::atan2(-dy, dx) * 180 / 3.14159265358979;  // screen angle
                const double a = phi < 0 ? phi + 360 : phi;
                code = a > 0 && a < 45 ? 0 : a >= 315 || a == 0 ? 7 : static_cast<uint8_t>(a / 45);
                direction.at(x, y) = code;
                amplitude.at(x, y) = 50;
            }
        }
    }
};

// Propagation of the given positive seeds over painted scales (null: scale off).
std::vector<sx_fitted_ellipse> propagate_seeds(std::array<PaintedScale*, SX_N_SCALES> scales,
                                               std::array<std::vector<sx_point2_i>, SX_N_SCALES> seeds,
                                               sx_options o = sx_options_make_default()) {
    sx_image_u8* amp[SX_N_SCALES] = {};
    sx_image_u8* dir[SX_N_SCALES] = {};
    sx_point2_i* pos[SX_N_SCALES] = {};
    sx_point2_i* neg[SX_N_SCALES] = {};
    int32_t n_pos[SX_N_SCALES] = {}, n_neg[SX_N_SCALES] = {};
    for (int k = 0; k < SX_N_SCALES; ++k) {
        o.scales[k] = scales[k] != nullptr;
        if (scales[k] == nullptr) continue;
        amp[k] = scales[k]->amplitude.get();
        dir[k] = scales[k]->direction.get();
        pos[k] = seeds[k].data();
        n_pos[k] = static_cast<int32_t>(seeds[k].size());
    }
    std::vector<sx_fitted_ellipse> table(SX_MIN_FITTED_ELLIPSES);
    int32_t count = 0;
    sx_propa_fit(amp, dir, 1, pos, n_pos, 0, neg, n_neg, &o, table.data(), &count);
    table.resize(static_cast<size_t>(count));
    return table;
}

}  // namespace

// An arc of +-109.5 degrees spans 1.5 times less than its circle along x, an
// arc of +-132 degrees 1.2 times; the default threshold is 1.25.
TEST(Propagation, BoundingBoxOfThePointsMustAgreeWithTheEllipse) {
    struct Case {
        double half_arc;
        float threshold;
        bool kept;
    };
    for (const auto& [half_arc, threshold, kept] : {Case{109.5, 1.25f, false}, Case{132.0, 1.25f, true}, Case{109.5, 1.6f, true}}) {
        PaintedScale s(200, 200);
        s.arc(100, 100, 40, half_arc);
        sx_options o = sx_options_make_default();
        o.propa_min_n_visited_for_success = 4;
        o.fitell_required_bbox_ratio_threshold = threshold;
        const auto found = propagate_seeds({&s, nullptr, nullptr, nullptr, nullptr}, {{{{140, 100}}}}, o);
        ASSERT_EQ(found.size(), kept ? 1u : 0u) << half_arc;
        if (!kept) continue;
        EXPECT_NEAR(found[0].params.x0, 100, 1.5);
        EXPECT_NEAR(std::fabs(found[0].params.a), 40, 1.5);
        EXPECT_EQ(found[0].polarity, 1);
    }
}

// A record refits on every merge until its support reaches 20, then only counts.
TEST(Propagation, MergedRecordStopsMovingAtTwentyDetections) {
    // Scale 1 (processed first) holds a circle of radius 20 around (50, 50),
    // which is (100.5, 100.5) with radius 40 at level 0; scale 0 the same ring
    // 4 pixels to the right.
    PaintedScale coarse(100, 100), fine(200, 200);
    coarse.arc(50, 50, 20, 180);
    fine.arc(104.5, 100.5, 40, 180);
    for (const int first : {19, 20}) {
        const std::vector<sx_point2_i> coarse_seeds(static_cast<size_t>(first), sx_point2_i{70, 50});
        const std::vector<sx_point2_i> fine_seeds(5, sx_point2_i{144, 100});
        const auto found = propagate_seeds({&fine, &coarse, nullptr, nullptr, nullptr}, {fine_seeds, coarse_seeds});
        ASSERT_EQ(found.size(), 1u) << first;
        EXPECT_EQ(found[0].support, first + 5);
        if (first == 20) {
            EXPECT_NEAR(found[0].params.x0, 100.5, 0.3);
        } else {
            EXPECT_GT(found[0].params.x0, 100.9);  // one refit: 8 new points against 44 old
        }
    }
}
