// Inner-ellipse search on rendered tags and hand-made levels.
#include "stages_fixtures.h"

#include "../src/sx_stages.h"

namespace {

// Level 0 of a 320 x 240 rendered front-on tag, its sessions's buffers and one
// candidate in state 1 with the true outer circle.
struct InnerFixture {
    // The outer radius of 60 puts the expected inner semi-axes, checked as 45 below, at three
    // quarters of it.
    quorbtest::TagPose pose{160.3, 120.6, 60, 0, 0, 1000};
    SessionPtr session;
    sx_options options = sx_options_make_default();

    // The order matters: preprocessing and stage 1 fill the pyramid and gradient buffers that the
    // search reads. set_outer runs last, so the single hand-set candidate replaces whatever the
    // results held.
    explicit InnerFixture(sx_options o = sx_options_make_default()) : options(o) {
        const auto image = render_tag(pose, 320, 240);
        session = make_session(320, 240, options);
        sx_preprocess(session.get(), image.pixels.data(), 0, image.width, nullptr, 0, nullptr, 0);
        sx_stage1(session.get());
        set_outer(sx_ell_params_f64{pose.centreX, pose.centreY, pose.radius, pose.radius, 0});
    }
    // Resets candidate 0 to defaults, then marks it as having only an outer ellipse. A count of 1
    // makes it the only candidate the search visits.
    void set_outer(const sx_ell_params_f64& outer) {
        sx_results* r = session->results;
        r->count = 1;
        r->candidates[0] = sx_candidate{};
        r->candidates[0].state = SX_STATE_OUTER_ELLIPSE;
        r->candidates[0].outer = outer;
    }
    // Searches with the fixture's own options, so a test can change f.options between construction
    // and this call. The reference stays valid while the session lives.
    const sx_candidate& search() {
        sx_buffers& b = *session->buffers;
        sx_inner_ellipses(b.pyramid, b.amplitude, b.direction, session->results, &options);
        return session->results->candidates[0];
    }
};

}  // namespace

TEST(InnerEllipse, FindsTheInnerCircleOnEveryScaleAndVariant) {
    struct Case {
        int32_t scale;
        int32_t variant;
    };
    // The cases cover search scales 0 to 2 and variants 0 to 2. Setting scales[c.scale] turns on
    // the level being searched.
    for (const Case c : {Case{0, 2}, Case{1, 2}, Case{1, 0}, Case{1, 1}, Case{2, 1}}) {
        sx_options o = sx_options_make_default();
        o.inner_ellipse_search_scale = c.scale;
        o.inner_ellipse_variant = c.variant;
        o.scales[c.scale] = 1;
        InnerFixture f(o);
        const sx_candidate& found = f.search();
        ASSERT_EQ(found.state, SX_STATE_INNER_ELLIPSE) << c.scale << " " << c.variant;
        // The tolerance grows with the level's pixel size: 0.45 at scale 0, 0.7 at scale 1 and 1.2
        // at scale 2. The semi-axes get twice that.
        const double tolerance = 0.25 * (1 << c.scale) + 0.2;
        EXPECT_NEAR(found.inner.x0, f.pose.centreX, tolerance) << c.scale << " " << c.variant;
        EXPECT_NEAR(found.inner.y0, f.pose.centreY, tolerance) << c.scale << " " << c.variant;
        EXPECT_NEAR(std::fabs(found.inner.a), 45, 2 * tolerance) << c.scale << " " << c.variant;
        EXPECT_NEAR(std::fabs(found.inner.b), 45, 2 * tolerance) << c.scale << " " << c.variant;
    }
}

TEST(InnerEllipse, FailuresLeaveTheCandidateInStateOne) {
    struct Case {
        const char* what;
        sx_ell_params_f64 outer;
        int32_t variant;
        int32_t status;
    };
    // The first case puts the outer ellipse's left edge 0.3 pixels from x = 0.
    const Case cases[] = {
        {"touches the left border", {60.3, 120.6, 60, 60, 0}, 2, 13},
        {"not finite", {NAN, 120.6, 60, 60, 0}, 2, 13},
        {"unknown variant", {160.3, 120.6, 60, 60, 0}, 3, 11},
    };
    for (const Case& c : cases) {
        InnerFixture f;
        // These sentinel values show whether a failing call wrote anything.
        sx_ell_params_f64 inner{1, 2, 3, 4, 5};
        const sx_buffers& b = *f.session->buffers;
        EXPECT_EQ(vxar_find_inner_ellipse_for_one_quorb(b.pyramid[0], b.amplitude[0], b.direction[0], &c.outer,
                                                        c.variant, &inner),
                  c.status)
            << c.what;
        EXPECT_EQ(inner.x0, 1) << c.what;
        // The variant is set on the fixture's options, because search reads those and not a copy.
        f.options.inner_ellipse_variant = c.variant;
        f.set_outer(c.outer);
        EXPECT_EQ(f.search().state, SX_STATE_OUTER_ELLIPSE) << c.what;
    }
}

TEST(InnerEllipse, NoPathWhenGradientsAreFlatOrTooFewRaysHaveAny) {
    const sx_ell_params_f64 outer{100, 100, 60, 60, 0};
    OwnedImage level(200, 200, 100);
    sx_ell_params_f64 inner{1, 2, 3, 4, 5};
    // With null gradient images on a flat level of 100, the call gives status 6.
    EXPECT_EQ(vxar_find_inner_ellipse_for_one_quorb(level.get(), nullptr, nullptr, &outer, 2, &inner), 6);
    // A spot in ray 0's band: some samples have gradients, but every other
    // ray's samples are weak and no total stays below the bound.
    for (int y = 99; y <= 101; ++y) {
        // Columns 144 to 146 lie 44 to 46 pixels right of the centre, around three quarters of the
        // outer radius 60.
        for (int x = 144; x <= 146; ++x) level.at(x, y) = 250;
    }
    EXPECT_EQ(vxar_find_inner_ellipse_for_one_quorb(level.get(), nullptr, nullptr, &outer, 2, &inner), 6);
    EXPECT_EQ(inner.x0, 1);
}

