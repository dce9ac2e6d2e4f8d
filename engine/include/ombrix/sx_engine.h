/* The tag engine's interface: status codes, the session and its result tables,
 * preprocessing, detection and the getters of the reported tags.
 *
 * Per frame: sx_preprocess, sx_detect_and_track, then any number of getters;
 * the getters read the tables of the last sx_detect_and_track. A session is
 * used from one thread at a time; different sessions share nothing. */
#ifndef OMBRIX_SX_ENGINE_H
#define OMBRIX_SX_ENGINE_H

#include <stdint.h>

#include "ombrix/sx_ellipse.h"
#include "ombrix/sx_image.h"
#include "ombrix/sx_matrix.h"
#include "ombrix/sx_options.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Status codes of the detection path. */
enum {
    SX_OK = 0,
    SX_ERR_ALLOCATION = 1,
    SX_ERR_BAD_ARGUMENT = 11,
    SX_ERR_NO_SUCH_ID = 26,
};

#define SX_MAX_CANDIDATES 1024
#define SX_MAX_SEEDS 8192
#define SX_N_TIMINGS 16

/* Timing slots of a results table. */
enum {
    SX_TIMING_FRAME = 0,
    SX_TIMING_PREPROCESS,
    SX_TIMING_OUTPUT_COPY,
    SX_TIMING_CROP_COPY,
    SX_TIMING_STAGE1,
    SX_TIMING_PYRAMID,
    SX_TIMING_GRADIENTS,
    SX_TIMING_SEEDS,
    SX_TIMING_STAGE2,
    SX_TIMING_PROPAFIT,
    SX_TIMING_INNER_ELLIPSES,
    SX_TIMING_AMBIG_HOMOGS,
    SX_TIMING_FULL_HOMOGS,
    SX_TIMING_DEMODULATION,
    SX_TIMING_POSE,
    SX_TIMING_STAGE3,
};

/* Candidate states: each step of stage 2 advances a candidate by one. */
enum {
    SX_STATE_DROPPED = 0,
    SX_STATE_OUTER_ELLIPSE = 1,
    SX_STATE_INNER_ELLIPSE = 2,
    SX_STATE_AMBIG_HOMOG = 3,
    SX_STATE_FULL_HOMOG = 4,
    SX_STATE_DECODED = 5,
    SX_STATE_POSE = 6,
};

/* Tracking marks. */
enum {
    SX_MARK_NEW = 0,
    SX_MARK_PROXIMITY = 1,
    SX_MARK_CODE = 2,
};

typedef struct sx_roi {
    int32_t x;
    int32_t y;
    int32_t width;
    int32_t height;
} sx_roi;

/* One tag hypothesis. Matrices are 9 row-major doubles with a view on them,
 * 3-vectors 3 doubles with a view; sx_copy_results re-points the views of a
 * copied table. All geometry is in crop coordinates. */
typedef struct sx_candidate {
    int32_t polarity; /* 1: grew from positive-gradient seeds, 0: negative */
    sx_ell_params_f64 outer;
    sx_ell_params_f64 inner;
    double ambig_homog[9]; /* homography up to rotation */
    sx_matrix_f64 ambig_homog_m;
    double full_homog[9]; /* tag coordinates to crop coordinates */
    sx_matrix_f64 full_homog_m;
    char code[10];
    double K[9];
    sx_matrix_f64 K_m;
    double R[9];
    sx_matrix_f64 R_m;
    double t[3];
    sx_vector_f64 t_v;
    double R2[9];
    sx_matrix_f64 R2_m;
    double t2[3];
    sx_vector_f64 t2_v;
    double reproj_error;
    double reproj_error2;
    int32_t state;
    int32_t id;
    int32_t tracking_mark;
} sx_candidate;

typedef struct sx_results {
    double timings[SX_N_TIMINGS];
    sx_candidate candidates[SX_MAX_CANDIDATES];
    int32_t count;
} sx_results;

/* Frame-size buffers, allocated once per session. Pyramid level k and the
 * images of scale k have the crop size shifted right by k. */
typedef struct sx_buffers {
    int32_t last_scale;                  /* index of the last enabled scale, 0 when none is */
    sx_image_u8* pyramid[SX_N_SCALES];   /* levels 0 to last_scale */
    sx_image_u8* amplitude[SX_N_SCALES]; /* enabled scales only */
    sx_image_u8* direction[SX_N_SCALES];
    sx_point2_i* seeds_positive[SX_N_SCALES]; /* SX_MAX_SEEDS each */
    sx_point2_i* seeds_negative[SX_N_SCALES];
    int32_t n_seeds_positive[SX_N_SCALES];
    int32_t n_seeds_negative[SX_N_SCALES];
} sx_buffers;

/* Debug overlays: all off while enabled is 0, as after session creation. */
typedef struct sx_debug_config {
    int32_t enabled;
    uint32_t* pixels; /* 32-bit pixels, rows packed, red in the lowest byte */
    int32_t frame;    /* 0: output-buffer coordinates, 1: pyramid scale */
    int32_t scale;
    int32_t gray;
    int32_t amplitude;
    int32_t direction;
    int32_t seeds;
    int32_t fitted_ellipses;
    int32_t inner_ellipses;
    int32_t ambig_homogs;
    int32_t full_homogs;
    int32_t demodulation;
    int32_t pose;
    int32_t demo_cards;
    int32_t demo_card_flags[52];
    int32_t code_table;
} sx_debug_config;

