// The stage functions the detection driver runs, one group per file under
// stages/. Thread counts are accepted and not read.
#ifndef OMBRIX_SX_STAGES_H
#define OMBRIX_SX_STAGES_H

#include <stdint.h>

#include "ombrix/sx_engine.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Per-candidate failures of the detection stages. */
enum {
    SX_ERR_DEGENERATE = 6,     /* no ellipse: degenerate points or conic */
    SX_ERR_NEAR_BORDER = 13,   /* the outer ellipse comes too close to the border */
    SX_ERR_SINGULAR_CONIC = 14,
    SX_ERR_NO_HOMOGRAPHY = 15, /* the pencil's cubic has no usable root, or a result is not finite */
};

/* Image pyramid and gradient (stages/sx_pyramid.cpp). */
void sx_div2_aligned(const uint8_t* src, int32_t width, int32_t height, int32_t src_step, uint8_t* dst,
                     int32_t dst_step);
void sx_div2_unaligned(const uint8_t* src, int32_t width, int32_t height, int32_t src_step, uint8_t* dst,
                       int32_t dst_step);
void sx_gradient(const sx_image_u8* level, sx_image_u8* amplitude, sx_image_u8* direction, int32_t threshold,
                 int32_t n_threads);

/* Edge seeds (stages/sx_seeds.cpp). */
void sx_seeds(const sx_image_u8* direction, int32_t n_steps, int32_t n_threads, int32_t do_positive,
              sx_point2_i* positive, int32_t* n_positive, int32_t do_negative, sx_point2_i* negative,
              int32_t* n_negative);

/* Edge propagation and ellipse candidates (stages/sx_propagation.cpp). */

/* One edge walk from (x, y), which must carry a direction code, appending at
 * most max_len points to path_x and path_y (count in *n_points, set to 0 on
 * entry) and counting codes in the histogram. Returns the number of distinct
 * codes met. */
int32_t sx_propagation_one_seed_forward_positive(const sx_image_u8* amplitude, const sx_image_u8* direction,
                                                 int32_t x, int32_t y, int32_t max_len, int32_t* path_x,
                                                 int32_t* path_y, int32_t* n_points, int32_t* histogram);
int32_t sx_propagation_one_seed_forward_negative(const sx_image_u8* amplitude, const sx_image_u8* direction,
                                                 int32_t x, int32_t y, int32_t max_len, int32_t* path_x,
                                                 int32_t* path_y, int32_t* n_points, int32_t* histogram);
int32_t sx_propagation_one_seed_backward_positive(const sx_image_u8* amplitude, const sx_image_u8* direction,
                                                  int32_t x, int32_t y, int32_t max_len, int32_t* path_x,
                                                  int32_t* path_y, int32_t* n_points, int32_t* histogram);
int32_t sx_propagation_one_seed_backward_negative(const sx_image_u8* amplitude, const sx_image_u8* direction,
                                                  int32_t x, int32_t y, int32_t max_len, int32_t* path_x,
                                                  int32_t* path_y, int32_t* n_points, int32_t* histogram);

typedef struct sx_fitted_ellipse {
    sx_ell_params_f64 params; /* level-0 coordinates */
    sx_ell_impl_f64 conic;
    float sample_x[8];
    float sample_y[8];
    int32_t support;
    int32_t polarity;
} sx_fitted_ellipse;

/* Propagation may append up to this many records in one call. */
#define SX_MIN_FITTED_ELLIPSES 1033

void sx_propa_fit(sx_image_u8* const amplitude[SX_N_SCALES], sx_image_u8* const direction[SX_N_SCALES],
                  int32_t do_positive, sx_point2_i* const positive[SX_N_SCALES], const int32_t n_positive[SX_N_SCALES],
                  int32_t do_negative, sx_point2_i* const negative[SX_N_SCALES], const int32_t n_negative[SX_N_SCALES],
                  const sx_options* options, sx_fitted_ellipse* table, int32_t* count);

/* Inner-ellipse search (stages/sx_inner_ellipse.cpp). */

/* Searches one outer ellipse (in the coordinates of the given scale) with
 * variant 0, 1 or 2. 0 with *inner written; 11 bad variant or missing image;
 * 13 the outer ellipse comes too close to the border; 6 no path (flat
 * gradients, or every path above the bound); else the fit's status. */
int32_t vxar_find_inner_ellipse_for_one_quorb(const sx_image_u8* level, const sx_image_u8* amplitude,
                                              const sx_image_u8* direction, const sx_ell_params_f64* outer,
                                              int32_t variant, sx_ell_params_f64* inner);
/* Of 32 points of the inner ellipse, those where level 0's gradient faces
 * the ellipse's inward normal. */
int32_t sx_inner_ellipse_consistent_points(const sx_image_u8* level0, const sx_ell_params_f64* inner);
void sx_inner_ellipses(sx_image_u8* const levels[SX_N_SCALES], sx_image_u8* const amplitude[SX_N_SCALES],
                       sx_image_u8* const direction[SX_N_SCALES], sx_results* results, const sx_options* options);

