// Debug overlays. Not built yet: nothing is drawn.
#include "../sx_stages.h"

extern "C" {

void sx_debug_gray_on_display(const sx_session*, const uint8_t*, int32_t) {}
void sx_debug_gray_on_processing(const sx_session*) {}
void sx_debug_ampl(const sx_session*) {}
void sx_debug_orient(const sx_session*) {}
void sx_debug_seeds(const sx_session*) {}
void sx_debug_ellipses(const sx_session*, const sx_fitted_ellipse*, int32_t) {}
void sx_debug_inner_ellipses(const sx_session*) {}
void sx_debug_ambig_homogs(const sx_session*) {}
void sx_debug_full_homogs(const sx_session*) {}
void sx_debug_demod_decode(const sx_session*) {}
void sx_debug_demo_cards(const sx_session*) {}
void sx_debug_pose(const sx_session*) {}

}  // extern "C"
