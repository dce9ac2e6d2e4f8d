// Pose: IPPE with refinement against the renderer's camera, the direct
// decomposition, the known-ellipse pose, rotation conversions, the pose
// getters and tracking's use of the known-ellipse pose.
#include "Angles.h"
#include "decoding_fixtures.h"

#include "ombrix/sx_testing.h"

#include <cstdio>
#include <numbers>

namespace {


// Both IPPE solutions side by side: R, t is the first and R2, t2 the second, with e1 and e2 their
// errors, which stay at -1 unless sx_pose_ippe writes them. The arrays are filled through views
// that ippe wraps around them.
struct Pose {
    double K[9], R[9], t[3], R2[9], t2[3];
    double e1 = -1, e2 = -1;
};

// Runs sx_pose_ippe on one homography with a solver workspace of sizes 6 and 8 that is made for
// this call and released before returning, so each call starts from a fresh workspace; refine is
// passed on as 1 or 0.
Pose ippe(const double intrinsics[3], const quorbtest::Mat3& H, bool refine) {
    Pose p;
    double h[9];
    std::copy(H.begin(), H.end(), h);
    const sx_matrix_f64 Hm = sx_matrix_wrap_array_f64(h, 3, 3);
    sx_matrix_f64 K = sx_matrix_wrap_array_f64(p.K, 3, 3), R = sx_matrix_wrap_array_f64(p.R, 3, 3),
                  R2 = sx_matrix_wrap_array_f64(p.R2, 3, 3);
    sx_vector_f64 t = sx_vector_wrap_array_f64(p.t, 3), t2 = sx_vector_wrap_array_f64(p.t2, 3);
    const sx_lsqnl_options o = sx_lsqnl_options_make_default();
    sx_lsqnl_workspace* w = nullptr;
    EXPECT_EQ(sx_lsqnl_workspace_create(&w, &o, 6, 8), SX_OK);
    sx_pose_ippe(intrinsics, &Hm, &K, &R, &t, &R2, &t2, &p.e1, &p.e2, refine ? 1 : 0, w);
    sx_lsqnl_workspace_release(&w);
    return p;
}

void expect_near(const double* a, const double* b, int n, double tolerance, const std::string& where) {
    for (int i = 0; i < n; ++i) EXPECT_NEAR(a[i], b[i], tolerance) << where << " entry " << i;
}

}  // namespace

