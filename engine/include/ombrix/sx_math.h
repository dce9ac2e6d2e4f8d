/* Scalar math, random numbers, sample statistics, memory and the engine clock.
 * Every engine stage reaches the C library through these wrappers so that
 * rounding, random-number and allocation behaviour is the same everywhere. */
#ifndef OMBRIX_SX_MATH_H
#define OMBRIX_SX_MATH_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

double sx_sqrt_f64(double x);
float sx_sqrt_f32(float x);
double sx_abs_f64(double x);
float sx_abs_f32(float x);
double sx_atan2_f64(double y, double x);
float sx_atan2_f32(float y, float x); /* computed in double, rounded to float */
double sx_atan_f64(double x);
double sx_acos_f64(double x);
double sx_hypot_f64(double x, double y);
double sx_pow_f64(double x, double y);
float sx_pow_f32(float x, float y);
double sx_cos_f64(double x);
double sx_sin_f64(double x);
float sx_cos_f32(float x);
float sx_sin_f32(float x);
int32_t sx_isnan_f64(double x);
double sx_sign_f64(double x); /* -1, 1, or 0 for zero and NaN */
double sx_floor_f64(double x);
double sx_round_f64(double x); /* halves away from zero */
float sx_round_f32(float x);
double sx_mod_f64(double x, double y); /* x - floor(x / y) y */

/* Fast 32-bit xorshift (13, 17, 5). The "global" state is per thread, so
 * engine sessions running on different threads never share it; a zero state
 * stays zero. The safe variants step a state the caller owns. */
void sx_fast_rand_seed(uint32_t seed);
uint32_t sx_fast_rand(void);
uint32_t sx_fast_rand_max(uint32_t n);
uint32_t sx_fast_rand_range(uint32_t lo, uint32_t hi);
uint32_t sx_fast_rand_safe(uint32_t* state);
uint32_t sx_fast_rand_range_safe(uint32_t* state, uint32_t lo, uint32_t hi);
void sx_srand(uint32_t seed);
int32_t sx_rand(void);

void sx_permutation(int32_t* values, int32_t n);
void sx_linspace_f32(int32_t n, float* out, float a, float b);
void sx_linspace_f64(int32_t n, double* out, double a, double b);
void sx_linspace_excl_end_f32(int32_t n, float* out, float a, float b);
void sx_meshgrid_f32(const float* xs, int32_t cols, const float* ys, int32_t rows, float* X, float* Y);
void sx_meshgrid_f64(const double* xs, int32_t cols, const double* ys, int32_t rows, double* X, double* Y);

float sx_average(const float* values, int32_t n);
float sx_variance(const float* values, int32_t n);
float sx_standard_deviation(const float* values, int32_t n);
float sx_min_sample(const float* values, int32_t n);
float sx_max_sample(const float* values, int32_t n);

void* sx_malloc(int32_t size);
void* sx_calloc(int32_t count, int32_t size);
int32_t sx_memalign(void** out, int32_t alignment, int32_t size);
void sx_free(void* p);
void* sx_memcpy(void* dst, const void* src, int32_t n);
void* sx_memset(void* dst, int32_t value, int32_t n);
void sx_qsort(void* items, int32_t count, int32_t size, int (*compare)(const void*, const void*));
int32_t sx_strlen(const char* s);
char* sx_strcpy(char* dst, const char* src);

/* Engine clock in seconds; always 0.0 in this system. */
double sx_tic(void);

#ifdef __cplusplus
}
#endif

#endif
