// Gauss-Newton nonlinear least squares. Not built yet: no workspace can be
// made.
#include "../sx_stages.h"

extern "C" {

sx_lsqnl_options sx_lsqnl_options_make_default(void) { return sx_lsqnl_options{10, 1e-6, 1e-6, 1e-4, 0}; }

int32_t sx_lsqnl_workspace_create(sx_lsqnl_workspace** workspace, const sx_lsqnl_options*, int32_t, int32_t) {
    *workspace = nullptr;
    return SX_ERR_ALLOCATION;
}

void sx_lsqnl_workspace_release(sx_lsqnl_workspace** workspace) {
    if (workspace != nullptr) *workspace = nullptr;
}

}  // extern "C"
