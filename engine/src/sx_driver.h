// Internal steps of sx_detect_and_track, callable one by one so that tests can
// drive stage 3 and the report merge on hand-made candidate tables.
#ifndef OMBRIX_SX_DRIVER_H
#define OMBRIX_SX_DRIVER_H

#include "ombrix/sx_engine.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Pyramid, gradients and seeds of every enabled scale. */
void sx_stage1(sx_session* session);
/* Ellipse candidates taken as far along states 1 to 6 as they go. */
void sx_stage2(sx_session* session);
/* Tracking, tag ids and single-tag selection. */
void sx_stage3(sx_session* session);
/* Rebuilds the reported-tag and ellipse tables from the current candidates. */
void sx_merge_reports(sx_session* session);

/* Crop coordinates to normalized output coordinates (row-major 3 x 3). */
void sx_normalizing_matrix(const sx_session* session, double M[9]);
/* Points every matrix and vector view of a candidate at its own storage. */
void sx_candidate_point_views(sx_candidate* candidate);

#ifdef __cplusplus
}
#endif

#endif