/* A reported tag. */
typedef struct sx_quorb_entry {
    int32_t id;
    double homog[9]; /* tag coordinates to normalized output coordinates */
    char code[10];
    sx_ell_params_f64 outer;
    double K[9]; /* camera matrix in normalized output coordinates; K, R, t only after a pose */
    double R[9];
    double t[3];
    double crop_homog[9]; /* tag coordinates to crop coordinates */
    sx_matrix_f64 crop_homog_m;
} sx_quorb_entry;

typedef struct sx_ellipse_entry {
    int32_t id;
    sx_ell_params_f64 ellipse;
    double homog[9]; /* unit circle to the ellipse, normalized output coordinates */
} sx_ellipse_entry;

typedef struct sx_session {
    int32_t width;
    int32_t height;
    sx_roi output_roi;
    int32_t downsample;
    sx_roi search_roi;
    sx_roi crop;
    sx_options* options;
    sx_results* results;
    sx_buffers* buffers;
    sx_debug_config* debug;
    int32_t next_tag_id;     /* starts at 1000 */
    int32_t next_ellipse_id; /* starts at 10000 */
    sx_results* previous;
    int32_t n_quorbs;
    sx_quorb_entry quorbs[SX_MAX_CANDIDATES];
    int32_t n_ellipses;
    sx_ellipse_entry ellipses[SX_MAX_CANDIDATES];
    int32_t frame_counter;
} sx_session;

/* "1.1.3". */
const char* sx_get_version(void);

/* Creates a session for frames of width x height. A null output ROI means the
 * whole frame, a null search ROI the output ROI; downsample (0 or 1) halves
 * the output buffer. Returns 0, 1 when an allocation fails, or 11 for a bad
 * argument: a null out-pointer or options, a size of 0 or less, a ROI with a
 * negative size or outside the frame, a crop of zero width or height, or an
 * inner-ellipse search on a scale the session does not build. On failure
 * *session is null. */
int32_t sx_session_create(sx_session** session, int32_t width, int32_t height, const sx_roi* output_roi,
                          int32_t downsample, const sx_roi* search_roi, const sx_options* options);
void sx_session_release(sx_session** session);

/* Hands a frame (height rows of stride bytes) to the session: optionally
 * copies the output ROI (and the chroma plane that must follow the frame
 * directly) into caller buffers, and copies the crop into pyramid level 0.
 * The flag is not read. Returns 0. */
int32_t sx_preprocess(sx_session* session, const uint8_t* frame, int32_t flag, int32_t stride, uint8_t* output,
                      int32_t output_stride, uint8_t* chroma, int32_t chroma_stride);

/* Runs detection, decoding and tracking on the preprocessed frame and fills
 * the reported-tag and ellipse tables. Returns 0. */
int32_t sx_detect_and_track(sx_session* session);

/* Copies a results table and re-points the copy's views at its own storage. */
void sx_copy_results(sx_results* destination, const sx_results* source);

int32_t sx_get_number_of_quorbs(const sx_session* session);
/* -1 when the index is out of range. */
int32_t sx_get_quorb_id(const sx_session* session, int32_t index);

/* Getters by id: 26 when no reported tag has the id, outputs untouched. */
int32_t sx_get_quorb_vxcode(const sx_session* session, int32_t id, char out[10]);
int32_t sx_get_quorb_center(const sx_session* session, int32_t id, double out[2]);
/* normalized != 0: tag to normalized output coordinates; 0: tag to pixels of
 * the frame (exact when the output ROI is the whole frame, no downsampling). */
int32_t sx_get_quorb_homography(const sx_session* session, int32_t id, int32_t normalized, double out[9]);
int32_t sx_get_quorb_pose(const sx_session* session, int32_t id, double camera[9], double rotation[9],
                          double translation[3]);
/* Pose for caller intrinsics (image pixels). 1 when the solver workspace
 * cannot be made. */
int32_t sx_compute_quorb_pose(const sx_session* session, int32_t id, double camera[9], double rotation[9],
                              double translation[3], double f, double cx, double cy);

int32_t sx_get_number_of_ellipses(const sx_session* session);
int32_t sx_get_ellipse_id(const sx_session* session, int32_t index);
int32_t sx_get_ellipse_homography(const sx_session* session, int32_t id, double out[9]);

/* Draws the tag's rectified picture as opaque grey 32-bit pixels: out pixel
 * (j, i) samples level 0 at the crop image of the tag point
 * (x0 + j dx / (out_width - 1), y0 + i dy / (out_height - 1)). 11 when either
 * out size is below 2 or out is null. */
int32_t sx_get_quorb_undistorted(const sx_session* session, int32_t id, uint32_t* out, int32_t out_width,
                                 int32_t out_height, float x0, float y0, float dx, float dy);

#ifdef __cplusplus
}
#endif

#endif
