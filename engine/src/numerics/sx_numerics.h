// Shared pieces of the numerics sources: status codes, element access on the
// strided records, and array allocation through the engine's allocation layer.
#ifndef OMBRIX_NUMERICS_SX_NUMERICS_H
#define OMBRIX_NUMERICS_SX_NUMERICS_H

#include "ombrix/sx_math.h"
#include "ombrix/sx_matrix.h"

#include <cfloat>
#include <cstdint>
#include <limits>

namespace sx {

// Engine status codes used by the numerics.
constexpr int32_t kOk = 0;
constexpr int32_t kNoMemory = 1;
constexpr int32_t kNoConvergence = 2;
constexpr int32_t kBadSize = 3;
constexpr int32_t kBadStride = 4;
constexpr int32_t kHalfGiven = 5;
constexpr int32_t kDegenerate = 6;  // singular system, degenerate ellipse, no ellipse solution
constexpr int32_t kTooFewPoints = 7;
constexpr int32_t kNoSample = 9;
constexpr int32_t kTooFewInliers = 10;
constexpr int32_t kBadArgument = 11;

constexpr double kEpsilon = DBL_EPSILON;  // 2^-52
constexpr float kTwoPiF = 6.2831855f;
constexpr float kFarAway = 3.4028235e38f;  // "no distance" marker of the ray distances

inline double& at(const sx_matrix_f64* A, int32_t i, int32_t j) {
    return A->data[static_cast<int64_t>(i) * A->stride + j];
}
inline double& at(const sx_vector_f64* x, int32_t i) { return x->data[static_cast<int64_t>(i) * x->stride]; }

// n elements of T (at least one byte is requested so that a zero count still
// gives a pointer that sx_free accepts); null when n is negative, too large or
// the allocation fails.
template <class T>
T* alloc_array(int64_t n) {
    if (n < 0 || n > std::numeric_limits<int32_t>::max() / static_cast<int64_t>(sizeof(T))) return nullptr;
    const int64_t bytes = n * static_cast<int64_t>(sizeof(T));
    return static_cast<T*>(sx_malloc(static_cast<int32_t>(bytes > 0 ? bytes : 1)));
}

template <class T>
T* alloc_record() {
    return static_cast<T*>(sx_calloc(1, static_cast<int32_t>(sizeof(T))));
}

template <class T>
void free_array(T** p) {
    sx_free(*p);
    *p = nullptr;
}

}  // namespace sx

#endif
