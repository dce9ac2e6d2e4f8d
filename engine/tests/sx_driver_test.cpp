/*
 * Exercises the detection driver through the public session API. Candidates are handed to
 * run_frame, and the tests check which tag and ellipse ids come back, how candidates with the same
 * code merge, how single-tag mode keeps one decoded candidate, and how tracking carries ids, codes
 * and poses from one frame to the next. Two helpers build options from the defaults and list the
 * reported ids in index order. The last tests check three things: copied results point into their
 * own arrays, a flat frame reports nothing for any scale setting, and a failed driver allocation
 * empties the frame's report without leaking.
 */
#include "ombrix/sx_engine.h"
#include "ombrix/sx_testing.h"

#include "engine_fixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// Starts from the defaults, so every other option keeps its default value. Only the multi-tag
// switch and the stage-3 tracking flag change, and tracking is off unless asked for.
sx_options multi(int32_t multi_quorbs, int32_t tracking = 0) {
    sx_options o = sx_options_make_default();
    o.multi_quorbs = multi_quorbs;
    o.stage3_use_tracking_logic = tracking;
    return o;
}

// Collects ids for indices 0 to count - 1 in report order. An empty vector is how these tests
// express that no tag was reported.
std::vector<int32_t> reported_ids(const sx_session* s) {
    std::vector<int32_t> ids;
    for (int32_t i = 0; i < sx_get_number_of_quorbs(s); ++i) ids.push_back(sx_get_quorb_id(s, i));
    return ids;
}

}  // namespace

// Each case runs one frame on a fresh 640 x 480 session. Tag ids start at 1000 and ellipse ids at
// 10000, so the expected lists count from those starts. Merged duplicates still leave both
// ellipses, and a dropped candidate adds none (three undecoded candidates give two ellipses). In
// single-tag mode the decoded candidate nearest (320, 240) wins: 30 px beats 50 px, so id 1001 is
// kept, and the undecoded candidate at distance 0 is not chosen. On a 10 px tie the lower index
// keeps id 1000.
TEST(Merge, DuplicatesAndSingleTagSelection) {
    const char* code = "4abcdefgh";
    struct Case {
        const char* what;
        int32_t multi_quorbs;
        std::vector<sx_candidate> candidates;
        std::vector<int32_t> ids;
        int32_t n_ellipses;
    };
    // The 640 x 480 session's reference point is (320, 240) in crop coordinates.
    const Case cases[] = {
        {"same code 10 px apart is one tag",
         1,
         {make_candidate(100, 100, 40, code, SX_STATE_DECODED), make_candidate(110, 100, 45, code, SX_STATE_POSE)},
         {1000},
         2},
        {"same code 25 px apart is two tags",
         1,
         {make_candidate(100, 100, 40, code, SX_STATE_DECODED), make_candidate(125, 100, 40, code, SX_STATE_DECODED)},
         {1000, 1001},
         2},
        {"semi-axes 20 apart are two tags",
         1,
         {make_candidate(100, 100, 40, code, SX_STATE_DECODED), make_candidate(100, 100, 60, code, SX_STATE_DECODED)},
         {1000, 1001},
         2},
        {"other codes are two tags",
         1,
         {make_candidate(100, 100, 40, code, SX_STATE_DECODED),
          make_candidate(100, 100, 40, "4abcdefgi", SX_STATE_DECODED)},
         {1000, 1001},
         2},
        {"undecoded candidates only add ellipses",
         1,
         {make_candidate(100, 100, 40, "", SX_STATE_OUTER_ELLIPSE),
          make_candidate(200, 100, 40, "", SX_STATE_FULL_HOMOG), make_candidate(300, 100, 40, "", SX_STATE_DROPPED)},
         {},
         2},
        {"single tag keeps the nearest", 0,
         {make_candidate(370, 240, 40, code, SX_STATE_DECODED),
          make_candidate(320, 270, 40, "4abcdefgi", SX_STATE_DECODED),
          make_candidate(320, 240, 40, "", SX_STATE_INNER_ELLIPSE)},
         {1001},
         1},
        {"single tag with nothing decoded drops everything", 0,
         {make_candidate(320, 240, 40, "", SX_STATE_FULL_HOMOG)},
         {},
         0},
        {"single tag: the lowest index wins a tie", 0,
         {make_candidate(330, 240, 40, code, SX_STATE_DECODED),
          make_candidate(310, 240, 40, "4abcdefgi", SX_STATE_DECODED)},
         {1000},
         1},
    };
    // The ellipse count is asserted before the loop indexes ellipses, so a wrong count stops the
    // test instead of asking for ids past the report.
    for (const Case& c : cases) {
        SessionPtr s = make_session(640, 480, multi(c.multi_quorbs));
        run_frame(s.get(), c.candidates);
        EXPECT_EQ(reported_ids(s.get()), c.ids) << c.what;
        ASSERT_EQ(sx_get_number_of_ellipses(s.get()), c.n_ellipses) << c.what;
        // Ellipse ids are consecutive from 10000 in report order on each fresh session.
        for (int32_t i = 0; i < c.n_ellipses; ++i) EXPECT_EQ(sx_get_ellipse_id(s.get(), i), 10000 + i) << c.what;
    }
}

