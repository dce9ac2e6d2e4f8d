// Thin wrappers over the C library, the xorshift generator, sample statistics
// and the engine's allocation layer (with a failure-injection hook for tests).
#include "ombrix/sx_math.h"
#include "ombrix/sx_testing.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

extern "C" {

double sx_sqrt_f64(double x) { return std::sqrt(x); }
float sx_sqrt_f32(float x) { return std::sqrt(x); }
double sx_abs_f64(double x) { return std::fabs(x); }
float sx_abs_f32(float x) { return std::fabs(x); }
double sx_atan2_f64(double y, double x) { return std::atan2(y, x); }
// Computed in double and narrowed to float once, at the end.
float sx_atan2_f32(float y, float x) { return static_cast<float>(std::atan2(static_cast<double>(y), static_cast<double>(x))); }
double sx_atan_f64(double x) { return std::atan(x); }
double sx_acos_f64(double x) { return std::acos(x); }
double sx_hypot_f64(double x, double y) { return std::hypot(x, y); }
double sx_pow_f64(double x, double y) { return std::pow(x, y); }
float sx_pow_f32(float x, float y) { return std::pow(x, y); }
double sx_cos_f64(double x) { return std::cos(x); }
double sx_sin_f64(double x) { return std::sin(x); }
float sx_cos_f32(float x) { return std::cos(x); }
float sx_sin_f32(float x) { return std::sin(x); }
// Returns 1 for NaN and 0 otherwise, so C callers get an int rather than a bool.
int32_t sx_isnan_f64(double x) { return std::isnan(x) ? 1 : 0; }
// Zero, negative zero and NaN all yield 0.0, since none of them compares below or above zero.
double sx_sign_f64(double x) { return x < 0.0 ? -1.0 : (x > 0.0 ? 1.0 : 0.0); }
double sx_floor_f64(double x) { return std::floor(x); }
double sx_round_f64(double x) { return std::round(x); }
float sx_round_f32(float x) { return std::round(x); }
// Floored modulo: the result takes the sign of y, unlike fmod. For x = -1, y = 3: floor(-1/3) =
// -1, so -1 - (-1) * 3 = 2.
double sx_mod_f64(double x, double y) { return x - std::floor(x / y) * y; }

}  // extern "C"

namespace {

// State for the sx_fast_rand calls that take no explicit state; each thread has its own, starting
// at 0 until sx_fast_rand_seed is called on that thread.
thread_local uint32_t fast_rand_state = 0;

// One xorshift step with shifts 13, 17 and 5; it writes the new state back and returns it. Zero is
// a fixed point, so a state of 0 yields 0 forever.
inline uint32_t xorshift_step(uint32_t* s) {
    uint32_t v = *s;
    v ^= v << 13;
    v ^= v >> 17;
    v ^= v << 5;
    *s = v;
    return v;
}

// Maps value into [lo, hi] by modulo: for lo = 5, hi = 9 the span is 5, so value 12 gives 5 + 2 =
// 7. The span wraps to 0 when hi + 1 == lo modulo 2^32, as for lo = 0, hi = UINT32_MAX; then lo +
// value is returned without reduction.
inline uint32_t in_range(uint32_t value, uint32_t lo, uint32_t hi) {
    const uint32_t span = hi - lo + 1u;
    return span == 0u ? lo + value : lo + value % span;
}

// Failure injection and allocation accounting, per thread.
thread_local int32_t fail_at = 0;
thread_local int32_t allocation_count = 0;
// Non-null blocks handed out on this thread minus non-null pointers passed to sx_free.
thread_local int32_t live_allocations = 0;

// Every allocation function calls this first, and each call is counted. When fail_at = n is armed,
// the n-th call fails and disarms the hook, so arming with 3 makes only the third allocation
// return null.
bool allocation_allowed() {
    ++allocation_count;
    if (fail_at > 0 && allocation_count == fail_at) {
        fail_at = 0;
        return false;
    }
    return true;
}

template <class T>
T* counted(T* p) {
    if (p != nullptr) ++live_allocations;
    return p;
}

// Fills two rows x cols row-major grids: X repeats xs along every row, and Y repeats ys[i] across
// row i. For xs = {1, 2}, ys = {5, 6, 7}, X rows are 1 2 and Y rows are 5 5, 6 6, 7 7.
template <class T>
void meshgrid(const T* xs, int32_t cols, const T* ys, int32_t rows, T* X, T* Y) {
    for (int32_t i = 0; i < rows; ++i) {
        for (int32_t j = 0; j < cols; ++j) {
            // Copied as raw elements: the values are never rounded or converted.
            std::memcpy(&X[i * cols + j], &xs[j], sizeof(T));
            std::memcpy(&Y[i * cols + j], &ys[i], sizeof(T));
        }
    }
}

}  // namespace

