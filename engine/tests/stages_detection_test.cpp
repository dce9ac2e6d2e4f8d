// Rendered tags through stages 1 and 2 with the default options: outer and
// inner ellipses and the homography up to rotation against the renderer's truth.
#include "stages_fixtures.h"

namespace {

struct Truth {
    quorbtest::TagView view;
    quorbtest::Ellipse outer;
    quorbtest::Ellipse inner;
};

Truth truth_of(const quorbtest::TagPose& pose) {
    const auto view = quorbtest::viewTag(pose);
    return Truth{*view, *quorbtest::imageOfCircle(view->homography, 1.0), *quorbtest::imageOfCircle(view->homography, 0.75)};
}

// The candidate in state 3 or beyond whose outer centre is nearest the truth's.
const sx_candidate* nearest(const sx_session* s, const Truth& t) {
    const sx_candidate* best = nullptr;
    double best_d = 1e300;
    for (int32_t i = 0; i < s->results->count; ++i) {
        const sx_candidate& c = s->results->candidates[i];
        const double d = std::hypot(c.outer.x0 - t.outer.x, c.outer.y0 - t.outer.y);
        if (c.state >= SX_STATE_AMBIG_HOMOG && d < best_d) {
            best_d = d;
            best = &c;
        }
    }
    return best;
}

std::array<double, 2> map(const double* H, double x, double y) {
    const double w = H[6] * x + H[7] * y + H[8];
    return {(H[0] * x + H[1] * y + H[2]) / w, (H[3] * x + H[4] * y + H[5]) / w};
}

void expect_ellipse_near(const sx_ell_params_f64& found, const quorbtest::Ellipse& truth, double centre, double axes,
                         const std::string& where) {
    sx_ell_params_f64 e = found;
    sx_ell_fix_params_f64(&e);
    EXPECT_LT(std::hypot(e.x0 - truth.x, e.y0 - truth.y), centre) << where;
    EXPECT_NEAR(e.a / truth.a, 1, axes) << where;
    EXPECT_NEAR(e.b / truth.b, 1, axes) << where;
}

}  // namespace

// The outer ellipse is refined on level 0 and the inner search runs there:
// both land within half a pixel of the truth, axes within 1%, also for large
// tags seen from close by at a strong tilt (radius 200 at 50 degrees).
TEST(StagesDetection, RenderedTagsReachStateThreeNearTheTruth) {
    for (const auto& [w, h] : {std::pair{640, 480}, std::pair{1280, 720}}) {
        for (const double tilt : {0.0, 30.0, 50.0}) {
            for (const double radius : {30.0, 60.0, 100.0, 150.0, 200.0}) {
                const quorbtest::TagPose pose{w / 2 + 10.3, h / 2 + 5.7, radius, tilt, 20.0, 1000.0};
                const std::string where =
                    std::to_string(w) + "x" + std::to_string(h) + " tilt " + std::to_string(tilt) + " r " + std::to_string(radius);
                const Truth t = truth_of(pose);
                SessionPtr s = run_stages(render_tag(pose, w, h));
                const sx_candidate* c = nearest(s.get(), t);
                ASSERT_NE(c, nullptr) << where;
                EXPECT_EQ(c->polarity, 1) << where;
                expect_ellipse_near(c->outer, t.outer, 0.5, 0.01, where);
                expect_ellipse_near(c->inner, t.inner, 0.5, 0.01, where);
                // The unit circle lands on the outer ellipse, the origin near the tag centre.
                for (int k = 0; k < 8; ++k) {
                    const auto p = map(c->ambig_homog, std::cos(k * 0.785), std::sin(k * 0.785));
                    EXPECT_LT(sx_ell_to_point_dist_brute_force_f64(&c->outer, p[0], p[1]), 1e-5) << where;
                }
                const auto centre = map(c->ambig_homog, 0, 0);
                const auto truth_centre = quorbtest::mapPoint(t.view.homography, 0, 0);
                EXPECT_LT(std::hypot(centre[0] - truth_centre[0], centre[1] - truth_centre[1]), 0.5)
                    << where;
            }
        }
    }
}

// At 65 to 70 degrees of tilt the rectification of the detected pair can pick
// the mirror image; the result must still be the true map up to a rotation.
TEST(StagesDetection, ObliqueTagsKeepTheirHandedness) {
    for (const double tilt : {65.0, 66.0, 67.0, 69.0, 70.0}) {
        const quorbtest::TagPose pose{330.3, 245.7, 40, tilt, 20.0, 1000.0};
        const Truth t = truth_of(pose);
        SessionPtr s = run_stages(render_tag(pose, 640, 480));
        const sx_candidate* c = nearest(s.get(), t);
        ASSERT_NE(c, nullptr) << tilt;
        Mat3 H;
        std::copy_n(c->ambig_homog, 9, H.begin());
        const auto [det, off] = rotation_residual(t.view.homography, H);
        EXPECT_GT(det, 0) << tilt;
        EXPECT_NEAR(std::fabs(det), 1, 0.15) << tilt;
    }
}
