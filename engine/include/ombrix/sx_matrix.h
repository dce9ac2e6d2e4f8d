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

#ifdef __cplusplus
}
#endif

#endif
