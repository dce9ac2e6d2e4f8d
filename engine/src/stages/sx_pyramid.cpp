// Image pyramid and Sobel gradient with direction codes. Not built yet: the
// levels and gradient images keep their contents, so no seeds are found.
#include "../sx_stages.h"

extern "C" {

void sx_div2_aligned(const uint8_t*, int32_t, int32_t, int32_t, uint8_t*, int32_t) {}
void sx_div2_unaligned(const uint8_t*, int32_t, int32_t, int32_t, uint8_t*, int32_t) {}
void sx_gradient(const sx_image_u8*, sx_image_u8*, sx_image_u8*, int32_t, int32_t) {}

}  // extern "C"