TEST(Pose, FrontViewGivesTheIdentityAtDistanceZ) {
    // G = diag(1/Z, 1/Z, 1) in normalized coordinates: the tag centred on the
    // principal point at distance Z. At Z = 2.22 and 4.44 rounding takes
    // 1 - s^2 - u^2 slightly below 0, which must not make the pose NaN.
    const double intrinsics[3] = {800, 320, 240};
    for (const double Z : {2.22, 4.44, 12.5}) {
        const quorbtest::Mat3 H{800 / Z, 0, 320, 0, 800 / Z, 240, 0, 0, 1};
        for (const bool refine : {false, true}) {
            const Pose p = ippe(intrinsics, H, refine);
            const double I[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
            const double t[3] = {0, 0, Z};
            const std::string where = "Z " + std::to_string(Z) + (refine ? " refined" : "");
            expect_near(p.R, I, 9, 1e-6, where + " R1");
            // A frontal view leaves no second tilt to choose between, so the second solution must
            // equal the first.
            expect_near(p.R2, I, 9, 1e-6, where + " R2");
            expect_near(p.t, t, 3, 1e-6, where + " t1");
            expect_near(p.t2, t, 3, 1e-6, where + " t2");
            EXPECT_FALSE(std::isnan(p.e1)) << where;
            const double K[9] = {800, 0, 320, 0, 800, 240, 0, 0, 1};
            // K is rebuilt from the three intrinsics alone, f on the diagonal and the principal
            // point in the last column, and must match with zero tolerance.
            expect_near(p.K, K, 9, 0, "K");
        }
    }
}

TEST(Pose, IppeRecoversTheRenderedPose) {
    for (const auto& [tilt, roll] : {std::pair{20.0, 10.0}, {45.0, 200.0}, {60.0, 300.0}}) {
        const quorbtest::TagPose pose{350, 200, 80, tilt, roll, 900};
        const auto view = *quorbtest::viewTag(pose);
        // The renderer's camera is a row-major 3 by 3 matrix: entries 0, 2 and 5 are the focal
        // length and the principal point, the order sx_pose_ippe takes.
        const double intrinsics[3] = {view.camera[0], view.camera[2], view.camera[5]};
        const std::string where = "tilt " + std::to_string(tilt);
        for (const bool refine : {false, true}) {
            const Pose p = ippe(intrinsics, view.homography, refine);
            expect_near(p.R, view.rotation.data(), 9, 1e-6, where);
            expect_near(p.t, view.translation.data(), 3, 1e-5, where);
            // The rendered pose must come back as the first solution, so its error may not exceed
            // the second's.
            EXPECT_LE(p.e1, p.e2);
        }
    }
}

TEST(Pose, StageTwoPoseOfBothVariants) {
    const quorbtest::TagPose pose{300, 220, 70, 35, 40, 576};  // f = 0.9 x 640
    const auto view = *quorbtest::viewTag(pose);
    // The driver's intrinsics: f = 0.9 width, principal point at the frame centre.
    const double intrinsics[3] = {576, 320, 240};
    // The homography is moved by 20 pixels in x and y before the pose is taken; the check below
    // compares the pose only with this moved homography through the same intrinsics, not with the
    // renderer's rotation.
    const auto shift = quorbtest::multiply(quorbtest::Mat3{1, 0, 20, 0, 1, 20, 0, 0, 1}, view.homography);
    for (const int32_t variant : {1, 0}) {
        sx_candidate c{};
        c.state = SX_STATE_DECODED;
        std::copy(shift.begin(), shift.end(), c.full_homog);
        const sx_pose_options o{variant, 1};
        sx_pose_for_all_quorbs(intrinsics, &c, 1, &o);
        EXPECT_EQ(c.state, SX_STATE_POSE);
        // Reprojection through K [r1 r2 t] reproduces the homography.
        double H[9];
        sx_matrix_f64 Hm = sx_matrix_wrap_array_f64(H, 3, 3);
        sx_pke_pose_to_homography(intrinsics, &c.R_m, &c.t_v, &Hm);
        // The gap is the largest pixel distance over the five tag points homography_gap maps, so
        // 1e-4 bounds the reprojection at the centre and at radius 0.6.
        EXPECT_LT(homography_gap(H, shift), 1e-4) << variant;
    }
    // Candidates below state 5 are left alone.
    sx_candidate below{};
    below.state = SX_STATE_FULL_HOMOG;
    const sx_pose_options o{1, 1};
    sx_pose_for_all_quorbs(intrinsics, &below, 1, &o);
    EXPECT_EQ(below.state, SX_STATE_FULL_HOMOG);
}

TEST(Pose, Rotations) {
    double r[3];
    sx_vector_f64 rv = sx_vector_wrap_array_f64(r, 3);
    // A half turn about x: R - R^T is zero at an angle of pi, so the axis cannot come from the
    // antisymmetric part, and the result must still be (pi, 0, 0).
    double half[9] = {1, 0, 0, 0, -1, 0, 0, 0, -1};
    sx_matrix_f64 Hm = sx_matrix_wrap_array_f64(half, 3, 3);
    ASSERT_EQ(sx_rodrigues_mat_to_vec(&Hm, &rv), SX_OK);
    EXPECT_NEAR(r[0], std::numbers::pi, 1e-12);
    EXPECT_NEAR(r[1], 0, 1e-12);
    EXPECT_NEAR(r[2], 0, 1e-12);
    double identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    sx_matrix_f64 Im = sx_matrix_wrap_array_f64(identity, 3, 3);
    ASSERT_EQ(sx_rodrigues_mat_to_vec(&Im, &rv), SX_OK);
    EXPECT_EQ(r[0], 0);
    EXPECT_EQ(r[1], 0);
    EXPECT_EQ(r[2], 0);

    double R[9];
    sx_matrix_f64 Rm = sx_matrix_wrap_array_f64(R, 3, 3);
    // A norm of 1e-17 is far below the rounding of 1, so the matrix must be the identity with zero
    // tolerance: no trace of the tiny angle may show off the diagonal.
    r[0] = 1e-17, r[1] = 0, r[2] = 0;
    sx_rodrigues_vec_to_mat(&rv, &Rm);
    expect_near(R, identity, 9, 0, "tiny vector");

    // Round trips: vector to matrix to vector, Euler angles to matrix and back.
    for (const auto& v : {std::array<double, 3>{0.3, -0.2, 0.9}, {-2.0, 0.5, 1.0}, {0, 0, -3.0}}) {
        // The norms are about 0.97, 2.29 and 3, all below pi; mat-to-vec returns an angle of at
        // most pi, so only such vectors can come back unchanged.
        std::copy(v.begin(), v.end(), r);
        sx_rodrigues_vec_to_mat(&rv, &Rm);
        double back[3];
        sx_vector_f64 bv = sx_vector_wrap_array_f64(back, 3);
        ASSERT_EQ(sx_rodrigues_mat_to_vec(&Rm, &bv), SX_OK);
        expect_near(back, v.data(), 3, 1e-9, "rodrigues");
    }
    for (const auto& [a, b, c] : {std::tuple{0.4, -1.2, 2.9}, {-3.0, 1.5, 0.1}, {0.0, 0.0, 0.0}}) {
        sx_euler_to_mat_rot(a, b, c, &Rm);
        double a2, b2, c2;
        sx_mat_rot_to_euler(&Rm, &a2, &b2, &c2);
        EXPECT_NEAR(a2, a, 1e-12);
        EXPECT_NEAR(b2, b, 1e-12);
        EXPECT_NEAR(c2, c, 1e-12);
    }
}

namespace {

// The pose of a tag tilted about x, 10 units in front of a camera f = 500.
void tilted_pose(double tilt_deg, const std::array<double, 3>& t, double R[9], double tout[3]) {
    sx_matrix_f64 Rm = sx_matrix_wrap_array_f64(R, 3, 3);
    sx_euler_to_mat_rot(tilt_deg * kDeg, 0, 0, &Rm);
    std::copy(t.begin(), t.end(), tout);
}

// Builds the pixel homography K [r1 r2 t] of a pose and returns the image of the tag's unit circle
// under it, the outer ellipse a camera with these intrinsics would see.
sx_ell_params_f64 outer_ellipse_of(const double intrinsics[3], double R[9], double t[3]) {
    double H[9];
    const sx_matrix_f64 Rm = sx_matrix_wrap_array_f64(R, 3, 3);
    const sx_vector_f64 tv = sx_vector_wrap_array_f64(t, 3);
    sx_matrix_f64 Hm = sx_matrix_wrap_array_f64(H, 3, 3);
    sx_pke_pose_to_homography(intrinsics, &Rm, &tv, &Hm);
    quorbtest::Mat3 h;
    std::copy_n(H, 9, h.begin());
    const auto e = *quorbtest::imageOfCircle(h, 1.0);
    return sx_ell_params_f64{e.x, e.y, e.a, e.b, e.angle};
}

}  // namespace

TEST(Pose, KnownEllipsePoseFollowsAMovedTag) {
    const double intrinsics[3] = {500, 300, 200};
    double R0[9], t0[3], R1[9], t1[3];
    // Start and true pose share the 30 degree tilt; the tag moves by (0.5, 0.3) sideways and 1
    // closer, and only the moved tag's ellipse is given to sx_pose_ke, which starts from R0, t0.
    tilted_pose(30, {0, 0, 10}, R0, t0);
    tilted_pose(30, {0.5, 0.3, 9}, R1, t1);
    const sx_ell_params_f64 seen = outer_ellipse_of(intrinsics, R1, t1);
    const sx_matrix_f64 R0m = sx_matrix_wrap_array_f64(R0, 3, 3);
    const sx_vector_f64 t0v = sx_vector_wrap_array_f64(t0, 3);
    double R[9], t[3];
    sx_matrix_f64 Rm = sx_matrix_wrap_array_f64(R, 3, 3);
    sx_vector_f64 tv = sx_vector_wrap_array_f64(t, 3);
    ASSERT_EQ(sx_pose_ke(&R0m, &t0v, intrinsics, &seen, &Rm, &tv), SX_OK);
    expect_near(t, t1, 3, 1e-4, "t");
    // The circle's image matches what was seen (the turn about the tag's own
    // normal is free).
    const sx_ell_params_f64 found = outer_ellipse_of(intrinsics, R, t);
    EXPECT_NEAR(found.x0, seen.x0, 1e-3);
    EXPECT_NEAR(found.y0, seen.y0, 1e-3);

    // No workspace: status 1 and the outputs untouched.
    std::fill(R, R + 9, 7.0);
    // Failing the first allocation leaves sx_pose_ke without a workspace; the failure is switched
    // off with 0 before the checks so that later allocations succeed.
    sx_testing_fail_allocation(1);
    EXPECT_EQ(sx_pose_ke(&R0m, &t0v, intrinsics, &seen, &Rm, &tv), SX_ERR_ALLOCATION);
    sx_testing_fail_allocation(0);
    EXPECT_EQ(R[4], 7.0);
}

// Two frames of one session with tracking on: a tag decoded in both keeps its
// id (mark 2); a tag whose second-frame candidate stopped before decoding
// inherits the first frame's id and code (mark 1) with its pose refined from
// the first frame's.
TEST(Pose, TrackingInheritsTheRefinedPose) {
    sx_options o = sx_options_make_default();
    o.multi_quorbs = 1;
    o.stage3_use_tracking_logic = 1;
    SessionPtr s = make_session(640, 480, o);
    const double intrinsics[3] = {500, 300, 200};

    // Builds a candidate in the given state from a pose: K for f = 500 at (300, 200), the full
    // homography as K [r1 r2 t] and the outer ellipse as the image of the unit circle, so stage 3
    // sees pose, homography and ellipse that agree. The views set here point into the local c,
    // which is why run_frame calls sx_candidate_point_views again after copying into the session.
    auto posed = [&](const double R[9], const double t[3], const char* code, int32_t state) {
        sx_candidate c{};
        c.state = state;
        sx_candidate_point_views(&c);
        std::copy_n(R, 9, c.R);
        std::copy_n(t, 3, c.t);
        const double K[9] = {500, 0, 300, 0, 500, 200, 0, 0, 1};
        std::copy_n(K, 9, c.K);
        sx_pke_pose_to_homography(intrinsics, &c.R_m, &c.t_v, &c.full_homog_m);
        quorbtest::Mat3 h;
        std::copy_n(c.full_homog, 9, h.begin());
        const auto e = *quorbtest::imageOfCircle(h, 1.0);
        c.outer = sx_ell_params_f64{e.x, e.y, e.a, e.b, e.angle};
        std::snprintf(c.code, sizeof c.code, "%s", code);
        return c;
    };
    double R0[9], t0[3], R1[9], t1[3];
    tilted_pose(30, {0, 0, 10}, R0, t0);
    tilted_pose(30, {0.4, 0.2, 9.5}, R1, t1);
    // A second tag 3 units to the right, moved 0.1 further right in the second frame and decoded
    // with the same code both times.
    const double right[3] = {3, 0, 10};
    const double right_moved[3] = {3.1, 0, 10};
    run_frame(s.get(), {posed(R0, t0, "4abcdefgh", SX_STATE_POSE), posed(R0, right, "5zzzzzzzz", SX_STATE_POSE)});
    ASSERT_EQ(sx_get_number_of_quorbs(s.get()), 2);

    // Second frame: the left tag moved to R1, t1 but stopped at the ambiguous homography with no
    // code, so its id, code and pose can only come from the first frame through tracking.
    sx_candidate undecoded = posed(R1, t1, "", SX_STATE_AMBIG_HOMOG);
    std::fill(undecoded.R, undecoded.R + 9, 0.0);  // stale values must not survive
    run_frame(s.get(), {undecoded, posed(R0, right_moved, "5zzzzzzzz", SX_STATE_DECODED)});
    const sx_candidate& inherited = s->results->candidates[0];
    EXPECT_EQ(inherited.id, 1000);
    EXPECT_EQ(inherited.tracking_mark, SX_MARK_PROXIMITY);
    EXPECT_STREQ(inherited.code, "4abcdefgh");
    // t must reach t1, the moved pose, within 1e-3: the inherited pose is refined, not copied from
    // t0.
    expect_near(inherited.t, t1, 3, 1e-3, "inherited t");
    EXPECT_EQ(s->results->candidates[1].id, 1001);
    EXPECT_EQ(s->results->candidates[1].tracking_mark, SX_MARK_CODE);

    // When the refinement cannot run, the previous pose is taken over.
    run_frame(s.get(), {posed(R0, t0, "4abcdefgh", SX_STATE_POSE)});
    undecoded = posed(R1, t1, "", SX_STATE_AMBIG_HOMOG);
    std::fill(undecoded.R, undecoded.R + 9, 0.0);
    // With allocations failing the refinement cannot run, so R and t must equal the previous
    // frame's exactly.
    sx_testing_fail_allocation(1);
    run_frame(s.get(), {undecoded});
    sx_testing_fail_allocation(0);
    const sx_candidate& kept = s->results->candidates[0];
    EXPECT_EQ(kept.tracking_mark, SX_MARK_PROXIMITY);
    expect_near(kept.R, R0, 9, 0, "kept R");
    expect_near(kept.t, t0, 3, 0, "kept t");
}

TEST(Pose, Getters) {
    const quorbtest::TagPose pose{320, 240, 100, 30, 0, 576};
    sx_options o = sx_options_make_default();
    SessionPtr s = make_session(640, 480, o);
    const auto view = *quorbtest::viewTag(pose);
    sx_candidate c{};
    c.state = SX_STATE_DECODED;
    std::copy(view.homography.begin(), view.homography.end(), c.full_homog);
    std::snprintf(c.code, sizeof c.code, "%s", "4abcdefgh");
    c.outer = sx_ell_params_f64{320, 240, 100, 100, 0};
    const double intrinsics[3] = {576, 320, 240};
    const sx_pose_options po{1, 1};
    // The pose is computed before the frame runs, so the session's report carries it for
    // sx_get_quorb_pose.
    sx_pose_for_all_quorbs(intrinsics, &c, 1, &po);
    run_frame(s.get(), {c});
    const int32_t id = sx_get_quorb_id(s.get(), 0);
    double K[9], R[9], t[3];
    // sx_get_quorb_pose returns the stored stage pose; sx_compute_quorb_pose below recomputes it
    // from caller intrinsics and writes them into K, as K[2] = 320.25 shows.
    ASSERT_EQ(sx_get_quorb_pose(s.get(), id, K, R, t), SX_OK);
    expect_near(R, view.rotation.data(), 9, 1e-6, "stage pose R");
    // Caller intrinsics in image pixels: the pixel homography is shifted by a
    // quarter pixel, which a principal point moved by as much absorbs.
    ASSERT_EQ(sx_compute_quorb_pose(s.get(), id, K, R, t, 576, 320.25, 240.25), SX_OK);
    expect_near(R, view.rotation.data(), 9, 1e-6, "computed R");
    expect_near(t, view.translation.data(), 3, 1e-5, "computed t");
    EXPECT_EQ(K[2], 320.25);
    EXPECT_EQ(sx_compute_quorb_pose(s.get(), id + 1, K, R, t, 576, 320, 240), SX_ERR_NO_SUCH_ID);

    uint32_t pixels[16];
    // A null buffer, or a width of 1 with otherwise the same arguments, is rejected; a 4 by 4
    // request into 16 pixels is accepted.
    EXPECT_EQ(sx_get_quorb_undistorted(s.get(), id, nullptr, 4, 4, -1, -1, 2, 2), SX_ERR_BAD_ARGUMENT);
    EXPECT_EQ(sx_get_quorb_undistorted(s.get(), id, pixels, 1, 4, -1, -1, 2, 2), SX_ERR_BAD_ARGUMENT);
    EXPECT_EQ(sx_get_quorb_undistorted(s.get(), id, pixels, 4, 4, -1, -1, 2, 2), SX_OK);
}