extern "C" {

void sx_fast_rand_seed(uint32_t seed) { fast_rand_state = seed; }
uint32_t sx_fast_rand(void) { return xorshift_step(&fast_rand_state); }
uint32_t sx_fast_rand_max(uint32_t n) {
    const uint32_t v = xorshift_step(&fast_rand_state);
    // n == 0 returns the raw draw instead of dividing by zero.
    return n == 0u ? v : v % n;
}
uint32_t sx_fast_rand_range(uint32_t lo, uint32_t hi) { return in_range(xorshift_step(&fast_rand_state), lo, hi); }
// The _safe variants step a caller-owned state instead of the thread-local one, so independent
// streams can be kept.
uint32_t sx_fast_rand_safe(uint32_t* state) { return xorshift_step(state); }
uint32_t sx_fast_rand_range_safe(uint32_t* state, uint32_t lo, uint32_t hi) {
    return in_range(xorshift_step(state), lo, hi);
}
void sx_srand(uint32_t seed) { std::srand(seed); }
int32_t sx_rand(void) { return std::rand(); }

// Starts from the identity 0..n-1 and applies n swaps of two positions drawn from the thread-local
// generator. Because it only swaps, the result is always a permutation of 0..n-1. n <= 0 writes
// nothing.
void sx_permutation(int32_t* values, int32_t n) {
    for (int32_t i = 0; i < n; ++i) values[i] = i;
    for (int32_t i = 0; i < n; ++i) {
        const uint32_t a = sx_fast_rand_max(static_cast<uint32_t>(n));
        const uint32_t b = sx_fast_rand_max(static_cast<uint32_t>(n));
        const int32_t t = values[a];
        values[a] = values[b];
        values[b] = t;
    }
}

// n evenly spaced values from a to b inclusive: n = 5, a = 0, b = 1 gives 0, 0.25, 0.5, 0.75, 1.
void sx_linspace_f32(int32_t n, float* out, float a, float b) {
    for (int32_t i = 0; i < n; ++i) out[i] = (b - a) * static_cast<float>(i) / static_cast<float>(n - 1) + a;
}
void sx_linspace_f64(int32_t n, double* out, double a, double b) {
    for (int32_t i = 0; i < n; ++i) out[i] = (b - a) * i / (n - 1) + a;
}
// Divides by n instead of n - 1, so b is excluded: n = 4, a = 0, b = 1 gives 0, 0.25, 0.5, 0.75.
void sx_linspace_excl_end_f32(int32_t n, float* out, float a, float b) {
    for (int32_t i = 0; i < n; ++i) out[i] = (b - a) * static_cast<float>(i) / static_cast<float>(n) + a;
}

void sx_meshgrid_f32(const float* xs, int32_t cols, const float* ys, int32_t rows, float* X, float* Y) {
    meshgrid(xs, cols, ys, rows, X, Y);
}
void sx_meshgrid_f64(const double* xs, int32_t cols, const double* ys, int32_t rows, double* X, double* Y) {
    meshgrid(xs, cols, ys, rows, X, Y);
}

float sx_average(const float* values, int32_t n) {
    float sum = 0.0f;
    for (int32_t i = 0; i < n; ++i) sum += values[i];
    return sum / static_cast<float>(n);
}
// Population variance, dividing by n rather than n - 1, with squared deviations summed in double.
// For {1, 3}: mean 2, sum 2, result 1.
float sx_variance(const float* values, int32_t n) {
    const float mean = sx_average(values, n);
    double sum = 0.0;
    for (int32_t i = 0; i < n; ++i) {
        const float d = values[i] - mean;
        sum += static_cast<double>(d) * static_cast<double>(d);
    }
    return static_cast<float>(sum / n);
}
float sx_standard_deviation(const float* values, int32_t n) { return std::sqrt(sx_variance(values, n)); }
float sx_min_sample(const float* values, int32_t n) {
    // An empty sample returns the largest finite float.
    if (n < 1) return std::numeric_limits<float>::max();
    float m = values[0];
    for (int32_t i = 1; i < n; ++i) m = values[i] < m ? values[i] : m;
    return m;
}
float sx_max_sample(const float* values, int32_t n) {
    if (n < 1) return std::numeric_limits<float>::min();
    float m = values[0];
    for (int32_t i = 1; i < n; ++i) m = values[i] > m ? values[i] : m;
    return m;
}

// Each allocation function applies failure injection and live counting, so memory from them must
// go back through sx_free to keep the live count balanced.
void* sx_malloc(int32_t size) {
    if (!allocation_allowed()) return nullptr;
    return counted(std::malloc(static_cast<size_t>(size)));
}
void* sx_calloc(int32_t count, int32_t size) {
    if (!allocation_allowed()) return nullptr;
    return counted(std::calloc(static_cast<size_t>(count), static_cast<size_t>(size)));
}
// Returns 0 or an error code, as posix_memalign does; an injected failure reports ENOMEM and nulls
// *out.
int32_t sx_memalign(void** out, int32_t alignment, int32_t size) {
    if (!allocation_allowed()) {
        *out = nullptr;
        return ENOMEM;
    }
    const int rc = posix_memalign(out, static_cast<size_t>(alignment), static_cast<size_t>(size));
    if (rc == 0) counted(*out);
    return rc;
}
void sx_free(void* p) {
    if (p != nullptr) --live_allocations;
    std::free(p);
}
void* sx_memcpy(void* dst, const void* src, int32_t n) { return std::memcpy(dst, src, static_cast<size_t>(n)); }
void* sx_memset(void* dst, int32_t value, int32_t n) { return std::memset(dst, value, static_cast<size_t>(n)); }
void sx_qsort(void* items, int32_t count, int32_t size, int (*compare)(const void*, const void*)) {
    std::qsort(items, static_cast<size_t>(count), static_cast<size_t>(size), compare);
}
int32_t sx_strlen(const char* s) { return static_cast<int32_t>(std::strlen(s)); }
char* sx_strcpy(char* dst, const char* src) { return std::strcpy(dst, src); }

double sx_tic(void) { return 0.0; }

// Arms the hook for the n-th allocation from now, or disarms it when n <= 0; either way the count
// restarts at 0.
void sx_testing_fail_allocation(int32_t n) {
    fail_at = n > 0 ? n : 0;
    allocation_count = 0;
}
int32_t sx_testing_allocation_count(void) { return allocation_count; }
int32_t sx_testing_live_allocations(void) { return live_allocations; }

}  // extern "C"
