// Numerical functions of the engine's linear-algebra, ellipse and homography
// layers that the session, driver and wrapper call. pending_numerics.cpp gives
// them weak stand-in definitions; the full implementations replace them.
#ifndef OMBRIX_PENDING_NUMERICS_H
#define OMBRIX_PENDING_NUMERICS_H

#include <stdint.h>

#include "ombrix/sx_ellipse.h"
#include "ombrix/sx_matrix.h"

#ifdef __cplusplus
extern "C" {
#endif

sx_matrix_f64 sx_matrix_wrap_array_f64(double* data, int32_t rows, int32_t cols);
sx_vector_f64 sx_vector_wrap_array_f64(double* data, int32_t n);
void sx_matrix_mul_f64(const sx_matrix_f64* A, const sx_matrix_f64* B, sx_matrix_f64* C);
double sx_matrix_inverse_3x3_64f(const sx_matrix_f64* A, sx_matrix_f64* B);
void sx_ell_matrix_to_impl_f64(const sx_matrix_f64* M, sx_ell_impl_f64* impl);
int32_t sx_ell_impl_to_params_f64(const sx_ell_impl_f64* impl, sx_ell_params_f64* params);
void sx_apply_homog_f64(const sx_matrix_f64* H, const double* x, const double* y, int32_t n, double* x_out,
                        double* y_out);
void sx_apply_homog_f32(const sx_matrix_f64* H, const float* x, const float* y, int32_t n, float* x_out,
                        float* y_out);
int32_t sx_points_to_homog_f64(const double* x, const double* y, int32_t n, const double* xp, const double* yp,
                               sx_matrix_f64* H);

#ifdef __cplusplus
}
#endif

#endif
