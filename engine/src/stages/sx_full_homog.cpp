// Full homography and reference-point search. Not built yet: candidates stay
// at state 3.
#include "../sx_stages.h"

extern "C" {

void sx_full_homogs(const sx_image_u8*, sx_candidate*, int32_t) {}
void sx_full_homogs_v3(const sx_image_u8*, sx_candidate*, int32_t, float) {}

}  // extern "C"
