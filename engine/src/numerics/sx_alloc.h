// Array allocation through the engine's allocation layer, with the byte count
// checked against the layer's 32-bit size.
#ifndef OMBRIX_NUMERICS_SX_ALLOC_H
#define OMBRIX_NUMERICS_SX_ALLOC_H

#include "ombrix/sx_math.h"

#include <cstdint>
#include <limits>

namespace sx {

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

}  // namespace sx

#endif
