/* Ellipses as geometric parameters and as conic coefficients, their
 * conversions, sampling, distances and fitting. */
#ifndef OMBRIX_SX_ELLIPSE_H
#define OMBRIX_SX_ELLIPSE_H

#include <stdint.h>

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

#ifdef __cplusplus
}
#endif

#endif
