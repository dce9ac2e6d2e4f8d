// Homography up to rotation from the outer and inner ellipses, and the
// symmetric eigen solver it uses.
#include "stages_fixtures.h"

#include "../src/sx_stages.h"

namespace {


sx_ell_impl_f64 conic_of(const sx_ell_params_f64& p) {
    sx_ell_impl_f64 c{};
    // A failed conversion is flagged here, but the zeroed conic is still returned to the caller.
    EXPECT_EQ(sx_ell_params_to_impl_f64(&p, &c), SX_OK);
    return c;
}

// H is wrapped as a 3 x 3 view, so vx_homog_from_ellipses writes into it; the raw status goes to
// the optional pointer, and any status other than SX_OK yields nullopt.
std::optional<Mat3> homography(const sx_ell_params_f64& outer, const sx_ell_params_f64& inner, int32_t* status = nullptr) {
    Mat3 H{};
    sx_matrix_f64 view = sx_matrix_wrap_array_f64(H.data(), 3, 3);
    const sx_ell_impl_f64 o = conic_of(outer), i = conic_of(inner);
    const int32_t s = vx_homog_from_ellipses(&o, &i, &view);
    if (status != nullptr) *status = s;
    if (s != SX_OK) return std::nullopt;
    return H;
}

}  // namespace

// For concentric circles seen front-on, the truth is scale r plus translation to the centre; the
// result must equal it up to a rotation without a mirror (det > 0).
TEST(AmbigHomography, CirclesFrontOnGiveAScaledRotationAboutTheCentre) {
    for (const double r : {1.0, 30.0, 210.5}) {
        const auto H = homography({120.5, 80.25, r, r, 0}, {120.5, 80.25, 0.75 * r, 0.75 * r, 0.3});
        ASSERT_TRUE(H) << r;
        const Mat3 truth{r, 0, 120.5, 0, r, 80.25, 0, 0, 1};
        const auto [det, off] = rotation_residual(truth, *H);
        EXPECT_GT(det, 0) << r;
        EXPECT_LT(off, 1e-9) << r;
    }
}

// The first argument always becomes the unit circle: the length of the first column over [8] is
// the map's scale at the origin, 20 for the big circle and 15 when swapped.
TEST(AmbigHomography, OuterEllipseAlwaysBecomesTheUnitCircle) {
    const sx_ell_params_f64 big{50, 40, 20, 20, 0}, small{50, 40, 15, 15, 0};
    const auto H = homography(big, small);
    const auto swapped = homography(small, big);
    ASSERT_TRUE(H && swapped);
    // Scale of the map at the origin: 20 one way, 15 the other.
    EXPECT_NEAR(std::hypot((*H)[0], (*H)[3]) / (*H)[8], 20, 1e-9);
    EXPECT_NEAR(std::hypot((*swapped)[0], (*swapped)[3]) / (*swapped)[8], 15, 1e-9);
}

TEST(AmbigHomography, FailuresGiveTheirStatusAndTheCandidateKeepsItsState) {
    struct Case {
        const char* what;
        sx_ell_params_f64 outer;
        sx_ell_params_f64 inner;
        int32_t state;  // after sx_ambig_homogs from state 2
    };
    const Case cases[] = {
        {"zero semi-axis", {50, 40, 0, 20, 0}, {50, 40, 15, 15, 0}, SX_STATE_INNER_ELLIPSE},
        {"not finite", {50, 40, NAN, 20, 0}, {50, 40, 15, 15, 0}, SX_STATE_INNER_ELLIPSE},
        {"state 1 is not touched", {50, 40, 20, 20, 0}, {50, 40, 15, 15, 0}, SX_STATE_OUTER_ELLIPSE},
    };
    for (const Case& c : cases) {
        sx_candidate cand{};
        // Only the case whose name starts with 's' begins in the outer-ellipse state; the rest
        // start in the inner-ellipse state.
        cand.state = c.what[0] == 's' ? SX_STATE_OUTER_ELLIPSE : SX_STATE_INNER_ELLIPSE;
        cand.outer = c.outer;
        cand.inner = c.inner;
        sx_ambig_homogs(&cand, 1);
        EXPECT_EQ(cand.state, c.state) << c.what;
        // cand is zero-initialised, so an untouched homography stays all zeros.
        for (double v : cand.ambig_homog) EXPECT_EQ(v, 0.0) << c.what;
    }
}

