/* Ellipses as geometric parameters and as conic coefficients, their
 * conversions, sampling, distances and fitting. */
#ifndef OMBRIX_SX_ELLIPSE_H
#define OMBRIX_SX_ELLIPSE_H

#include <stdint.h>

#include "ombrix/sx_decomp.h"
#include "ombrix/sx_matrix.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Centre (x0, y0), semi-axes a (along (cos angle, sin angle)) and b, angle in
 * radians, image coordinates (x right, y down). Signs and order of a and b are
 * not normalised; sx_ell_fix_params_f64 does that. */
typedef struct sx_ell_params_f64 {
    double x0;
    double y0;
    double a;
    double b;
    double angle;
} sx_ell_params_f64;

/* Conic A x^2 + B x y + C y^2 + D x + E y + F = 0. */
typedef struct sx_ell_impl_f64 {
    double A;
    double B;
    double C;
    double D;
    double E;
    double F;
} sx_ell_impl_f64;

/* Buffers of the ellipse-to-ellipse fake-Rosin distance, n entries each. */
typedef struct sx_etedfr {
    int32_t owns_arrays;
    float* t;
    float* x1;
    float* y1;
    float* x2;
    float* y2;
    float* d2to1; /* ellipse 2's samples to ellipse 1 */
    float* d1to2; /* ellipse 1's samples to ellipse 2 */
} sx_etedfr;

/* Direct least-squares fit workspace, made for at most `capacity` points. The
 * design matrix's row stride is the capacity; a fit sets its column count to
 * the number of points. */
typedef struct sx_fitell_workspace {
    sx_matrix_f64* design; /* 6 x capacity */
    sx_eigen_nonsymmv_workspace* eigen;
    float* x_norm;
    float* y_norm;
} sx_fitell_workspace;

/* Defined with the engine's images and block lists. */
struct sx_image_u8;
struct sx_block_list_point2_i;

sx_ell_params_f64 sx_ell_make_params_f64(double x0, double y0, double a, double b, double angle);
void sx_ell_params_set_zero_f64(sx_ell_params_f64* p);
void sx_ell_params_copy_f64(sx_ell_params_f64* dst, const sx_ell_params_f64* src);
void sx_ell_impl_copy_f64(sx_ell_impl_f64* dst, const sx_ell_impl_f64* src);
/* 0, or 6 (nothing written) when a semi-axis is too small. */
int32_t sx_ell_params_to_impl_f64(const sx_ell_params_f64* p, sx_ell_impl_f64* impl);
/* 0, or 6 (nothing written) when the conic has no centre form. */
int32_t sx_ell_impl_to_params_f64(const sx_ell_impl_f64* impl, sx_ell_params_f64* p);
void sx_ell_impl_to_matrix_f64(const sx_ell_impl_f64* impl, sx_matrix_f64* M);
void sx_ell_matrix_to_impl_f64(const sx_matrix_f64* M, sx_ell_impl_f64* impl);

void sx_ell_eval_f64(const sx_ell_params_f64* p, const double* t, int32_t n, double* x, double* y);
void sx_ell_eval_f32(const sx_ell_params_f64* p, const float* t, int32_t n, float* x, float* y);
/* Also writes the gradient direction code of the outward normal per sample. */
void sx_ell_eval_with_octant_f32(const sx_ell_params_f64* p, const float* t, int32_t n, float* x, float* y,
                                 uint8_t* codes);
/* Positive semi-axes with a >= b, angle in [0, pi). */
void sx_ell_fix_params_f64(sx_ell_params_f64* p);

double sx_ell_to_point_dist_brute_force_f64(const sx_ell_params_f64* p, double x, double y);
/* Mean distance (n >= 1), or -1 when its buffers cannot be allocated. */
double sx_ell_to_ell_dist_brute_force_f64(const sx_ell_params_f64* p1, const sx_ell_params_f64* p2, int32_t n);
/* Distance along the ray from the conic's centre; `invalid` where none exists. */
void sx_ell_fake_rosin_f32(const sx_ell_impl_f64* impl, const float* x, const float* y, int32_t n, float* d,
                           float invalid);
void sx_ell_fake_rosin_int(const sx_ell_impl_f64* impl, const int32_t* x, const int32_t* y, int32_t n, float* d,
                           float invalid);
sx_etedfr* sx_etedfr_alloc(int32_t n);
void sx_etedfr_free(sx_etedfr** w);
/* Mean distance (n >= 1), or -1 when either ellipse has no conic form. */
double sx_ell_to_ell_dist_fake_rosin_f64(const sx_ell_params_f64* p1, const sx_ell_params_f64* p2, int32_t n,
                                         sx_etedfr* w);

/* Ellipse fitting. Status: 0 success, 1 allocation failure, 6 no ellipse
 * solution, 7 fewer than 10 points, 9 no acceptable random sample, 10 too few
 * inliers, 11 more points than the workspace holds. */
sx_fitell_workspace* sx_fitell_fitzgibbon_alloc(int32_t capacity);
void sx_fitell_fitzgibbon_free(sx_fitell_workspace** w);
int32_t sx_fitell_fitzgibbon_no_norm(const float* x, const float* y, int32_t n, sx_ell_impl_f64* impl,
                                     sx_fitell_workspace* w);
int32_t sx_fitell_fitzgibbon(const float* x, const float* y, int32_t n, sx_ell_impl_f64* impl, sx_fitell_workspace* w);
int32_t sx_fitell_robust(const struct sx_image_u8* directions, const struct sx_block_list_point2_i* points,
                         sx_ell_params_f64* p);

#ifdef __cplusplus
}
#endif

#endif