// One outer ellipse with centre (100, 50), semi-axes 30 and 10 and angle 0.5 rad. The 3 x 3
// homography, read row-major here, must send the unit-circle point (1, 0) to the end of the first
// semi-axis in frame-normalised coordinates.
TEST(Merge, EllipseHomographyMapsTheUnitCircleOntoTheEllipse) {
    SessionPtr s = make_session(640, 480, multi(1));
    sx_candidate c = make_candidate(100, 50, 0, "", SX_STATE_OUTER_ELLIPSE);
    c.outer = sx_ell_params_f64{100, 50, 30, 10, 0.5};
    run_frame(s.get(), {c});
    double E[9];
    ASSERT_EQ(sx_get_ellipse_homography(s.get(), 10000, E), SX_OK);
    // Unit-circle point (1, 0) lands at the end of semi-axis a, normalized.
    const double px = (E[0] + E[2]) / (E[6] + E[8]);
    // Multiplying E by the homogeneous point (1, 0, 1) gives (E[0] + E[2], E[3] + E[5], E[6] +
    // E[8]). Dividing by the third coordinate projects it.
    const double py = (E[3] + E[5]) / (E[6] + E[8]);
    // Expected point: centre plus 30 (cos 0.5, sin 0.5), plus the 0.75 offset that the session
    // getter tests also expect for a full-frame crop, divided by 640 and 480.
    EXPECT_NEAR(px, (100 + 30 * std::cos(0.5) + 0.75) / 640, 1e-12);
    EXPECT_NEAR(py, (50 + 30 * std::sin(0.5) + 0.75) / 480, 1e-12);
}

TEST(Tracking, IdsFollowTagsAcrossFrames) {
    const char* code = "4abcdefgh";
    {
        // Off: every decode gets a new id.
        SessionPtr s = make_session(640, 480, multi(0, 0));
        run_frame(s.get(), {make_candidate(320, 240, 40, code, SX_STATE_POSE)});
        run_frame(s.get(), {make_candidate(330, 240, 40, code, SX_STATE_POSE)});
        // With tracking off, the second decode gets the next id, 1001, even though the code
        // matches and the tag moved only 10 px.
        EXPECT_EQ(reported_ids(s.get()), (std::vector<int32_t>{1001}));
    }
    {
        // Code match within 100 px keeps the id with mark 2; beyond, a new id.
        SessionPtr s = make_session(640, 480, multi(1, 1));
        run_frame(s.get(), {make_candidate(100, 100, 40, code, SX_STATE_POSE),
                            make_candidate(400, 100, 40, "4zzzzzzzz", SX_STATE_POSE)});
        EXPECT_EQ(reported_ids(s.get()), (std::vector<int32_t>{1000, 1001}));
        // Frame 2: the other code moved 200 px, beyond the limit, and gets 1002. The first code
        // moved 90 px and keeps 1000. Report order follows candidate order, not id order.
        run_frame(s.get(), {make_candidate(400, 300, 40, "4zzzzzzzz", SX_STATE_DECODED),
                            make_candidate(190, 100, 40, code, SX_STATE_DECODED)});
        EXPECT_EQ(reported_ids(s.get()), (std::vector<int32_t>{1002, 1000}));
        // candidates[1] is the one at (190, 100), matched by code. candidates[0] is the far one,
        // marked new.
        EXPECT_EQ(s->results->candidates[1].tracking_mark, SX_MARK_CODE);
        EXPECT_EQ(s->results->candidates[0].tracking_mark, SX_MARK_NEW);
    }
}

