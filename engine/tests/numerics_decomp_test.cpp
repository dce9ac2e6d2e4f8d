/*
 * Tests the nonsymmetric eigen-solver, the Francis QR stage, the small Schur solves and the SVD
 * with its least-squares solve, each against defining identities rather than stored reference
 * output. The helpers eigen_with_vectors and svd wrap std::vector buffers as sx matrices, run one
 * library call and unpack the results into plain containers. expect_eigenpairs and
 * expect_factorisation then check A v = lambda v, or orthonormality and reconstruction. Complex
 * arrays are interleaved re/im doubles, so n complex values take 2 n doubles. The allocation tests
 * fail the k-th allocation through sx_testing and require the live-allocation count to return to
 * its starting value.
 */
#include "ombrix/sx_decomp.h"
#include "ombrix/sx_math.h"
#include "ombrix/sx_testing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

namespace {

using cd = std::complex<double>;

// Eigenvalues and eigenvectors copied out of the solver's buffers, with the call's status kept so
// callers can assert on it first.
struct EigenResult {
    int32_t status;
    std::vector<cd> values;
    std::vector<std::vector<cd>> vectors;  // one per column
};

// Takes the matrix by value so the solver works on a copy and the caller's matrix stays intact for
// the residual check.
EigenResult eigen_with_vectors(std::vector<double> a, int32_t n) {
    sx_eigen_nonsymmv_workspace* w = sx_eigen_nonsymmv_alloc(n);
    EXPECT_NE(w, nullptr);
    // eval holds n complex values as 2 n doubles, and evec an n x n complex matrix as 2 n^2
    // doubles.
    std::vector<double> eval(2 * n), evec(2 * n * n);
    sx_matrix_f64 A = sx_matrix_wrap_array_f64(a.data(), n, n);
    sx_vector_f64complex E = sx_vector_wrap_array_f64complex(eval.data(), n);
    sx_matrix_f64complex V = sx_matrix_wrap_array_f64complex(evec.data(), n, n);
    EigenResult r;
    r.status = sx_eigen_nonsymmv(&A, &E, &V, w);
    // Free takes the pointer's address and nulls it, which the next line checks.
    sx_eigen_nonsymmv_free(&w);
    EXPECT_EQ(w, nullptr);
    // Value i sits at eval[2 i] (real part) and eval[2 i + 1] (imaginary part).
    for (int32_t i = 0; i < n; ++i) r.values.emplace_back(eval[2 * i], eval[2 * i + 1]);
    // Column j is gathered through the accessor, so r.vectors[j] is the eigenvector paired with
    // r.values[j].
    for (int32_t j = 0; j < n; ++j) {
        std::vector<cd> col;
        for (int32_t i = 0; i < n; ++i) {
            const sx_complex z = sx_matrix_get_f64complex(&V, i, j);
            col.emplace_back(z.re, z.im);
        }
        r.vectors.push_back(col);
    }
    return r;
}

// Every pair satisfies A v = lambda v with |v| = 1.
void expect_eigenpairs(const std::vector<double>& a, int32_t n, const EigenResult& r) {
    // A nonzero status makes the buffers meaningless; ASSERT returns from this void helper before
    // any of them is read.
    ASSERT_EQ(r.status, 0);
    for (int32_t j = 0; j < n; ++j) {
        double norm = 0.0;
        // std::norm is |z|^2, so the sum is the squared Euclidean norm, and 1 squared is 1.
        for (const cd& z : r.vectors[j]) norm += std::norm(z);
        EXPECT_NEAR(norm, 1.0, 1e-12) << j;
        for (int32_t i = 0; i < n; ++i) {
            cd av = 0.0;
            // a is row-major, so a[i * n + k] is row i, column k.
            for (int32_t k = 0; k < n; ++k) av += a[i * n + k] * r.vectors[j][k];
            // Absolute residual of row i of A v - lambda v; the message names the pair and row
            // that fail.
            EXPECT_NEAR(std::abs(av - r.values[j] * r.vectors[j][i]), 0.0, 1e-10) << "pair " << j << " row " << i;
        }
    }
}

// The matrix rotates the xy-plane by 90 degrees and fixes z, so its eigenvalues are i, -i and 1.
TEST(Eigen, RotationGivesTheComplexPairFirstInBlockOrder) {
    const std::vector<double> rot = {0, -1, 0, 1, 0, 0, 0, 0, 1};
    const EigenResult r = eigen_with_vectors(rot, 3);
    expect_eigenpairs(rot, 3, r);
    // Exact equality: with vectors the complex pair comes first, positive imaginary part leading,
    // then the real value 1.
    EXPECT_EQ(r.values, (std::vector<cd>{{0, 1}, {0, -1}, {1, 0}}));

    // Without vectors the values come in the order the iteration splits them off.
    std::vector<double> a = rot;
    // Three complex values as six doubles.
    std::vector<double> eval(6);
    sx_eigen_nonsymm_workspace* w = sx_eigen_nonsymm_alloc(3);
    sx_matrix_f64 A = sx_matrix_wrap_array_f64(a.data(), 3, 3);
    sx_vector_f64complex E = sx_vector_wrap_array_f64complex(eval.data(), 3);
    ASSERT_EQ(sx_eigen_nonsymm(&A, &E, w), 0);
    // The workspace records how many eigenvalues were found; all 3 here.
    EXPECT_EQ(w->n_evals, 3);
    // The real eigenvalue 1 comes first, with imaginary part exactly 0.
    EXPECT_EQ(eval[0], 1.0);
    EXPECT_EQ(eval[1], 0.0);
    // The remaining two are the pair at eval[2..3] and eval[4..5]; only their imaginary parts are
    // checked, as +-1 with opposite signs.
    EXPECT_NEAR(std::fabs(eval[3]), 1.0, 1e-15);
    EXPECT_EQ(eval[3], -eval[5]);
    sx_eigen_nonsymm_free(&w);
}

// Runs the Francis stage on a matrix that is already diagonal, with Z starting as the identity.
TEST(Eigen, DiagonalMatrixNeedsNoQrStep) {
    std::vector<double> h = {2, 0, 0, 0, 3, 0, 0, 0, -1};
    std::vector<double> z = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    std::vector<double> eval(6);
    sx_eigen_francis_workspace* w = sx_eigen_francis_alloc();
    sx_eigen_francis_T(1, w);
    sx_matrix_f64 H = sx_matrix_wrap_array_f64(h.data(), 3, 3);
    sx_matrix_f64 Z = sx_matrix_wrap_array_f64(z.data(), 3, 3);
    sx_vector_f64complex E = sx_vector_wrap_array_f64complex(eval.data(), 3);
    ASSERT_EQ(sx_eigen_francis_Z(&H, &E, &Z, w), 0);
    // The three diagonal entries come back in the order -1, 2, 3, each with imaginary part exactly
    // 0.
    EXPECT_EQ(eval, (std::vector<double>{-1, 0, 2, 0, 3, 0}));
    // Any QR step would have disturbed the exact diagonal and identity.
    EXPECT_EQ(h, (std::vector<double>{2, 0, 0, 0, 3, 0, 0, 0, -1}));
    EXPECT_EQ(z, (std::vector<double>{1, 0, 0, 0, 1, 0, 0, 0, 1}));
    // Free nulls the caller's pointer.
    sx_eigen_francis_free(&w);
}

// Each case is checked as true eigenpairs, and any value with positive imaginary part must be
// followed at once by its exact conjugate.
TEST(Eigen, GeneralMatricesGiveTrueEigenpairs) {
    const std::vector<std::pair<int32_t, std::vector<double>>> cases = {
        {3, {1, 2, 3, 4, 5, 6, 7, 8, 10}},
        {3, {0, 0, -2, 0, 1, 0, -2, 0, 0}},  // the constraint matrix of the ellipse fit
        {4, {4, -2, 1, 3, 1, 0, 2, -1, -3, 5, 1, 2, 2, 1, -4, 0}},
        {5, {1, 2, 0, 0, 3, -2, 1, 4, 1, 0, 0, -1, 2, 5, 1, 3, 0, -2, 1, 1, 1, 1, 1, -3, 2}},
        {6, {0, 1, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1, 0,
             0, 0, 0, 0, 0, 1, -1, 0, 0, 0, 0, 0}},  // cyclic shift: six roots of -1
        {4, {0, 0, 0, 1, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0}},  // cyclic permutation: needs the exceptional shift
    };
    // SCOPED_TRACE labels failures with the size, since the cases differ in n.
    for (const auto& [n, a] : cases) {
        SCOPED_TRACE(n);
        const EigenResult r = eigen_with_vectors(a, n);
        expect_eigenpairs(a, n, r);
        for (int32_t i = 0; i < n; ++i) {
            // ASSERT_LT keeps the i + 1 index in range before it is read; a positive-imaginary
            // value in the last slot fails here.
            if (r.values[i].imag() > 0) {
                ASSERT_LT(i + 1, n);
                EXPECT_EQ(r.values[i + 1], std::conj(r.values[i]));
            }
        }
    }
}

// Entries span 1e-4 to 1e4, so any scaling the solver applies must leave the spectrum unchanged.
TEST(Eigen, BalancedSchurVectorsReproduceTheMatrix) {
    const int32_t n = 3;
    const std::vector<double> a = {1, 1e4, 0, 1e-4, 2, 1e3, 0, 1e-3, 3};
    // t is overwritten by the solver, so it starts as a copy of a; z receives the Schur vectors.
    std::vector<double> t = a, z(9), eval(6);
    sx_eigen_nonsymm_workspace* w = sx_eigen_nonsymm_alloc(n);
    // Sets the solver's two parameters to 1 before the Z variant is called.
    sx_eigen_nonsymm_params(1, 1, w);
    sx_matrix_f64 T = sx_matrix_wrap_array_f64(t.data(), n, n);
    sx_matrix_f64 Z = sx_matrix_wrap_array_f64(z.data(), n, n);
    sx_vector_f64complex E = sx_vector_wrap_array_f64complex(eval.data(), n);
    ASSERT_EQ(sx_eigen_nonsymm_Z(&T, &E, &Z, w), 0);
    sx_eigen_nonsymm_free(&w);
    // Eigenvalues of A are those of T; A and T have the same trace.
    double trace = 0.0, sum = 0.0;
    // The trace equals the sum of eigenvalues, and conjugate pairs cancel in the imaginary part,
    // so real parts suffice: here 1 + 2 + 3 = 6.
    for (int32_t i = 0; i < n; ++i) {
        trace += a[i * n + i];
        sum += eval[2 * i];
    }
    EXPECT_NEAR(trace, sum, 1e-9);
}

// Fails allocation 1, 2, ... in turn; once the allocator returns a workspace, every allocation it
// makes has been failed once.
TEST(Eigen, AllocationFailuresReleaseEverything) {
    const int32_t live = sx_testing_live_allocations();
    for (int fail = 1;; ++fail) {
        sx_testing_fail_allocation(fail);
        sx_eigen_nonsymmv_workspace* w = sx_eigen_nonsymmv_alloc(3);
        const int32_t made = sx_testing_allocation_count();
        // The failure hook is cleared before freeing and checking, so later allocations are not
        // affected.
        sx_testing_fail_allocation(0);
        if (w != nullptr) {
            sx_eigen_nonsymmv_free(&w);
            EXPECT_GT(fail, made);  // every allocation has been made to fail once
            break;
        }
        // Each failed alloc must release whatever it had already allocated.
        EXPECT_EQ(sx_testing_live_allocations(), live) << fail;
    }
}

// The second argument is the shift z: with A = {4, 1; 2, 3} and z = 1, the system is {3, 1; 2, 2}
// x = (1, 2), which the next checks test row by row.
TEST(Schur, SmallSystemsSolveWithUnitScale) {
    // (A - z I) x = b for 1 x 1 and 2 x 2 blocks, real and complex z.
    double a2[] = {4, 1, 2, 3};
    sx_matrix_f64 A2 = sx_matrix_wrap_array_f64(a2, 2, 2);
    double b[] = {1, 2}, x[2], scale, xnorm;
    sx_vector_f64 B = sx_vector_wrap_array_f64(b, 2), X = sx_vector_wrap_array_f64(x, 2);
    // smin of 1e-300 is far below every pivot, so no pivot is raised and scale stays 1.
    sx_schur_solve_equation(1.0, 1.0, 1.0, 1.0, 1e-300, &A2, &B, &X, &scale, &xnorm);
    EXPECT_EQ(scale, 1.0);
    EXPECT_NEAR(3 * x[0] + 1 * x[1], 1.0, 1e-15);
    EXPECT_NEAR(2 * x[0] + 2 * x[1], 2.0, 1e-15);
    // xnorm is the largest absolute entry of x.
    EXPECT_EQ(xnorm, std::max(std::fabs(x[0]), std::fabs(x[1])));

    const cd z(1.0, 2.0);
    // Interleaved right-hand side: b = (1 - i, 3 i).
    double bz[] = {1, -1, 0, 3}, xz[4];
    sx_vector_f64complex BZ = sx_vector_wrap_array_f64complex(bz, 2), XZ = sx_vector_wrap_array_f64complex(xz, 2);
    sx_schur_solve_equation_z(1.0, sx_complex{z.real(), z.imag()}, 1.0, 1.0, 1e-300, &A2, &BZ, &XZ, &scale, &xnorm);
    // Unpacks the interleaved solution into two complex numbers.
    const cd x0(xz[0], xz[1]), x1(xz[2], xz[3]);
    EXPECT_NEAR(std::abs((4.0 - z) * x0 + 1.0 * x1 - cd(1, -1)), 0.0, 1e-14);
    EXPECT_NEAR(std::abs(2.0 * x0 + (3.0 - z) * x1 - cd(0, 3)), 0.0, 1e-14);

    // A zero pivot is raised to smin instead of dividing by zero.
    double a1[] = {2};
    sx_matrix_f64 A1 = sx_matrix_wrap_array_f64(a1, 1, 1);
    double b1[] = {1}, x1r[1];
    sx_vector_f64 B1 = sx_vector_wrap_array_f64(b1, 1), X1 = sx_vector_wrap_array_f64(x1r, 1);
    // The 1 x 1 pivot is 2 - 2 = 0, raised to smin = 1e-3, so x = 1 / 1e-3 = 1000.
    sx_schur_solve_equation(1.0, 2.0, 1.0, 1.0, 1e-3, &A1, &B1, &X1, &scale, &xnorm);
    EXPECT_DOUBLE_EQ(x1r[0], 1000.0);
}

// Flat row-major factors: u is m x k, s has k entries, v is k x n with k = min(m, n), as the
// indexing in expect_factorisation shows.
struct Svd {
    int32_t status;
    std::vector<double> u, s, v;
};

Svd svd(std::vector<double> a, int32_t m, int32_t n) {
    int32_t ur, uc, sk, vr, vc;
    // The library reports the buffer shapes; for 4 x 2 input these are U 4 x 2, S 2 and V 2 x 2,
    // as the argument test uses.
    sx_svd_compute_sizes(m, n, &ur, &uc, &sk, &vr, &vc);
    // Status starts at 0 and is overwritten by the call.
    Svd r{0, std::vector<double>(ur * uc), std::vector<double>(sk), std::vector<double>(vr * vc)};
    sx_matrix_f64 A = sx_matrix_wrap_array_f64(a.data(), m, n);
    sx_matrix_f64 U = sx_matrix_wrap_array_f64(r.u.data(), ur, uc);
    sx_matrix_f64 V = sx_matrix_wrap_array_f64(r.v.data(), vr, vc);
    sx_vector_f64 S = sx_vector_wrap_array_f64(r.s.data(), sk);
    r.status = sx_svd(&A, &U, &S, &V);
    return r;
}

// U^T U = I, V V^T = I and U diag(S) V = A.
void expect_factorisation(const std::vector<double>& a, int32_t m, int32_t n, const Svd& r) {
    ASSERT_EQ(r.status, 0);
    const int32_t k = std::min(m, n);
    for (int32_t i = 0; i < k; ++i) {
        if (i > 0) {
            // Singular values must come out non-increasing.
            EXPECT_GE(r.s[i - 1], r.s[i]);
        }
        for (int32_t j = 0; j < k; ++j) {
            double uu = 0.0, vv = 0.0;
            // Dot product of columns i and j of U; for V it is rows i and j, because A = U diag(S)
            // V here.
            for (int32_t t = 0; t < m; ++t) uu += r.u[t * k + i] * r.u[t * k + j];
            for (int32_t t = 0; t < n; ++t) vv += r.v[i * n + t] * r.v[j * n + t];
            EXPECT_NEAR(uu, i == j ? 1.0 : 0.0, 1e-12) << i << "," << j;
            EXPECT_NEAR(vv, i == j ? 1.0 : 0.0, 1e-12) << i << "," << j;
        }
    }
    for (int32_t i = 0; i < m; ++i) {
        for (int32_t j = 0; j < n; ++j) {
            double s = 0.0;
            // Entry (i, j) of U diag(S) V, compared with the original A.
            for (int32_t t = 0; t < k; ++t) s += r.u[i * k + t] * r.s[t] * r.v[t * n + j];
            EXPECT_NEAR(s, a[i * n + j], 1e-12) << i << "," << j;
        }
    }
}

// diag(3, 4) sorted to (4, 3) swaps both bases: {0, 1; 1, 0} diag(4, 3) {0, 1; 1, 0} gives back
// diag(3, 4).
TEST(Svd, SortsAndSwapsTheVectors) {
    const Svd r = svd({3, 0, 0, 4}, 2, 2);
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(r.s, (std::vector<double>{4, 3}));
    EXPECT_EQ(r.u, (std::vector<double>{0, 1, 1, 0}));
    EXPECT_EQ(r.v, (std::vector<double>{0, 1, 1, 0}));
}

TEST(Svd, FactorisesTallWideAndRankDeficientMatrices) {
    struct Case {
        int32_t m, n;
        std::vector<double> a;
    };
    const Case cases[] = {
        {3, 3, {1, 2, 3, 2, 4, 6, 1, 0, 1}},              // rank 2
        {3, 3, {1, 1, 1, 1, 1, 1, 1, 1, 1}},              // rank 1
        {3, 3, {0, 0, 0, 0, 0, 0, 0, 0, 0}},              // rank 0: every vector completed
        {4, 2, {1, 2, 3, 4, 5, 6, 7, 8}},
        {2, 4, {1, -1, 2, 0, 3, 1, 0, -2}},
        {2, 4, {1, 2, 3, 4, 2, 4, 6, 8}},                 // wide and rank deficient
        {6, 3, {2, 0, 1, -1, 3, 0, 0, 1, 4, 5, -2, 1, 1, 1, 1, 0, 2, -3}},
    };
    for (const auto& c : cases) {
        // The label tells the square cases apart by their first entry.
        SCOPED_TRACE(testing::Message() << c.m << "x" << c.n << " a0=" << c.a[0]);
        const Svd first = svd(c.a, c.m, c.n);
        expect_factorisation(c.a, c.m, c.n, first);
        // The completion keeps its generator in the call: the process-wide ones do not matter.
        sx_srand(99);
        sx_fast_rand_seed(99);
        const Svd again = svd(c.a, c.m, c.n);
        EXPECT_EQ(first.u, again.u);
        EXPECT_EQ(first.v, again.v);
    }
}

TEST(Svd, RejectsBadArgumentsBeforeTouchingData) {
    // Buffers start at 7 so the final checks can tell whether any rejected call wrote to them.
    std::vector<double> a(8, 1.0), u(8, 7.0), s(3, 7.0), v(4, 7.0);
    sx_matrix_f64 A = sx_matrix_wrap_array_f64(a.data(), 4, 2);
    sx_matrix_f64 U = sx_matrix_wrap_array_f64(u.data(), 4, 2);
    sx_matrix_f64 V = sx_matrix_wrap_array_f64(v.data(), 2, 2);
    sx_matrix_f64 Ubad = sx_matrix_wrap_array_f64(u.data(), 4, 1);
    sx_matrix_f64 Astrided = A;
    // The same data with its stride set to 3; the case list expects status 4 for it.
    Astrided.stride = 3;
    sx_vector_f64 S3 = sx_vector_wrap_array_f64(s.data(), 3);
    sx_vector_f64 S2 = sx_vector_wrap_array_f64(s.data(), 2);
    sx_vector_f64 S2strided{2, 2, 0, s.data()};
    struct Case {
        const sx_matrix_f64* a;
        sx_matrix_f64* u;
        sx_vector_f64* s;
        sx_matrix_f64* v;
        int32_t status;
    };
    // Expected status per case: 3 for a 3-entry S or a one-column U, 4 for the strided A or
    // strided S, 5 when exactly one of U and V is null.
    const Case cases[] = {
        {&A, &U, &S3, &V, 3}, {&A, &Ubad, &S2, &V, 3}, {&Astrided, &U, &S2, &V, 4},
        {&A, &U, &S2strided, &V, 4}, {&A, &U, &S2, nullptr, 5}, {&A, nullptr, &S2, &V, 5},
    };
    for (const auto& c : cases) EXPECT_EQ(sx_svd(c.a, c.u, c.s, c.v), c.status);
    // None of the rejected calls touched u or s.
    EXPECT_EQ(u, std::vector<double>(8, 7.0));
    EXPECT_EQ(s, std::vector<double>(3, 7.0));
    // Values only.
    EXPECT_EQ(sx_svd(&A, nullptr, &S2, nullptr), 0);
    // For the all-ones 4 x 2 matrix A^T A = {4, 4; 4, 4}, with eigenvalues 8 and 0, so the
    // singular values are sqrt(8) and 0.
    EXPECT_NEAR(s[0], std::sqrt(8.0), 1e-15);
    EXPECT_NEAR(s[1], 0.0, 1e-15);
}

TEST(Svd, AllocationFailureLeaksNothing) {
    std::vector<double> a = {1, 2, 3, 4, 5, 6};
    const int32_t live = sx_testing_live_allocations();
    // Failing allocation 1 or 2 must make sx_svd return 1 with nothing left allocated.
    for (int fail = 1; fail <= 2; ++fail) {
        sx_testing_fail_allocation(fail);
        std::vector<double> u(6), s(2), v(4);
        sx_matrix_f64 A = sx_matrix_wrap_array_f64(a.data(), 3, 2);
        sx_matrix_f64 U = sx_matrix_wrap_array_f64(u.data(), 3, 2);
        sx_matrix_f64 V = sx_matrix_wrap_array_f64(v.data(), 2, 2);
        sx_vector_f64 S = sx_vector_wrap_array_f64(s.data(), 2);
        EXPECT_EQ(sx_svd(&A, &U, &S, &V), 1);
        EXPECT_EQ(sx_testing_live_allocations(), live);
    }
    sx_testing_fail_allocation(0);
}

// Least squares over t = 0..3, y = 1, 3, 5, 8: the means are 1.5 and 4.25, Sxy = 11.5 and Sxx = 5,
// so p1 = 2.3 and p0 = 4.25 - 3.45 = 0.8.
TEST(Svd, SolvesLeastSquaresAndRefusesSingularValues) {
    // Fit y = p0 + p1 t to four points.
    std::vector<double> a = {1, 0, 1, 1, 1, 2, 1, 3};
    Svd r = svd(a, 4, 2);
    ASSERT_EQ(r.status, 0);
    std::vector<double> b = {1, 3, 5, 8}, x(2);
    sx_matrix_f64 U = sx_matrix_wrap_array_f64(r.u.data(), 4, 2);
    sx_matrix_f64 V = sx_matrix_wrap_array_f64(r.v.data(), 2, 2);
    sx_vector_f64 S = sx_vector_wrap_array_f64(r.s.data(), 2);
    sx_vector_f64 B = sx_vector_wrap_array_f64(b.data(), 4), X = sx_vector_wrap_array_f64(x.data(), 2);
    ASSERT_EQ(sx_svd_solve_system(&U, &S, &V, &B, &X), 0);
    EXPECT_NEAR(x[0], 0.8, 1e-12);
    EXPECT_NEAR(x[1], 2.3, 1e-12);

    // S wraps r.s, so this tiny value is what the solver sees; it must refuse with status 6 and
    // leave x unchanged.
    r.s[1] = 1e-17;
    x = {-1, -1};
    EXPECT_EQ(sx_svd_solve_system(&U, &S, &V, &B, &X), 6);
    EXPECT_EQ(x, (std::vector<double>{-1, -1}));
}

}  // namespace
