// The robust ellipse fit over plain arrays: the public entry point reads its
// points from a block list and its direction codes from an engine image; tests
// call this one directly.
#ifndef OMBRIX_NUMERICS_SX_FITELL_INTERNAL_H
#define OMBRIX_NUMERICS_SX_FITELL_INTERNAL_H

#include "ombrix/sx_ellipse.h"

#include <cstdint>

namespace sx {

// Direction codes: width x height bytes, rows `step` bytes apart. Points are
// n integer pixel positions, in order.
int32_t fitell_robust_arrays(const uint8_t* directions, int32_t width, int32_t height, int32_t step,
                             const int32_t* x, const int32_t* y, int32_t n, sx_ell_params_f64* p);

}  // namespace sx

#endif
