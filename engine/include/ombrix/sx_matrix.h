/* Dense double-precision matrices and vectors. A record either owns its data
 * (created by a create function, freed by its release function) or views
 * another record's storage (owns flag 0, returned by value, never released). */
#ifndef OMBRIX_SX_MATRIX_H
#define OMBRIX_SX_MATRIX_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct sx_matrix_f64 {
    int32_t rows;
    int32_t cols;
    int32_t stride; /* row stride in elements: element (i, j) at data[i * stride + j] */
    int32_t owns;
    double* data;
} sx_matrix_f64;

/* Complex matrix: stride counted in doubles, elements are (re, im) pairs. */
typedef struct sx_matrix_f64complex {
    int32_t rows;
    int32_t cols;
    int32_t stride;
    int32_t owns;
    double* data;
} sx_matrix_f64complex;

typedef struct sx_vector_f64 {
    int32_t size;
    int32_t stride; /* element i at data[i * stride] */
    int32_t owns;
    double* data;
} sx_vector_f64;

/* Complex vector: stride counted in doubles (2 for a packed vector). */
typedef struct sx_vector_f64complex {
    int32_t size;
    int32_t stride;
    int32_t owns;
    double* data;
} sx_vector_f64complex;

/* A complex number as a (real, imaginary) pair of doubles. */
typedef struct sx_complex {
    double re;
    double im;
} sx_complex;

/* Matrices. Results go into the last matrix or vector argument; outputs must
 * not alias inputs; sizes are not checked. */
sx_matrix_f64* sx_matrix_create_f64(int32_t rows, int32_t cols);
sx_matrix_f64complex* sx_matrix_create_f64complex(int32_t rows, int32_t cols);
void sx_matrix_release_f64(sx_matrix_f64** A);
void sx_matrix_release_f64complex(sx_matrix_f64complex** A);
sx_matrix_f64* sx_matrix_create_diag_f64(const sx_vector_f64* x);
sx_matrix_f64* sx_matrix_create_copy_f64(const sx_matrix_f64* A);
sx_matrix_f64 sx_matrix_wrap_array_f64(double* data, int32_t rows, int32_t cols);
sx_matrix_f64complex sx_matrix_wrap_array_f64complex(double* data, int32_t rows, int32_t cols);
sx_complex sx_matrix_get_f64complex(const sx_matrix_f64complex* A, int32_t i, int32_t j);
void sx_matrix_set_identity_f64(sx_matrix_f64* A);
void sx_matrix_set_zero_f64(sx_matrix_f64* A);
sx_vector_f64 sx_matrix_row_f64(const sx_matrix_f64* A, int32_t i);
sx_vector_f64 sx_matrix_column_f64(const sx_matrix_f64* A, int32_t j);
sx_vector_f64complex sx_matrix_column_f64complex(const sx_matrix_f64complex* A, int32_t j);
sx_vector_f64 sx_matrix_subcolumn_f64(const sx_matrix_f64* A, int32_t j, int32_t i0, int32_t n);
sx_vector_f64 sx_matrix_subrow_f64(const sx_matrix_f64* A, int32_t i, int32_t j0, int32_t n);
sx_matrix_f64 sx_matrix_submatrix_f64(const sx_matrix_f64* A, int32_t i0, int32_t j0, int32_t rows, int32_t cols);
void sx_matrix_swap_columns_f64(sx_matrix_f64* A, int32_t i, int32_t j);
void sx_matrix_mul_f64(const sx_matrix_f64* A, const sx_matrix_f64* B, sx_matrix_f64* C);          /* C = A B */
void sx_matrix_mul_vec_f64(const sx_matrix_f64* A, const sx_vector_f64* x, sx_vector_f64* y);    /* y = A x */
void sx_matrix_mul_vec_tr_f64(const sx_matrix_f64* A, const sx_vector_f64* x, sx_vector_f64* y); /* y = A^T x */
void sx_matrix_mul_transposed_f64(const sx_matrix_f64* A, sx_matrix_f64* C);                     /* C = A^T A */
void sx_matrix_transposed_mul_f64(const sx_matrix_f64* A, sx_matrix_f64* C);                     /* C = A A^T */
void sx_matrix_transpose_f64(const sx_matrix_f64* A, sx_matrix_f64* B);
void sx_matrix_add_f64(const sx_matrix_f64* A, const sx_matrix_f64* B, sx_matrix_f64* C, double alpha, double beta);
void sx_matrix_scale_f64(sx_matrix_f64* A, double alpha);
void sx_matrix_copy_data_f64(sx_matrix_f64* B, const sx_matrix_f64* A);
/* B = A^-1 by cofactors. Returns the determinant; when |det| <= 2^-52 the
 * matrix is taken as singular and B is left untouched, so callers must check
 * the returned value before using B. */