TEST(Tracking, AnUndecodedCandidateNearATrackedTagInheritsIt) {
    const char* code = "4abcdefgh";
    const double kPi = 3.14159265358979;
    SessionPtr s = make_session(640, 480, multi(0, 1));
    // The last argument gives this decoded, posed candidate a 30 degree rotation, which the next
    // frame must carry over.
    run_frame(s.get(), {make_candidate(300, 200, 40, code, SX_STATE_POSE, 30 * kPi / 180)});
    ASSERT_EQ(reported_ids(s.get()), (std::vector<int32_t>{1000}));
    // Next frame: only the homography up to rotation was found, 6 px away.
    run_frame(s.get(), {make_candidate(305, 203, 41, "", SX_STATE_AMBIG_HOMOG)});
    // The undecoded candidate lies (5, 3) from the tracked tag, about 5.8 px, so it takes over id
    // 1000.
    ASSERT_EQ(reported_ids(s.get()), (std::vector<int32_t>{1000}));
    const sx_candidate& c = s->results->candidates[0];
    // Inheriting raises the state to pose and copies the earlier code into the candidate.
    EXPECT_EQ(c.state, SX_STATE_POSE);
    EXPECT_EQ(c.tracking_mark, SX_MARK_PROXIMITY);
    EXPECT_STREQ(c.code, code);
    char reported[10];
    // Ten characters hold the nine-character code and its terminator.
    ASSERT_EQ(sx_get_quorb_vxcode(s.get(), 1000, reported), SX_OK);
    EXPECT_STREQ(reported, code);
    // Turned to the previous orientation (1 degree steps), circles re-derived
    // from the pose. The previous pose is face-on, where tilting changes the
    // circle's image only to second order: the refinement's normal equations
    // are singular and the previous pose is kept (a tilted tag is followed,
    // see the pose tests).
    const double angle = std::atan2(c.full_homog[3], c.full_homog[0]);
    // The rotation angle read from the first column of the full homography equals the earlier 30
    // degrees, not anything taken from the new ambiguous homography.
    EXPECT_NEAR(angle, 30 * kPi / 180, 1e-6);
    // Centre and outer semi-axis come from the earlier pose (300, 200, 40), not from the new
    // candidate's (305, 203, 41). Semi-axis signs are ignored and only their lengths are checked.
    EXPECT_NEAR(c.outer.x0, 300, 1e-9);
    EXPECT_NEAR(c.outer.y0, 200, 1e-9);
    EXPECT_NEAR(std::fabs(c.outer.a), 40, 1e-9);
    EXPECT_NEAR(std::fabs(c.inner.b), 30, 1e-9);
    // Compared element by element: after inheritance both homographies hold the same nine values.
    EXPECT_EQ(std::vector<double>(c.full_homog, c.full_homog + 9),
              std::vector<double>(c.ambig_homog, c.ambig_homog + 9));
    EXPECT_EQ(c.K[0], 500);  // copied from the previous candidate

    // Farther than 100 px: nothing to inherit, nothing decoded, no tag.
    run_frame(s.get(), {make_candidate(340, 340, 50, "", SX_STATE_AMBIG_HOMOG)});
    // (340, 340) is about 146 px from the tracked centre (300, 200), so nothing is inherited. An
    // undecoded candidate alone reports no tag.
    EXPECT_TRUE(reported_ids(s.get()).empty());
}

