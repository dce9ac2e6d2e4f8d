/* Linear-barcode profile reader: turns a grey image of a one-dimensional
 * barcode, whose bars may be tilted and slightly curved, into a brightness
 * profile across the bars, and binarizes a profile at one of 127 levels.
 *
 * The bar direction is measured at several positions along a horizontal
 * measuring line (the probe angle whose samples vary least), a straight line
 * direction = g + h x is fitted to it robustly, and each profile value is the
 * mean of a short segment along the local bar direction, centred on the scan
 * line through the image centre perpendicular to the bars. */
#ifndef OMBRIX_SX_BARCODE_H
#define OMBRIX_SX_BARCODE_H

#include <stdint.h>

#include "ombrix/sx_image.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Fractions are of the image width W unless stated; angles in radians. */
typedef struct sx_barcode_options {
    float line_height;         /* measuring line, fraction of the image height; 0.5 */
    float first_position;      /* first measuring position; 1/3 */
    float last_position;       /* last measuring position; 2/3 */
    int32_t n_positions;       /* 50 */
    float probe_half_length;   /* half length of a direction probe; 0.05 */
    int32_t probe_samples;     /* samples per probe; 32 */
    float min_angle;           /* smallest probe angle; pi/3 */
    float max_angle;           /* largest probe angle; 2 pi/3 */
    int32_t n_angles;          /* 30 */
    float segment_half_length; /* half length of an averaging segment; 0.05 */
    int32_t profile_length;    /* 4096 */
} sx_barcode_options;

sx_barcode_options sx_barcode_options_make_default(void);

/* Writes profile_length values in [0, 1] (1 where a segment leaves the image)
 * for positions evenly spread from x = 0 to x = W - 1. Returns 0; 1 when a
 * work buffer is not obtained; 11 for a missing image, options or profile, a
 * non-finite field, fewer than 2 positions, probe samples or profile values,
 * a negative number of angles (none measures every direction as vertical) or
 * a negative segment length; otherwise the status of the line fit. */
int32_t sx_barcode_unwarp_profile(const sx_image_u8* image, const sx_barcode_options* options, float* profile);

/* Iteratively reweighted least squares (five solves) for y = slope x +
 * intercept: 0; 1 when a work buffer is not obtained; 11 for n <= 0 or a
 * missing array; otherwise the status of the singular value decomposition or
 * its solve (6 for points that do not fix a line). */
int32_t sx_robust_line(const float* xs, const float* ys, int32_t n, float* slope, float* intercept);

/* The reweighting: 1 / (1 + (r / 0.075)^2). */
double weight(double r);

/* 127. */
int32_t sx_barcode_get_binarizer_n_levels(void);

/* Level i of 0.5, 0.75, 0.25, 0.625, 0.375, 0.875, 0.125, 0.5625, ... of the
 * profile's range: out[k] = 255 where profile[k] >= threshold, else 0, for the
 * options' profile length (nothing else is read). Returns the threshold; NaN
 * (nothing written) for a level index outside 0 to 126, a profile length of 0
 * or less, or a missing array. */
float sx_barcode_binarize(const float* profile, const sx_barcode_options* options, int32_t level_index, uint8_t* out);

#ifdef __cplusplus
}
#endif

#endif
