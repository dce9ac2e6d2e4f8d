// Pose estimation. Not built yet: candidates in state 5 stay there, and the
// known-ellipse pose reports that it could not run.
#include "../sx_stages.h"

extern "C" {

void sx_pose_for_all_quorbs(const double[3], sx_candidate*, int32_t, const sx_pose_options*) {}

void sx_pose_ippe(const double[3], const sx_matrix_f64*, sx_matrix_f64*, sx_matrix_f64*, sx_vector_f64*, sx_matrix_f64*,
                  sx_vector_f64*, double*, double*, int32_t, sx_lsqnl_workspace*) {}

int32_t sx_pose_ke(const sx_matrix_f64*, const sx_vector_f64*, const double[3], const sx_ell_params_f64*,
                   sx_matrix_f64*, sx_vector_f64*) {
    return SX_ERR_ALLOCATION;
}

void sx_pke_pose_to_homography(const double[3], const sx_matrix_f64*, const sx_vector_f64*, sx_matrix_f64*) {}

}  // extern "C"
