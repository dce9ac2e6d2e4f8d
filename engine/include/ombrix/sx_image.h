/* 8-bit images, bilinear sampling, chunked block lists and Bresenham line
 * iteration. */
#ifndef OMBRIX_SX_IMAGE_H
#define OMBRIX_SX_IMAGE_H

#include <stdint.h>

#include "ombrix/sx_ellipse.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Row-major 8-bit image. Plain images have step == width; 16-aligned ones
 * have step rounded up to a multiple of 16 and data on a 16-byte boundary. */
typedef struct sx_image_u8 {
    int32_t width;
    int32_t height;
    int32_t step;
    int32_t owns_data;
    uint8_t* data;
} sx_image_u8;

typedef struct sx_point2_i {
    int32_t x;
    int32_t y;
} sx_point2_i;

typedef struct sx_segment2_i {
    int32_t x0;
    int32_t y0;
    int32_t x1;
    int32_t y1;
} sx_segment2_i;

/* Constructors return null when an allocation fails; pixels are not cleared. */
sx_image_u8* sx_image_create_u8(int32_t width, int32_t height);
sx_image_u8* sx_create_image_aligned_16(int32_t width, int32_t height);
void sx_image_release_u8(sx_image_u8** image);

/* Copies `rows` rows of `bytes_per_row` bytes from src (rows src_step apart)
 * to dst (rows dst_step apart). */
void sx_copy_input_aligned(const uint8_t* src, int32_t bytes_per_row, int32_t rows, int32_t src_step, uint8_t* dst,
                           int32_t dst_step);
void sx_copy_unaligned(const uint8_t* src, int32_t bytes_per_row, int32_t rows, int32_t src_step, uint8_t* dst,
                       int32_t dst_step);

/* Samples the image bilinearly at n points (pixel values / 255); points
 * outside the image, or on the last row or column past the last pixel, get
 * default_value. */
void sx_img_interp_bilin_u8(const sx_image_u8* image, const float* x, const float* y, int32_t n, float* values,
                            float default_value);

/* Block lists: items are pushed into linked blocks of a fixed capacity and
 * never move, so a pointer returned by a push stays valid until the list is
 * cleared or released. One family per element type. */
#define SX_DECLARE_BLOCK_LIST(NAME, T)                                                                      \
    typedef struct sx_block_##NAME {                                                                        \
        int32_t capacity;                                                                                   \
        int32_t used;                                                                                       \
        T* items;                                                                                           \
        struct sx_block_##NAME* next;                                                                       \
    } sx_block_##NAME;                                                                                      \
    typedef struct sx_block_list_##NAME {                                                                   \
        int32_t block_capacity;                                                                             \
        int32_t count;                                                                                      \
        sx_block_##NAME* first;                                                                             \
        sx_block_##NAME* last;                                                                              \
    } sx_block_list_##NAME;                                                                                 \
    typedef struct sx_block_list_itor_##NAME {                                                              \
        sx_block_##NAME* block;                                                                             \
        int32_t index;                                                                                      \
    } sx_block_list_itor_##NAME;                                                                            \
    sx_block_list_##NAME* sx_block_list_create_##NAME(int32_t block_capacity);                              \
    void sx_block_list_release_##NAME(sx_block_list_##NAME** list);                                         \
    T* sx_block_list_push_ref_##NAME(sx_block_list_##NAME* list);                                           \
    void sx_block_list_transfer_##NAME(sx_block_list_##NAME* dst, sx_block_list_##NAME* src);               \
    void sx_block_list_clear_##NAME(sx_block_list_##NAME* list);                                            \
    void sx_block_list_itor_init_##NAME(const sx_block_list_##NAME* list, sx_block_list_itor_##NAME* itor); \
    T* sx_block_list_itor_get_##NAME(sx_block_list_itor_##NAME* itor);

SX_DECLARE_BLOCK_LIST(ell_params_f64, sx_ell_params_f64)
SX_DECLARE_BLOCK_LIST(int, int32_t)
SX_DECLARE_BLOCK_LIST(point2_i, sx_point2_i)
SX_DECLARE_BLOCK_LIST(segment2_i, sx_segment2_i)

#undef SX_DECLARE_BLOCK_LIST

/* Push by value: the ellipse record is passed by pointer, the others by value.
 * Null when a needed block cannot be allocated (the list is then unchanged). */
sx_ell_params_f64* sx_block_list_push_val_ell_params_f64(sx_block_list_ell_params_f64* list,
                                                         const sx_ell_params_f64* value);
int32_t* sx_block_list_push_val_int(sx_block_list_int* list, int32_t value);
sx_point2_i* sx_block_list_push_val_point2_i(sx_block_list_point2_i* list, sx_point2_i value);
sx_segment2_i* sx_block_list_push_val_segment2_i(sx_block_list_segment2_i* list, sx_segment2_i value);

/* Bresenham iteration over a segment, both ends included. */
typedef struct sx_bham_itor {
    int32_t n_returned;
    int32_t adx;
    int32_t ady;
    int32_t step_x;
    int32_t step_y;
    int32_t x;
    int32_t y;
    int32_t x_major;
    int32_t error;
    int32_t inc_not_negative;
    int32_t inc_negative;
    int32_t n_steps;
    int32_t has_next;
} sx_bham_itor;

void sx_bham_itor_init(sx_bham_itor* itor, sx_segment2_i segment);
void sx_bham_itor_next_point(sx_bham_itor* itor, sx_point2_i* point);
int32_t sx_bham_itor_has_next(const sx_bham_itor* itor);
int32_t sx_bham_itor_n_points(const sx_bham_itor* itor);
/* Writes every point of the segment; x and y must hold
 * max(|x1 - x0|, |y1 - y0|) + 1 entries. */
void sx_bresenham(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t* x, int32_t* y, int32_t* count);

sx_segment2_i sx_segment2_make_from_points_i(sx_point2_i p0, sx_point2_i p1);
sx_segment2_i sx_segment2_make_from_coords_i(int32_t x0, int32_t y0, int32_t x1, int32_t y1);
void sx_segment2_set_i(sx_segment2_i* segment, int32_t x0, int32_t y0, int32_t x1, int32_t y1);

#ifdef __cplusplus
}
#endif

#endif
