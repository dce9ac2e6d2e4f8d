/* Homographies (3 x 3 projective maps of the plane): applying them to point
 * arrays and estimating them from point correspondences. */
#ifndef OMBRIX_SX_HOMOGRAPHY_H
#define OMBRIX_SX_HOMOGRAPHY_H

#include <stdint.h>

#include "ombrix/sx_matrix.h"

#ifdef __cplusplus
extern "C" {
#endif

/* (x, y) -> ((H00 x + H01 y + H02) / w, (H10 x + H11 y + H12) / w) with
 * w = H20 x + H21 y + H22. Output arrays must not overlap the inputs. */
void sx_apply_homog_f64(const sx_matrix_f64* H, const double* x, const double* y, int32_t n, double* xp, double* yp);
/* The same in single precision throughout. */
void sx_apply_homog_f32(const sx_matrix_f64* H, const float* x, const float* y, int32_t n, float* xp, float* yp);

/* H (3 x 3, H22 = 1) maps each (x, y) onto (xp, yp) in the least-squares sense
 * of the direct linear transform, the targets isotropically normalised first.
 * Status: 0; 1 allocation failure; 3 fewer than 3 points; 6 targets without
 * spread or no finite solution. H is written only on success. */
int32_t sx_points_to_homog_f64(const double* x, const double* y, int32_t n, const double* xp, const double* yp,
                               sx_matrix_f64* H);
/* The same without normalisation. */
int32_t sx_points_to_homog_no_norm_f64(const double* x, const double* y, int32_t n, const double* xp,
                                       const double* yp, sx_matrix_f64* H);

#ifdef __cplusplus
}
#endif

#endif