/* Edge refinement (stages/sx_refine_ellipse.cpp). */

/* Points sampled along the ellipse; the fit workspace must hold as many. */
enum { SX_REFINE_POINTS = 64 };

/* Fits an ellipse to the level-0 edge found within reach pixels (at most 16)
 * of `in` along its normals at SX_REFINE_POINTS points: the strongest step where brightness
 * rises outwards (rising non-zero) or falls. 0 with *out written; 6 when
 * fewer than 48 edge points lie on one ellipse or it is not near `in`. The
 * workspace holds SX_REFINE_POINTS points. */
int32_t sx_refine_ellipse_on_edges(const sx_image_u8* level0, const sx_ell_params_f64* in, int32_t rising, float reach,
                                   sx_fitell_workspace* w, sx_ell_params_f64* out);
/* Moves the outer ellipse of every candidate in state 1 onto its level-0
 * edge; a candidate whose edge is not found keeps its ellipse. */
void sx_refine_outer_ellipses(const sx_image_u8* level0, sx_candidate* candidates, int32_t count);

/* Homography from the ellipse pair (stages/sx_ambig_homog.cpp). */

/* The homography up to rotation mapping the unit circle onto the outer
 * conic, with the inner conic the image of the circle of radius 0.75. 0 with
 * out written; 14 a singular conic; 15 no usable root or a non-finite result;
 * 6 the rectified circle is degenerate. */
int32_t vx_homog_from_ellipses(const sx_ell_impl_f64* outer, const sx_ell_impl_f64* inner, sx_matrix_f64* out);
void vx_apply_homog_32f(const sx_matrix_f64* H, const float* x, const float* y, int32_t n, float* x_out,
                        float* y_out);
void vx_apply_homog_to_point_32f(const sx_matrix_f64* H, float x, float y, float* x_out, float* y_out);

/* Symmetric eigen-decomposition (stages/sx_eigen_symm.cpp). The matrix is
 * overwritten; eigenvectors are the columns of evec, orthonormal. 0; 11 sizes
 * that do not match the workspace; 2 no convergence. */
typedef struct vx_eigen_symmv_workspace vx_eigen_symmv_workspace;
vx_eigen_symmv_workspace* vx_eigen_symmv_alloc_64f(int32_t n);
void vx_eigen_symmv_free_64f(vx_eigen_symmv_workspace** w);
int32_t vx_eigen_symmv_64f(sx_matrix_f64* A, sx_vector_f64* eval, sx_matrix_f64* evec, vx_eigen_symmv_workspace* w);
/* Largest eigenvalue first; eigenvector columns follow their values. */
void vx_eigen_symmv_sort_val_desc_64f(sx_vector_f64* eval, sx_matrix_f64* evec);
void sx_ambig_homogs(sx_candidate* candidates, int32_t count);

/* Full homography and reference-point search (stages/sx_full_homog.cpp). */
void sx_full_homogs(const sx_image_u8* level0, sx_candidate* candidates, int32_t count);
void sx_full_homogs_v3(const sx_image_u8* level0, sx_candidate* candidates, int32_t count, float max_score);
/* Turns the homography up to rotation H so that the ring's reference feature
 * lands where the layout expects it; on failure the result is a copy of H.
 * Returns the reference index (0 to 255), or -1 when the search failed. */
int32_t vx_search_reference_point_v1(const sx_image_u8* level0, const sx_matrix_f64* H, sx_matrix_f64* full);
/* The reference index from 256 edge strengths around the ring: the weakest
 * sample on the shorter arc between the two strongest edges (a flat top is
 * one edge), or -1 when the strengths are flat or have fewer than two peaks. */
int32_t vx_reference_index_v1(const float strengths[256]);
/* The template shift (0 to 719) that best matches a 720-sample type-1 ring
 * profile and its score, or -1 for a flat profile. */
int32_t vx_template_shift_v3(const float profile[720], float* best_score);
/* Template search on the ring of a candidate of this polarity (0: light marks
 * on a negative print): the best shift or -1; writes full only when the score
 * is at most max_score. */
int32_t vx_search_template_v3(const sx_image_u8* level0, const sx_matrix_f64* H, int32_t polarity, float max_score,
                              sx_matrix_f64* full, float* best_score);

/* Ring demodulation and decoding (stages/sx_demodulation.cpp). */
void sx_demod_decode(const sx_image_u8* level0, sx_candidate* candidates, int32_t quorb_type, int32_t count,
                     const sx_demod_options* options);
/* Decodes one candidate. 0 with 9 characters and a zero in code; otherwise
 * 1, 18 to 25 or 32 and code undefined. */
int32_t vx_demod_decode(const sx_image_u8* level0, const sx_matrix_f64* full_homog, int32_t polarity,
                        int32_t quorb_type, char code[10], const sx_demod_options* options);