// sx_copy_results copies the current results into the previous slot. Each matrix and vector header
// in the copy must point at the copy's own arrays, so the headers stay valid when the source
// results are overwritten by the next frame.
TEST(Driver, CopiedResultsViewTheirOwnStorage) {
    SessionPtr s = make_session(64, 64, multi(1));
    run_frame(s.get(), {make_candidate(10, 10, 5, "4abcdefgh", SX_STATE_POSE)});
    sx_copy_results(s->previous, s->results);
    const sx_candidate& c = s->previous->candidates[0];
    EXPECT_EQ(c.ambig_homog_m.data, c.ambig_homog);
    EXPECT_EQ(c.full_homog_m.data, c.full_homog);
    EXPECT_EQ(c.K_m.data, c.K);
    EXPECT_EQ(c.R_m.data, c.R);
    EXPECT_EQ(c.R2_m.data, c.R2);
    EXPECT_EQ(c.t_v.data, c.t);
    EXPECT_EQ(c.t2_v.data, c.t2);
    // Header shapes are copied too: 3 rows for the homography and 3 entries for the translation.
    EXPECT_EQ(c.full_homog_m.rows, 3);
    EXPECT_EQ(c.t_v.size, 3);
}

// Three option sets are tried: the defaults, all five scales on, and all five off. A flat grey 160
// x 120 frame is preprocessed and detected twice per session, and no tag or ellipse is found with
// any scale set.
TEST(Driver, UniformFrameGivesNoTagsWhateverTheScales) {
    sx_options all = multi(1);
    std::fill(std::begin(all.scales), std::end(all.scales), 1);
    sx_options none = multi(1);
    std::fill(std::begin(none.scales), std::end(none.scales), 0);
    for (const sx_options& o : {sx_options_make_default(), all, none}) {
        SessionPtr s = make_session(160, 120, o);
        const std::vector<uint8_t> grey(160 * 120, 128);
        for (int frame = 0; frame < 2; ++frame) {
            // Null output and chroma buffers with zero strides: only the crop and pyramid are
            // filled.
            EXPECT_EQ(sx_preprocess(s.get(), grey.data(), 0, 160, nullptr, 0, nullptr, 0), SX_OK);
            EXPECT_EQ(sx_detect_and_track(s.get()), SX_OK);
            EXPECT_EQ(sx_get_number_of_quorbs(s.get()), 0);
            EXPECT_EQ(sx_get_number_of_ellipses(s.get()), 0);
        }
        // Preprocess advances the frame counter, so two frames give 2.
        EXPECT_EQ(s->frame_counter, 2);
    }
}

// Repeated for thread counts of 3, 1, 0, negative and huge. In each run, detection still returns
// SX_OK when its allocation fails, reports nothing, and leaves the live allocation count where it
// was.
TEST(Driver, WithoutTheFittedEllipseTableTheFrameReportsNothing) {
    for (const int32_t threads : {3, 1, 0, -5, 1 << 30}) {
        sx_options o = multi(1);
        o.propafit_n_threads = threads;
        SessionPtr s = make_session(64, 64, o);
        const std::vector<uint8_t> grey(64 * 64, 128);
        sx_preprocess(s.get(), grey.data(), 0, 64, nullptr, 0, nullptr, 0);
        // One tag is reported first, so the zero counts afterwards show that the failed frame
        // cleared the earlier report rather than keeping it.
        run_frame(s.get(), {make_candidate(32, 32, 10, "4abcdefgh", SX_STATE_DECODED)});
        ASSERT_EQ(sx_get_number_of_quorbs(s.get()), 1);
        // The driver's only allocation is the table; make it fail.
        const int32_t live = sx_testing_live_allocations();
        // Fails the very next allocation. It is reset to 0 right after detection so later
        // allocations in the loop succeed.
        sx_testing_fail_allocation(1);
        EXPECT_EQ(sx_detect_and_track(s.get()), SX_OK);
        sx_testing_fail_allocation(0);
        EXPECT_EQ(sx_get_number_of_quorbs(s.get()), 0) << threads;
        EXPECT_EQ(sx_get_number_of_ellipses(s.get()), 0) << threads;
        EXPECT_EQ(sx_testing_live_allocations(), live);
    }
}
