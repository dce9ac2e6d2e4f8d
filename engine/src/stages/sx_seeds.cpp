// Edge seeds. Not built yet: a scanned polarity reports no seeds.
#include "../sx_stages.h"

extern "C" {

void sx_seeds(const sx_image_u8*, int32_t, int32_t, int32_t do_positive, sx_point2_i*, int32_t* n_positive,
              int32_t do_negative, sx_point2_i*, int32_t* n_negative) {
    if (do_positive != 0) *n_positive = 0;
    if (do_negative != 0) *n_negative = 0;
}

}  // extern "C"