/* Reed-Solomon decoding of n = 2^m - 1 symbols of m bits each (bits: n m
 * entries, symbol s holding bits s m to s m + m - 1, first bit most
 * significant, coefficient of x^s). 0, 1, 23 or 24; data_bits (k m entries)
 * holds the data symbols after a decode that ran (0, 24, and 23 from the
 * locator degree). */
int32_t decode_rs(const int32_t* bits, int32_t m, int32_t k, const int32_t* primitive, int32_t* data_bits,
                  int32_t* n_corrected);
/* The 54-bit number of a 9-character code, 6 bits per character. */
uint64_t sx_vxcode_str9_to_num54(const char* code);

/* Nonlinear least squares (stages/sx_lsqnonlin.cpp). */
typedef struct sx_lsqnl_options {
    int32_t max_iterations;
    double cost_step_tolerance;
    double parameter_step_tolerance;
    double difference_step;
    int32_t display;
} sx_lsqnl_options;

typedef struct sx_lsqnl_workspace sx_lsqnl_workspace;

/* Residuals r(x) (m entries) and, optionally, the Jacobian (m x n). */
typedef void (*sx_lsqnl_residuals_fn)(void* context, const sx_vector_f64* x, sx_vector_f64* r);
typedef void (*sx_lsqnl_jacobian_fn)(void* context, const sx_vector_f64* x, sx_matrix_f64* J);

/* Stop reasons: 1 iteration limit, 2 small cost change, 3 small step, 4 the
 * linear solve failed. Texts indexed by reason. */
extern const char* const SX_LSQNL_STOP_REASON_TEXTS[5];

sx_lsqnl_options sx_lsqnl_options_make_default(void);
int32_t sx_lsqnl_workspace_create(sx_lsqnl_workspace** workspace, const sx_lsqnl_options* options, int32_t n,
                                  int32_t m);
void sx_lsqnl_workspace_release(sx_lsqnl_workspace** workspace);
/* Minimises the sum of squared residuals from x0; x_out receives the last
 * parameters reached. 0, or 6 when a step's linear solve failed. */
int32_t sx_lsqnonlin(sx_lsqnl_workspace* workspace, sx_lsqnl_residuals_fn residuals, sx_lsqnl_jacobian_fn jacobian,
                     void* context, const double* x0, double* x_out, int32_t* stop_reason);

/* Pose estimation (stages/sx_pose.cpp). Intrinsics are f, cx, cy. */
void sx_pose_for_all_quorbs(const double intrinsics[3], sx_candidate* candidates, int32_t count,
                            const sx_pose_options* options);
void sx_pose_ippe(const double intrinsics[3], const sx_matrix_f64* homography, sx_matrix_f64* K, sx_matrix_f64* R1,
                  sx_vector_f64* t1, sx_matrix_f64* R2, sx_vector_f64* t2, double* error1, double* error2,
                  int32_t refine, sx_lsqnl_workspace* workspace);
int32_t sx_pose_ke(const sx_matrix_f64* start_rotation, const sx_vector_f64* start_translation,
                   const double intrinsics[3], const sx_ell_params_f64* ellipse, sx_matrix_f64* rotation,
                   sx_vector_f64* translation);
void sx_pke_pose_to_homography(const double intrinsics[3], const sx_matrix_f64* rotation,
                               const sx_vector_f64* translation, sx_matrix_f64* homography);
/* Rotation matrix to rotation vector (axis times angle): 0, or the status of
 * the SVD that makes R orthonormal first. */
int32_t sx_rodrigues_mat_to_vec(const sx_matrix_f64* R, sx_vector_f64* r);
void sx_rodrigues_vec_to_mat(const sx_vector_f64* r, sx_matrix_f64* R);
/* R = Rx(a) Ry(b) Rz(c). */
void sx_mat_rot_to_euler(const sx_matrix_f64* R, double* a, double* b, double* c);
void sx_euler_to_mat_rot(double a, double b, double c, sx_matrix_f64* R);

/* Debug overlays (stages/sx_debug.cpp); the driver calls each when the
 * session's debug configuration enables it. */
void sx_debug_gray_on_display(const sx_session* session, const uint8_t* output, int32_t output_stride);
void sx_debug_gray_on_processing(const sx_session* session);
void sx_debug_ampl(const sx_session* session);
void sx_debug_orient(const sx_session* session);
void sx_debug_seeds(const sx_session* session);
void sx_debug_ellipses(const sx_session* session, const sx_fitted_ellipse* table, int32_t count);
void sx_debug_inner_ellipses(const sx_session* session);
void sx_debug_ambig_homogs(const sx_session* session);
void sx_debug_full_homogs(const sx_session* session);
void sx_debug_demod_decode(const sx_session* session);
void sx_debug_demo_cards(const sx_session* session);
void sx_debug_pose(const sx_session* session);

#ifdef __cplusplus
}
#endif

#endif
