/* Eigenvalues and eigenvectors of small real nonsymmetric matrices (balancing,
 * Hessenberg reduction, Francis double-shift QR, back-substitution on the
 * Schur form) and the one-sided Jacobi singular value decomposition. */
#ifndef OMBRIX_SX_DECOMP_H
#define OMBRIX_SX_DECOMP_H

#include <stdint.h>

#include "ombrix/sx_matrix.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Francis QR iteration on an upper Hessenberg matrix. H and Z point at the
 * caller's matrices during a call. */
typedef struct sx_eigen_francis_workspace {
    int32_t size;
    int32_t max_iterations; /* 30 size */
    int32_t n_iter;
    int32_t n_evals; /* eigenvalues found so far */
    int32_t compute_t; /* keep the full Schur form (set when Z is wanted) */
    sx_matrix_f64* H;
    sx_matrix_f64* Z;
} sx_eigen_francis_workspace;

typedef struct sx_eigen_nonsymm_workspace {
    int32_t size;
    sx_vector_f64* diag; /* balancing factors */
    sx_vector_f64* tau;  /* Householder coefficients */
    sx_matrix_f64* Z;    /* Schur vectors of the current call, or null */
    int32_t do_balance;
    int32_t n_evals;
    sx_eigen_francis_workspace* francis_workspace;
} sx_eigen_nonsymm_workspace;

typedef struct sx_eigen_nonsymmv_workspace {
    int32_t size;
    sx_vector_f64* work;
    sx_vector_f64* work2;
    sx_vector_f64* work3;
    sx_matrix_f64* Z; /* receives a copy of the Schur vectors when set; never set here */
    sx_eigen_nonsymm_workspace* nonsymm_workspace;
} sx_eigen_nonsymmv_workspace;

sx_eigen_francis_workspace* sx_eigen_francis_alloc(void);
void sx_eigen_francis_free(sx_eigen_francis_workspace** w);
void sx_eigen_francis_T(int32_t compute_t, sx_eigen_francis_workspace* w);
/* H (upper Hessenberg) is overwritten by the Schur form. 0, or 2 when fewer
 * than n eigenvalues were found within 30 n steps. */
int32_t sx_eigen_francis(sx_matrix_f64* H, sx_vector_f64complex* eval, sx_eigen_francis_workspace* w);
int32_t sx_eigen_francis_Z(sx_matrix_f64* H, sx_vector_f64complex* eval, sx_matrix_f64* Z, sx_eigen_francis_workspace* w);

sx_eigen_nonsymm_workspace* sx_eigen_nonsymm_alloc(int32_t n);
void sx_eigen_nonsymm_free(sx_eigen_nonsymm_workspace** w);
void sx_eigen_nonsymm_params(int32_t compute_t, int32_t balance, sx_eigen_nonsymm_workspace* w);
int32_t sx_eigen_nonsymm(sx_matrix_f64* A, sx_vector_f64complex* eval, sx_eigen_nonsymm_workspace* w);
int32_t sx_eigen_nonsymm_Z(sx_matrix_f64* A, sx_vector_f64complex* eval, sx_matrix_f64* Z, sx_eigen_nonsymm_workspace* w);

sx_eigen_nonsymmv_workspace* sx_eigen_nonsymmv_alloc(int32_t n);
void sx_eigen_nonsymmv_free(sx_eigen_nonsymmv_workspace** w);
/* Eigenvalue i belongs to eigenvector column i; a complex pair takes two
 * consecutive positions, positive imaginary part first. Vectors have unit
 * Euclidean norm. */
int32_t sx_eigen_nonsymmv(sx_matrix_f64* A, sx_vector_f64complex* eval, sx_matrix_f64complex* evec,
                          sx_eigen_nonsymmv_workspace* w);

/* Solves (ca A - z D) x = scale b for a 1 x 1 or 2 x 2 block A, D = diag(d1, d2),
 * with scale <= 1 chosen so that x cannot overflow; pivots below smin are
 * raised to smin. */
void sx_schur_solve_equation(double ca, double z, double d1, double d2, double smin, const sx_matrix_f64* A,
                             const sx_vector_f64* b, sx_vector_f64* x, double* scale, double* xnorm);
void sx_schur_solve_equation_z(double ca, sx_complex z, double d1, double d2, double smin, const sx_matrix_f64* A,
                               const sx_vector_f64complex* b, sx_vector_f64complex* x, double* scale, double* xnorm);

/* SVD A = U diag(S) V of an m x n matrix, k = min(m, n): U is m x k, S holds k
 * values in decreasing order, V is k x n with the right singular vectors as
 * rows. */
void sx_svd_compute_sizes(int32_t m, int32_t n, int32_t* u_rows, int32_t* u_cols, int32_t* s_size, int32_t* v_rows,
                          int32_t* v_cols);
/* 0; 1 allocation failure; 3 sizes, 4 strides, 5 only one of U and V given. */
int32_t sx_svd(const sx_matrix_f64* A, sx_matrix_f64* U, sx_vector_f64* S, sx_matrix_f64* V);
/* Least-squares x of A x = b from the factors. 0; 1 allocation failure;
 * 6 when a singular value is below 2^-52. */
int32_t sx_svd_solve_system(const sx_matrix_f64* U, const sx_vector_f64* S, const sx_matrix_f64* V,
                            const sx_vector_f64* b, sx_vector_f64* x);

#ifdef __cplusplus
}
#endif

#endif
