// Homography from the ellipse pair. Not built yet: candidates stay at state 2.
#include "../sx_stages.h"

extern "C" {

void sx_ambig_homogs(sx_candidate*, int32_t) {}

}  // extern "C"
