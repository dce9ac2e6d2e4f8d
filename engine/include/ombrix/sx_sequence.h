/* Test-image sequences and debug dumps.
 *
 * A sequence store is a root directory holding one directory per sequence.
 * Frame n (counted from 1) of sequence s is either
 *   - a raw pair: "ROOT/s/%04d.dim.txt", three decimal integers (the first is
 *     not used, then the width, then the height), and "ROOT/s/%04d.img.bin",
 *     width x height grey bytes, rows packed; or
 *   - "ROOT/s/%06d.png", a grey 8-bit picture of a whole NV21 frame: the
 *     luminance plane in the top two thirds of its rows, the interleaved
 *     chroma plane below.
 * Paths longer than 4095 bytes, and sequence names that are empty, contain
 * '/' or are "." or "..", name no frame.
 *
 * The dumps write text (or raw bytes) to an open stream when one is given and
 * to a new file named by a printf-style format and its arguments when the
 * format is given; a file that cannot be opened, or a name longer than 4095
 * bytes, is skipped. They return 0 when the last target was written (and the
 * file closed) without error, -1 otherwise. */
#ifndef OMBRIX_SX_SEQUENCE_H
#define OMBRIX_SX_SEQUENCE_H

#include <stdint.h>
#include <stdio.h>

#include "ombrix/sx_ellipse.h"
#include "ombrix/sx_image.h"
#include "ombrix/sx_matrix.h"

#ifdef __cplusplus
extern "C" {
#endif

#if defined(__GNUC__)
#define SX_PRINTF_LIKE(format_index) __attribute__((format(printf, format_index, format_index + 1)))
#else
#define SX_PRINTF_LIKE(format_index)
#endif

typedef struct sx_tavri {
    char* root; /* own copy */
} sx_tavri;

typedef struct sx_tavri_seq_itor {
    const sx_tavri* reader; /* not owned: must outlive the iterator */
    char* name;             /* own copy */
    int32_t count;          /* frames delivered so far */
} sx_tavri_seq_itor;

/* Null when memory is not obtained or the root is null. */
sx_tavri* sx_tavri_create(const char* root);
void sx_tavri_release(sx_tavri** reader);

/* The luminance of frame n: from the raw pair when its ".dim.txt" exists (null
 * when that file does not hold three integers, describes no frame, or the
 * ".img.bin" is missing or short), else from the PNG (width x (2/3 height)). Null when neither exists, when a file is not a regular file,
 * when the size is outside the platform's picture limits (checked from the
 * ".dim.txt" or the PNG header before decoding) or the file cannot be
 * decoded. */
sx_image_u8* sx_tavri_load_image(const sx_tavri* reader, const char* name, int32_t n);
/* The whole decoded PNG of frame n (luminance and chroma rows), or null. */
sx_image_u8* sx_tavri_load_image_nv21(const sx_tavri* reader, const char* name, int32_t n);
/* Frames 1, 2, ... while the ".img.bin" or the ".png" of each exists. */
int32_t sx_tavri_number_of_images(const sx_tavri* reader, const char* name);

sx_tavri_seq_itor* sx_tavri_seq_itor_create(const sx_tavri* reader, const char* name);
void sx_tavri_seq_itor_release(sx_tavri_seq_itor** itor);
/* Frame count + 1 through the matching loader; the count grows only when a
 * frame is returned, so after a null the same frame is tried again. */
sx_image_u8* sx_tavri_seq_itor_next(sx_tavri_seq_itor* itor);
sx_image_u8* sx_tavri_seq_itor_next_nv21(sx_tavri_seq_itor* itor);

sx_point2_i sx_point2_make_i(int32_t x, int32_t y);

/* Each row's width bytes, raw. */
int32_t sx_write_bin_image_u8(const sx_image_u8* image, FILE* stream, const char* format, ...) SX_PRINTF_LIKE(3);
/* "%d %d" per line. */
int32_t sx_write_point2_i_array(const sx_point2_i* points, int32_t count, FILE* stream, const char* format, ...)
    SX_PRINTF_LIKE(4);
/* Centre x, centre y, a, b, angle as "%.16f" separated by spaces, per line. */
int32_t sx_write_ell_params_array(const sx_ell_params_f64* ellipses, int32_t count, FILE* stream, const char* format,
                                  ...) SX_PRINTF_LIKE(4);
/* One line per row, values "%.16f" separated by single spaces. */
int32_t sx_write_matrix_f64(const sx_matrix_f64* matrix, FILE* stream, const char* format, ...) SX_PRINTF_LIKE(3);
/* One "%.16f" line per element. */
int32_t sx_write_vector_f64(const sx_vector_f64* vector, FILE* stream, const char* format, ...) SX_PRINTF_LIKE(3);
/* Row-major doubles, written as the matrix dump. */
int32_t sx_write_array_matrix_f64(const double* values, int32_t rows, int32_t cols, FILE* stream, const char* format,
                                  ...) SX_PRINTF_LIKE(5);

/* A grey PNG file (no stream) as wide as the wider image and as high as both
 * together: the luminance rows, then the chroma rows, zero-filled to the
 * right. Returns 0, 1 when memory is not obtained, 11 for a missing image or
 * file name, or the PNG encoder's error. */
int32_t sx_write_fake_nv21_from_channels(const sx_image_u8* luminance, const sx_image_u8* chroma, const char* format,
                                         ...) SX_PRINTF_LIKE(3);

#ifdef __cplusplus
}
#endif

#endif