TEST(AmbigHomography, DegeneratePencilsGiveStatus15) {
    // Identical conics: the pencil's cubic is a perfect cube and q is 0.
    const sx_ell_impl_f64 circle = conic_of({10, 10, 5, 5, 0});
    Mat3 H{};
    sx_matrix_f64 view = sx_matrix_wrap_array_f64(H.data(), 3, 3);
    EXPECT_EQ(vx_homog_from_ellipses(&circle, &circle, &view), 15);
    // A singular conic (a pair of lines x y = 0).
    const sx_ell_impl_f64 lines{0, 1, 0, 0, 0, 0};
    // A singular outer conic gives status 14.
    EXPECT_EQ(vx_homog_from_ellipses(&lines, &circle, &view), 14);
    const sx_ell_impl_f64 nan{NAN, 0, 1, 0, 0, -1};
    const int32_t status = vx_homog_from_ellipses(&circle, &nan, &view);
    EXPECT_TRUE(status == 14 || status == 15) << status;
    // None of the failures wrote into H.
    EXPECT_TRUE(std::all_of(H.begin(), H.end(), [](double v) { return v == 0.0; }));
}

TEST(EigenSymmetric, DecomposesAndSortsDescending) {
    // A symmetric matrix with trace 9, which the eigenvalues must sum to.
    const Mat3 A{4, 1, -2, 1, 2, 0, -2, 0, 3};
    Mat3 work = A, V{};
    double e[3];
    sx_matrix_f64 av = sx_matrix_wrap_array_f64(work.data(), 3, 3), vv = sx_matrix_wrap_array_f64(V.data(), 3, 3);
    sx_vector_f64 ev = sx_vector_wrap_array_f64(e, 3);
    vx_eigen_symmv_workspace* w = vx_eigen_symmv_alloc_64f(3);
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(vx_eigen_symmv_64f(&av, &ev, &vv, w), SX_OK);
    // Freeing clears the caller's workspace pointer.
    vx_eigen_symmv_free_64f(&w);
    EXPECT_EQ(w, nullptr);
    // Sorting reorders the eigenvalues and the columns of V together.
    vx_eigen_symmv_sort_val_desc_64f(&ev, &vv);
    EXPECT_GE(e[0], e[1]);
    EXPECT_GE(e[1], e[2]);
    EXPECT_NEAR(e[0] + e[1] + e[2], 9, 1e-12);
    for (int j = 0; j < 3; ++j) {
        for (int i = 0; i < 3; ++i) {
            // Row i of A times column j of V, since the eigenvectors are stored as columns in
            // row-major order.
            const double Av = A[i * 3] * V[j] + A[i * 3 + 1] * V[3 + j] + A[i * 3 + 2] * V[6 + j];
            EXPECT_NEAR(Av, e[j] * V[i * 3 + j], 1e-12);
            double dot = 0;
            // Columns i and j of V must be orthonormal.
            for (int k = 0; k < 3; ++k) dot += V[k * 3 + i] * V[k * 3 + j];
            EXPECT_NEAR(dot, i == j ? 1 : 0, 1e-12);
        }
    }
    // A 1 x 1 matrix: its entry and the eigenvector 1.
    double one = -2.5, value = 0, vec = 0;
    sx_matrix_f64 m1 = sx_matrix_wrap_array_f64(&one, 1, 1), v1 = sx_matrix_wrap_array_f64(&vec, 1, 1);
    sx_vector_f64 e1 = sx_vector_wrap_array_f64(&value, 1);
    vx_eigen_symmv_workspace* w1 = vx_eigen_symmv_alloc_64f(1);
    // For a 1 x 1 matrix, the eigenvalue is the entry itself and the eigenvector is 1.
    ASSERT_EQ(vx_eigen_symmv_64f(&m1, &e1, &v1, w1), SX_OK);
    vx_eigen_symmv_free_64f(&w1);
    EXPECT_EQ(value, -2.5);
    EXPECT_EQ(vec, 1.0);
}
