/* Drawing and geometry helpers for offline tooling: display buffer sizes,
 * homographies from points, poses and averages, unwarping, NV21 conversion,
 * ellipse painting, and the one overlay that no stage calls.
 *
 * Pixels are 32-bit words holding red in the lowest byte, then green, then
 * blue, and alpha in the top byte; rows are packed. Homographies are 9
 * row-major doubles. Status results are engine codes: 0 success, 11 bad
 * argument, or the status of the homography estimation. */
#ifndef OMBRIX_SX_DEBUG_H
#define OMBRIX_SX_DEBUG_H

#include <stdint.h>

#include "ombrix/sx_engine.h"
#include "ombrix/sx_image.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The buffer sizes sx_preprocess needs for a rectangle of the frame: the
 * luminance width and height (halved when downsample is non-zero), the
 * luminance row length (the width), the chroma row length in bytes
 * (2 ceil(width / 2)), the chroma row count (ceil(height / 2)) and the chroma
 * row length again. The rectangle's x and y are not read. */
void sx_compute_display_sizes(sx_roi rect, int32_t downsample, int32_t* luma_width, int32_t* luma_height,
                              int32_t* luma_row_length, int32_t* chroma_row_bytes, int32_t* chroma_rows,
                              int32_t* chroma_row_length);

/* The homography that maps (-1, 1), (1, 1), (1, -1), (-1, -1) onto the four
 * points, in that order. */
int32_t sx_make_homog_from_points(double homography[9], double x0, double y0, double x1, double y1, double x2,
                                  double y2, double x3, double y3);
int32_t sx_make_homog_from_points_array(double homography[9], const double x[4], const double y[4]);

/* The plane parallel to the tag at height d, seen through K [R, t]: the
 * homography from (1, 0), (0, 1), (-1, 0), (0, -1) to the projections of the
 * tag points (1, 0, d), (0, 1, d), (-1, 0, d), (0, -1, d). 6 when a point
 * projects to infinity. */
int32_t sx_shift_homog(const double K[9], const double R[9], const double t[3], double homography[9], double d);

/* Out pixel (j, i) samples the image bilinearly (0 outside) at the homography
 * image of (x0 + (x1 - x0) j / (width - 1), y0 + (y1 - y0) i / (height - 1))
 * and becomes opaque grey. 11 when either out size is below 2. */
int32_t sx_unwarp_image(const sx_image_u8* image, const double homography[9], int32_t out_width, int32_t out_height,
                        uint32_t* out, float x0, float y0, float x1, float y1);

/* Maps the corners (-1, -1), (1, -1), (1, 1), (-1, 1) through each of the n
 * homographies (9 doubles each, one after the other), averages each corner
 * over them and writes the homography from the corners to the averages. 11
 * (nothing written) when n <= 0. */
int32_t sx_average_homogs(const double* homographies, int32_t n, double homography[9]);

/* An NV21 frame (width x height luminance bytes, then ceil(height / 2) rows of
 * width bytes of interleaved V and U) to opaque pixels. 11 (nothing written)
 * for a size of 0 or less or an odd width, whose last pair would lie past the
 * chroma row. */
int32_t sx_nv21_to_abgr(const uint8_t* nv21, int32_t width, int32_t height, uint32_t* out);

/* Blends a colour over every pixel inside the image of the tag circle of
 * radius r: the homography maps tag coordinates to normalized output
 * coordinates, whose unit square spans the pixels from (-0.5, -0.5) to
 * (width - 0.5, height - 0.5). With a the colour's top byte, each channel
 * becomes ((255 - a) colour + a pixel) / 255 and alpha 255: a = 0 paints the
 * colour, a = 255 keeps the pixel. 11 for a size of 0 or less, 6 when the
 * homography is singular. */
int32_t sx_color_ellipse(const double homography[9], uint32_t* pixels, int32_t width, int32_t height,
                         uint32_t colour, double r);

/* Draws the unit circle through a homography from tag to crop coordinates,
 * orange, into the session's debug overlay (placed as the stage overlays are;
 * nothing without a pixel buffer). No stage calls it. */
void sx_debug_quorb(const sx_session* session, const double homography[9]);

#ifdef __cplusplus
}
#endif

#endif