double sx_matrix_inverse_3x3_64f(const sx_matrix_f64* A, sx_matrix_f64* B);
double sx_matrix_det_3x3_f64(const sx_matrix_f64* A);

/* Vectors. */
sx_vector_f64* sx_vector_create_f64(int32_t n);
sx_vector_f64complex* sx_vector_create_f64complex(int32_t n);
void sx_vector_release_f64(sx_vector_f64** x);
void sx_vector_release_f64complex(sx_vector_f64complex** x);
sx_vector_f64 sx_vector_wrap_array_f64(double* data, int32_t n);
sx_vector_f64complex sx_vector_wrap_array_f64complex(double* data, int32_t n);
sx_vector_f64 sx_vector_subvector_f64(const sx_vector_f64* x, int32_t offset, int32_t n);
sx_complex sx_vector_get_f64complex(const sx_vector_f64complex* x, int32_t i);
void sx_vector_set_f64complex(sx_vector_f64complex* x, int32_t i, sx_complex z);
sx_vector_f64 sx_vector_real_part_f64(const sx_vector_f64complex* z);
sx_vector_f64 sx_vector_imag_part_f64(const sx_vector_f64complex* z);
void sx_vector_copy_data_f64(sx_vector_f64* y, const sx_vector_f64* x);
void sx_vector_swap_elem_f64(sx_vector_f64* x, int32_t i, int32_t j);
void sx_vector_combine_f64(const sx_vector_f64* x, const sx_vector_f64* y, sx_vector_f64* z, double alpha, double beta);
double sx_vector_norm_f64(const sx_vector_f64* x);
void sx_vector_set_all_f64(sx_vector_f64* x, double value);
void sx_vector_cross_product_f64(const sx_vector_f64* x, const sx_vector_f64* y, sx_vector_f64* z);

/* Complex numbers. */
sx_complex sx_complex_mul_real(sx_complex z, double r);
double sx_complex_abs(sx_complex z);
sx_complex sx_complex_div(sx_complex z1, sx_complex z2);

/* BLAS-style kernels over strided vectors. */
#define SX_BLAS_NO_TRANS 111
#define SX_BLAS_TRANS 112
#define SX_BLAS_LOWER 122
double sx_blas_dnrm2(const sx_vector_f64* x);
double sx_blas_ddot(const sx_vector_f64* x, const sx_vector_f64* y);
void sx_blas_dscal(sx_vector_f64* x, double alpha);
void sx_blas_zdscal(sx_vector_f64complex* z, double alpha);
void sx_blas_daxpy(const sx_vector_f64* x, sx_vector_f64* y, double alpha);                 /* y += alpha x */
void sx_blas_drot(sx_vector_f64* x, sx_vector_f64* y, double c, double s);
/* y = alpha op(A) x + beta y, op(A) = A when trans is SX_BLAS_NO_TRANS, else A^T. */
void sx_blas_dgemv(int32_t trans, const sx_matrix_f64* A, const sx_vector_f64* x, sx_vector_f64* y, double alpha, double beta);
/* y = alpha A x + beta y, A symmetric, read from its lower triangle only. */
void sx_blas_dsymv(int32_t uplo, const sx_matrix_f64* A, const sx_vector_f64* x, sx_vector_f64* y, double alpha, double beta);
/* A += alpha (x y^T + y x^T) on the lower triangle and diagonal. */
void sx_blas_dsyr2(int32_t uplo, const sx_vector_f64* x, const sx_vector_f64* y, sx_matrix_f64* A, double alpha);

/* Building blocks of the nonsymmetric eigen-solver. */
void sx_linalg_balance_matrix(sx_matrix_f64* A, sx_vector_f64* d);
void sx_linalg_balance_accum(sx_matrix_f64* A, const sx_vector_f64* d);
double sx_linalg_householder_transform(sx_vector_f64* v);
void sx_linalg_householder_hm(double tau, const sx_vector_f64* v, sx_matrix_f64* A); /* A = (I - tau v v^T) A */
void sx_linalg_householder_mh(double tau, const sx_vector_f64* v, sx_matrix_f64* A); /* A = A (I - tau v v^T) */
void sx_linalg_hessenberg_decomp(sx_matrix_f64* A, sx_vector_f64* tau);
void sx_linalg_hessenberg_unpack(const sx_matrix_f64* H, const sx_vector_f64* tau, sx_matrix_f64* U);
void sx_linalg_hessenberg_unpack_accum(const sx_matrix_f64* H, const sx_vector_f64* tau, sx_matrix_f64* V);

#ifdef __cplusplus
}
#endif

#endif
