// Inner-ellipse search. Not built yet: candidates stay at state 1.
#include "../sx_stages.h"

extern "C" {

void sx_inner_ellipses(sx_image_u8* const[SX_N_SCALES], sx_image_u8* const[SX_N_SCALES],
                       sx_image_u8* const[SX_N_SCALES], sx_results*, const sx_options*) {}

}  // extern "C"