TEST(InnerEllipse, SearchScaleOneHalvesTheOuterEllipseAroundPixelCentres) {
    // Outer (100, 60) with semi-axes (40, 30) is searched at (49.75, 29.75),
    // (20, 15) on level 1: a level 1 holding exactly that ring must give the
    // inner ellipse back at level 0 around (100, 60).
    sx_options o = sx_options_make_default();
    o.inner_ellipse_search_scale = 1;
    o.scales[1] = 1;
    SessionPtr s = make_session(200, 120, o);
    sx_image_u8* level1 = s->buffers->pyramid[1];
    for (int32_t y = 0; y < level1->height; ++y) {
        for (int32_t x = 0; x < level1->width; ++x) {
            // The true ring at level 1: a dark band between 0.75 and 1 of the halved outer ellipse.
            const double u = (x - 49.75) / 20.0, v = (y - 29.75) / 15.0;
            const double r = std::sqrt(u * u + v * v);
            level1->data[y * level1->step + x] = r > 0.75 && r < 1.0 ? 40 : 200;
        }
    }
    // This hand-made session has one candidate with only its outer ellipse set.
    s->results->count = 1;
    s->results->candidates[0] = sx_candidate{};
    s->results->candidates[0].outer = sx_ell_params_f64{100, 60, 40, 30, 0};
    sx_buffers& b = *s->buffers;
    sx_inner_ellipses(b.pyramid, b.amplitude, b.direction, s->results, &o);
    const sx_candidate& c = s->results->candidates[0];
    ASSERT_EQ(c.state, SX_STATE_INNER_ELLIPSE);
    // Found on level 1 near (49.75, 29.75) with semi-axes near (15, 11.25); back at level 0.
    EXPECT_NEAR(c.inner.x0, 100, 1.0);
    EXPECT_NEAR(c.inner.y0, 60, 1.0);
    // Comparing the larger and smaller magnitudes lets the check hold whichever of a and b carries
    // the long axis.
    EXPECT_NEAR(std::max(std::fabs(c.inner.a), std::fabs(c.inner.b)), 30, 1.5);
    EXPECT_NEAR(std::min(std::fabs(c.inner.a), std::fabs(c.inner.b)), 22.5, 1.5);
}

TEST(InnerEllipse, ConsistencyCheckNeedsTheRequiredShareOfThirtyTwoPoints) {
    // The search runs on level 1; level 0 is then repainted flat except for
    // gradient patches facing inwards at `kept` of the 32 check points.
    sx_options o = sx_options_make_default();
    o.inner_ellipse_search_scale = 1;
    o.scales[1] = 1;
    InnerFixture probe(o);
    const sx_candidate found = probe.search();
    ASSERT_EQ(found.state, SX_STATE_INNER_ELLIPSE);
    float t[32], x[32], y[32];
    uint8_t normal[32];
    // The 32 parameters are evenly spaced over a full turn; 6.2831855f is 2 pi in float.
    for (int k = 0; k < 32; ++k) t[k] = static_cast<float>(k) * (6.2831855f / 32);
    sx_ell_eval_with_octant_f32(&found.inner, t, 32, x, y, normal);

    // With the required proportion at 0.5, 16 of 32 points meets the bound, while 15 of 32 (0.47)
    // falls short.
    for (const auto& [kept, accepted] : {std::pair{15, false}, std::pair{16, true}}) {
        InnerFixture f(o);
        f.options.inner_ellipse_do_check = 1;
        f.options.inner_ellipse_required_proportion_of_consistent = 0.5f;
        sx_image_u8* level0 = f.session->buffers->pyramid[0];
        // Level 0 becomes a flat 128, so only the painted patches carry gradients.
        for (int32_t row = 0; row < level0->height; ++row) std::fill_n(level0->data + row * level0->step, level0->width, 128);
        for (int k = 0; k < kept; ++k) {
            // A ramp rising along the middle of the expected code's sector.
            const int code = (normal[k] + 4) % 8;
            const double phi = (45.0 * code + 22.5) * 3.14159265358979 / 180;
            // Each patch is centred on the point rounded to the nearest pixel.
            const int px = static_cast<int>(std::floor(x[k] + 0.5f)), py = static_cast<int>(std::floor(y[k] + 0.5f));
            for (int dy = -1; dy <= 1; ++dy) {
                for (int dx = -1; dx <= 1; ++dx) {
                    // The sine term is subtracted because rows grow downwards. The offset dx cos -
                    // dy sin stays within about 1.41 in magnitude, so values stay near 128 +- 42
                    // and fit in a byte.
                    level0->data[(py + dy) * level0->step + px + dx] =
                        static_cast<uint8_t>(128 + 30 * (dx * std::cos(phi) - dy * std::sin(phi)));
                }
            }
        }
        // Only the painted points count, so the count equals kept exactly.
        EXPECT_EQ(sx_inner_ellipse_consistent_points(level0, &found.inner), kept);
        EXPECT_EQ(f.search().state, accepted ? SX_STATE_INNER_ELLIPSE : SX_STATE_OUTER_ELLIPSE) << kept;
    }
}
