/*
 * Tests the dense matrix and vector layer: the 3 x 3 inverse and determinant, products with a
 * transpose, views that share storage with their parent, and owned records with their release
 * under allocation failure. Householder reflectors, Hessenberg reduction, balancing, and
 * BLAS-style kernels on unit, strided and negative-stride vectors are covered as well. Matrices
 * here are row-major with a stride in elements, and most tests wrap stack arrays so results can be
 * read straight from the array. Wrapped records and views own nothing, while created records set
 * owns and are handed back to the release call.
 */
#include "ombrix/sx_matrix.h"
#include "ombrix/sx_testing.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

namespace {

using Mat3 = std::array<double, 9>;

// Wraps caller storage as a rows x cols matrix; the array must hold rows · cols doubles and
// outlive the record.
sx_matrix_f64 wrap(double* d, int32_t rows, int32_t cols) { return sx_matrix_wrap_array_f64(d, rows, cols); }

TEST(Matrix, Inverse3x3ReturnsDeterminantAndLeavesSingularOutputUntouched) {
    struct Case {
        Mat3 a;
        double det;
        bool singular;
        Mat3 inverse;
    };
    // Determinants: 2 · 4 · 8 = 64 for the diagonal; 0 where two rows are equal, which in the
    // third case are rows 0 and 1, so the 1e-17 cannot help; and 2 · (1 · 1 − 3 · 0) − 1 · (0 · 1
    // − 3 · 1) = 5 for the last.
    const Case cases[] = {
        {{2, 0, 0, 0, 4, 0, 0, 0, 8}, 64.0, false, {0.5, 0, 0, 0, 0.25, 0, 0, 0, 0.125}},
        {{1, 2, 3, 1, 2, 3, 4, 5, 6}, 0.0, true, {}},
        {{1, 1, 1, 1, 1, 1, 1, 1, 1e-17}, 0.0, true, {}},
        {{2, 1, 0, 0, 1, 3, 1, 0, 1}, 5.0, false, {0.2, -0.2, 0.6, 0.6, 0.4, -1.2, -0.2, 0.2, 0.4}},
    };
    for (const auto& c : cases) {
        Mat3 a = c.a;
        Mat3 out;
        // The -7 sentinel shows whether a singular input left the output alone.
        out.fill(-7.0);
        sx_matrix_f64 A = wrap(a.data(), 3, 3);
        sx_matrix_f64 B = wrap(out.data(), 3, 3);
        // The inverse call returns the determinant as well as writing the inverse, and must agree
        // with the separate determinant call.
        EXPECT_NEAR(sx_matrix_inverse_3x3_64f(&A, &B), c.det, 1e-12);
        EXPECT_NEAR(sx_matrix_det_3x3_f64(&A), c.det, 1e-12);
        for (int k = 0; k < 9; ++k) EXPECT_NEAR(out[k], c.singular ? -7.0 : c.inverse[k], 1e-12) << k;
    }
}

TEST(Matrix, TransposedProductsHaveTheRightShapeAndValues) {
    // A = [[1, 2], [3, 4], [5, 6]] in row-major order.
    double a[] = {1, 2, 3, 4, 5, 6};  // 3 x 2
    sx_matrix_f64 A = wrap(a, 3, 2);
    double ata[4];
    double aat[9];
    sx_matrix_f64 C2 = wrap(ata, 2, 2);
    sx_matrix_f64 C3 = wrap(aat, 3, 3);
    // This call gives the 2 x 2 A^T A, e.g. entry (0, 0) = 1 + 9 + 25 = 35.
    sx_matrix_mul_transposed_f64(&A, &C2);
    // This call gives the 3 x 3 A A^T, e.g. entry (1, 2) = 3 · 5 + 4 · 6 = 39.
    sx_matrix_transposed_mul_f64(&A, &C3);
    EXPECT_EQ((std::vector<double>(ata, ata + 4)), (std::vector<double>{35, 44, 44, 56}));
    EXPECT_EQ((std::vector<double>(aat, aat + 9)), (std::vector<double>{5, 11, 17, 11, 25, 39, 17, 39, 61}));

    double at[6];
    double prod[4];
    sx_matrix_f64 At = wrap(at, 2, 3);
    sx_matrix_f64 P = wrap(prod, 2, 2);
    sx_matrix_transpose_f64(&A, &At);
    sx_matrix_mul_f64(&At, &A, &P);
    // Exact equality: an explicit transpose followed by a product must match the single-call
    // result bit for bit.
    for (int k = 0; k < 4; ++k) EXPECT_EQ(prod[k], ata[k]);

    double x[] = {1, -1, 2};
    double y[2];
    sx_vector_f64 X = sx_vector_wrap_array_f64(x, 3);
    sx_vector_f64 Y = sx_vector_wrap_array_f64(y, 2);
    // Y = A^T x for a 3 x 2 A: 1 − 3 + 10 = 8 and 2 − 4 + 12 = 10.
    sx_matrix_mul_vec_tr_f64(&A, &X, &Y);
    EXPECT_EQ(y[0], 8.0);
    EXPECT_EQ(y[1], 10.0);
}

TEST(Matrix, ViewsAliasTheirParent) {
    double a[] = {0, 1, 2, 3, 4, 5, 6, 7, 8};
    sx_matrix_f64 A = wrap(a, 3, 3);
    // The 2 x 2 view at row 1, column 1 covers a[4], a[5], a[7] and a[8] and keeps the parent's
    // stride of 3, so writes through it land in a.
    sx_matrix_f64 S = sx_matrix_submatrix_f64(&A, 1, 1, 2, 2);
    EXPECT_EQ(S.stride, 3);
    EXPECT_EQ(S.owns, 0);
    sx_matrix_set_identity_f64(&S);
    EXPECT_EQ((std::vector<double>(a, a + 9)), (std::vector<double>{0, 1, 2, 3, 1, 0, 6, 0, 1}));

    // Column 2 is a[2], a[5], a[8], stepping by the row stride; the subvector from index 1 of
    // length 2 then covers a[5] and a[8].
    sx_vector_f64 col = sx_matrix_column_f64(&A, 2);
    EXPECT_EQ(col.size, 3);
    EXPECT_EQ(col.stride, 3);
    sx_vector_f64 sub = sx_vector_subvector_f64(&col, 1, 2);
    sx_vector_set_all_f64(&sub, 9.0);
    EXPECT_EQ(a[5], 9.0);
    EXPECT_EQ(a[8], 9.0);

    double z[] = {1, 2, 3, 4};
    // Two complex values stored as (re, im) pairs: 1 + 2i and 3 + 4i.
    sx_vector_f64complex Z = sx_vector_wrap_array_f64complex(z, 2);
    // The imaginary view starts at z[1] and steps by 2, so its element 1 is z[3] = 4.
    sx_vector_f64 im = sx_vector_imag_part_f64(&Z);
    EXPECT_EQ(im.stride, 2);
    EXPECT_EQ(im.data[im.stride], 4.0);
    sx_vector_set_f64complex(&Z, 1, sx_complex{-1, -2});
    EXPECT_EQ(z[2], -1.0);
    EXPECT_EQ(z[3], -2.0);
}

TEST(Matrix, OwnedRecordsReleaseEverythingAndFailCleanly) {
    const int32_t live = sx_testing_live_allocations();
    // Failing either of the first two allocations must give null and leave the live count at the
    // baseline.
    for (int fail = 1; fail <= 2; ++fail) {
        sx_testing_fail_allocation(fail);
        EXPECT_EQ(sx_matrix_create_f64(4, 5), nullptr);
        sx_testing_fail_allocation(fail);
        EXPECT_EQ(sx_vector_create_f64complex(4), nullptr);
        EXPECT_EQ(sx_testing_live_allocations(), live);
    }
    sx_testing_fail_allocation(0);
    sx_matrix_f64* m = sx_matrix_create_f64(2, 3);
    ASSERT_NE(m, nullptr);
    // Row-major 2 x 3 record: the stride equals the column count.
    EXPECT_EQ(m->stride, 3);
    EXPECT_EQ(m->owns, 1);
    // Identity on a non-square matrix sets ones only where row equals column, which the copy below
    // shows as {1, 0, 0, 0, 1, 0}.
    sx_matrix_set_identity_f64(m);
    sx_matrix_f64* c = sx_matrix_create_copy_f64(m);
    EXPECT_EQ((std::vector<double>(c->data, c->data + 6)), (std::vector<double>{1, 0, 0, 0, 1, 0}));
    // Release takes the pointer's address and nulls it, as the check on m shows.
    sx_matrix_release_f64(&m);
    sx_matrix_release_f64(&c);
    EXPECT_EQ(m, nullptr);
    EXPECT_EQ(sx_matrix_create_f64(-1, 3), nullptr);
}

TEST(Matrix, HouseholderOfThreeFour) {
    double v[] = {3, 4};
    sx_vector_f64 V = sx_vector_wrap_array_f64(v, 2);
    // For (3, 4): the norm is 5, beta = −5 (the sign opposite to 3), tau = (−5 − 3) / −5 = 1.6,
    // the tail becomes 4 / (3 + 5) = 0.5, and beta replaces v[0].
    EXPECT_DOUBLE_EQ(sx_linalg_householder_transform(&V), 1.6);
    EXPECT_DOUBLE_EQ(v[0], -5.0);
    EXPECT_DOUBLE_EQ(v[1], 0.5);
    // The reflector sends (3, 4) onto (beta, 0).
    double a[] = {3, 4};
    sx_matrix_f64 A = wrap(a, 2, 1);
    // Applying takes v's first entry as 1, not the stored −5: v^T a = 3 + 0.5 · 4 = 5, and a − 1.6
    // · 5 · (1, 0.5) = (−5, 0).
    sx_linalg_householder_hm(1.6, &V, &A);
    EXPECT_NEAR(a[0], -5.0, 1e-15);
    EXPECT_NEAR(a[1], 0.0, 1e-15);

    double zero_tail[] = {3, 0, 0};
    sx_vector_f64 Z = sx_vector_wrap_array_f64(zero_tail, 3);
    // With a zero tail there is nothing to reflect: tau is 0 and the vector keeps its values.
    EXPECT_EQ(sx_linalg_householder_transform(&Z), 0.0);
    EXPECT_EQ(zero_tail[0], 3.0);
}

TEST(Matrix, HessenbergReductionIsASimilarity) {
    const int n = 5;
    std::vector<double> a = {4, 1, -2, 2, 3, 1, 2, 0, 1, -1, -2, 0, 3, -2, 5, 2, 1, -2, -1, 0, 7, -3, 1, 2, 6};
    std::vector<double> h = a;
    std::vector<double> tau(n), u(n * n), uh(n * n), back(n * n), ut(n * n);
    sx_matrix_f64 H = wrap(h.data(), n, n);
    sx_vector_f64 T = sx_vector_wrap_array_f64(tau.data(), n);
    // The reduction leaves the Hessenberg form in the upper part of H, the reflector vectors below
    // the first subdiagonal and their scalars in T.
    sx_linalg_hessenberg_decomp(&H, &T);
    sx_matrix_f64 U = wrap(u.data(), n, n);
    // U is built from the reflectors still stored in H, so this must run before that lower part is
    // cleared.
    sx_linalg_hessenberg_unpack(&H, &T, &U);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < i - 1; ++j) h[i * n + j] = 0.0;  // drop the stored reflectors
    // A = U H U^T
    sx_matrix_f64 UH = wrap(uh.data(), n, n), Ut = wrap(ut.data(), n, n), B = wrap(back.data(), n, n);
    sx_matrix_mul_f64(&U, &H, &UH);
    sx_matrix_transpose_f64(&U, &Ut);
    sx_matrix_mul_f64(&UH, &Ut, &B);
    // U H U^T must rebuild the original matrix within 1e-12.
    for (int k = 0; k < n * n; ++k) EXPECT_NEAR(back[k], a[k], 1e-12) << k;
}

