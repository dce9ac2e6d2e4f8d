// Ring demodulation and Reed-Solomon decoding. Not built yet: candidates stay
// at state 4.
#include "../sx_stages.h"

extern "C" {

void sx_demod_decode(const sx_image_u8*, sx_candidate*, int32_t, int32_t, const sx_demod_options*) {}

}  // extern "C"
