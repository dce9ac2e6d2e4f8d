// Edge propagation and ellipse fitting. Not built yet: no fitted ellipses.
#include "../sx_stages.h"

extern "C" {

void sx_propa_fit(sx_image_u8* const[SX_N_SCALES], sx_image_u8* const[SX_N_SCALES], int32_t,
                  sx_point2_i* const[SX_N_SCALES], const int32_t[SX_N_SCALES], int32_t, sx_point2_i* const[SX_N_SCALES],
                  const int32_t[SX_N_SCALES], const sx_options*, sx_fitted_ellipse*, int32_t* count) {
    *count = 0;
}

}  // extern "C"