TEST(Matrix, BalancingScalesByPowersOfTwo) {
    std::vector<double> a = {1, 1000, 0.001, 1};
    std::vector<double> d(2);
    sx_matrix_f64 A = wrap(a.data(), 2, 2);
    sx_vector_f64 D = sx_vector_wrap_array_f64(d.data(), 2);
    // Balancing rewrites A in place as D^-1 A D and stores the scale factors in D.
    sx_linalg_balance_matrix(&A, &D);
    // D^-1 A D with power-of-two factors brings both off-diagonal entries near 1.
    for (double f : d) EXPECT_EQ(std::exp2(std::round(std::log2(f))), f);
    // Undoing the scaling recovers 1000, since the balanced (0, 1) entry is 1000 · d[1] / d[0].
    EXPECT_NEAR(a[1] * d[0] / d[1], 1000.0, 1e-9);
    // For example, d[1] / d[0] = 2^-10 gives 1000 / 1024 ≈ 0.98 and 0.001 · 1024 ≈ 1.02; both must
    // end below 4.
    EXPECT_LT(std::fabs(a[1]), 4.0);
    EXPECT_LT(std::fabs(a[2]), 4.0);
    // A diagonal similarity leaves the diagonal as it was.
    EXPECT_EQ(a[0], 1.0);
}

