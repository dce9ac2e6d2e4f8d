/* The engine's tunable numbers, one flat record. Start from
 * sx_options_make_default, change what is needed, hand it to
 * sx_session_create (which keeps its own copy). */
#ifndef OMBRIX_SX_OPTIONS_H
#define OMBRIX_SX_OPTIONS_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Demodulation options, handed on to the decoder as one group. */
typedef struct sx_demod_options {
    int32_t test_delta_class;
    float min_delta_inter_class;
    float max_delta_intra_class;
    int32_t test_delta_centroid;
    float min_delta_centroid;
} sx_demod_options;

/* Pose options, handed on to the pose estimation as one group. */
typedef struct sx_pose_options {
    int32_t variant; /* 1: IPPE, other values: direct decomposition */
    int32_t do_refinement;
} sx_pose_options;

#define SX_N_SCALES 5

typedef struct sx_options {
    int32_t do_timings;
    int32_t scales[SX_N_SCALES]; /* scale k enabled when non-zero; 0 is full crop resolution */
    int32_t multi_quorbs;
    int32_t quorb_type;
    int32_t grad_n_threads;
    int32_t grad_threshold;
    int32_t seeds_n_threads;
    int32_t seeds_n_steps;
    int32_t seeds_do_positive;
    int32_t seeds_do_negative;
    int32_t propafit_n_threads; /* sizes the fitted-ellipse table: this x 1024 records */
    float propafit_thres_sim_ell;
    int32_t propa_do_forward;
    int32_t propa_do_backward;
    int32_t propa_max_path_len;
    int32_t propa_min_n_visited_for_success;
    int32_t propa_min_path_len_for_success;
    int32_t fitell_max_n_points;
    int32_t fitell_use_shuffle;
    float fitell_distance_of_inliers;
    float fitell_required_proportion_of_inliers;
    float fitell_required_bbox_ratio_threshold;
    int32_t inner_ellipse_variant;
    int32_t inner_ellipse_search_scale;
    int32_t inner_ellipse_do_check;
    float inner_ellipse_required_proportion_of_consistent;
    float full_homog_max_score_for_v3;
    sx_demod_options demodulation;
    sx_pose_options pose;
    int32_t stage3_use_tracking_logic;
} sx_options;

sx_options sx_options_make_default(void);

/* Writes every option except the scale flags as "key=value\n" lines, with
 * snprintf semantics: at most capacity bytes including the terminating zero
 * (nothing when capacity is 0); returns the length of the whole text. */
int32_t sx_options_sprint(const sx_options* options, char* buffer, size_t capacity);

#ifdef __cplusplus
}
#endif

#endif