TEST(Blas, KernelsOnStridedVectors) {
    // dsymv reads only the lower triangle.
    double a[] = {2, 99, 99, 1, 3, 99, 4, 5, 6};
    double full[] = {2, 1, 4, 1, 3, 5, 4, 5, 6};
    double x[] = {1, -1, 2};
    double y1[] = {1, 1, 1}, y2[] = {1, 1, 1};
    sx_matrix_f64 A = wrap(a, 3, 3), F = wrap(full, 3, 3);
    sx_vector_f64 X = sx_vector_wrap_array_f64(x, 3);
    sx_vector_f64 Y1 = sx_vector_wrap_array_f64(y1, 3), Y2 = sx_vector_wrap_array_f64(y2, 3);
    // y = alpha A x + beta y: row 0 gives 2 − 1 + 8 = 9, so 2 · 9 + 0.5 · 1 = 18.5.
    sx_blas_dsymv(SX_BLAS_LOWER, &A, &X, &Y1, 2.0, 0.5);
    sx_blas_dgemv(SX_BLAS_NO_TRANS, &F, &X, &Y2, 2.0, 0.5);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(y1[i], y2[i]);
    EXPECT_EQ(y1[0], 2.0 * 9 + 0.5);

    // daxpy: unrolled unit stride, strided, and a negative stride walking from the far end.
    std::vector<double> u = {1, 2, 3, 4, 5, 6}, w(6, 1.0);
    sx_vector_f64 U = sx_vector_wrap_array_f64(u.data(), 6), W = sx_vector_wrap_array_f64(w.data(), 6);
    // w = 2u + w over all six elements, e.g. 2 · 6 + 1 = 13 at the end.
    sx_blas_daxpy(&U, &W, 2.0);
    EXPECT_EQ(w, (std::vector<double>{3, 5, 7, 9, 11, 13}));
    // Fields in order: size, stride, a zero, then data.
    sx_vector_f64 back{3, -2, 0, u.data()};  // elements u[4], u[2], u[0]
    sx_vector_f64 fwd{3, 1, 0, w.data()};
    // fwd reads w[0..2] = 3, 5, 7, paired with 5, 3, 1 from back.
    EXPECT_EQ(sx_blas_ddot(&back, &fwd), 5 * 3 + 3 * 5 + 1 * 7.0);
    // fwd gains −1 · back: w[0] = 3 − 5, w[1] = 5 − 3, w[2] = 7 − 1.
    sx_blas_daxpy(&back, &fwd, -1.0);
    EXPECT_EQ(w[0], -2.0);
    EXPECT_EQ(w[2], 6.0);

    double p[] = {1, 0}, q[] = {0, 1};
    sx_vector_f64 P = sx_vector_wrap_array_f64(p, 2), Q = sx_vector_wrap_array_f64(q, 2);
    // With c = 0.6 and s = 0.8, p becomes c·p + s·q and q becomes −s·p + c·q.
    sx_blas_drot(&P, &Q, 0.6, 0.8);
    EXPECT_EQ((std::vector<double>{p[0], p[1], q[0], q[1]}), (std::vector<double>{0.6, 0.8, -0.8, 0.6}));
    // alpha 0 in lower mode: the upper entry a[1] must still hold 99.
    sx_blas_dsyr2(SX_BLAS_LOWER, &P, &Q, &A, 0.0);
    EXPECT_EQ(a[1], 99.0);

    // (1 + 2i)(3 − 4i) / 25 = (11 + 2i) / 25.
    const sx_complex z = sx_complex_div(sx_complex{1, 2}, sx_complex{3, 4});
    EXPECT_NEAR(z.re, 11.0 / 25.0, 1e-15);
    EXPECT_NEAR(z.im, 2.0 / 25.0, 1e-15);
}

}  // namespace
