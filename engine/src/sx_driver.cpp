// The detection driver: stages 1 to 3 over the session's candidate table,
// frame-to-frame tracking, and the merge into the reported tables.
#include "sx_driver.h"

#include "ombrix/sx_math.h"
#include "ombrix/sx_ellipse.h"
#include "ombrix/sx_homography.h"
#include "ombrix/sx_matrix.h"
#include "sx_stages.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>

namespace {

// Everything the driver multiplies is a 3 x 3 row-major array.
void mul3(const double* A, const double* B, double* C) {
    // Both inputs are copied before the product is formed, so C may be the same array as A or B;
    // inherit_tag relies on this when it writes the rotated homography back over itself.
    double a[9], b[9];
    std::memcpy(a, A, sizeof a);
    std::memcpy(b, B, sizeof b);
    const sx_matrix_f64 Am = sx_matrix_wrap_array_f64(a, 3, 3);
    const sx_matrix_f64 Bm = sx_matrix_wrap_array_f64(b, 3, 3);
    sx_matrix_f64 Cm = sx_matrix_wrap_array_f64(C, 3, 3);
    sx_matrix_mul_f64(&Am, &Bm, &Cm);
}

// A flag counts only while the debug switch as a whole is on, and the member pointer lets one
// helper test any int32_t field of sx_debug_config.
bool debug_on(const sx_session* s, int32_t sx_debug_config::*flag) {
    return s->debug->enabled != 0 && s->debug->*flag != 0;
}

// Squared distance, so callers compare it with a squared radius and need no square root.
double centre_distance2(const sx_ell_params_f64& a, const sx_ell_params_f64& b) {
    const double dx = a.x0 - b.x0;
    const double dy = a.y0 - b.y0;
    return dx * dx + dy * dy;
}

// Same code, centres less than 20 pixels apart and both semi-axes within 20.
bool same_tag(const sx_quorb_entry& e, const sx_candidate& c) {
    // The code strings are compared over at most the size of the entry's code field. The semi-axes
    // are then compared as sorted absolute values, so an ellipse stored with a and b swapped or
    // negated still matches. Example: a = 30, b = -50 against a = 48, b = 33 gives differences 3
    // and 2, both under 20.
    if (std::strncmp(e.code, c.code, sizeof e.code) != 0) return false;
    if (centre_distance2(e.outer, c.outer) >= 20.0 * 20.0) return false;
    const double ea = std::fabs(e.outer.a), eb = std::fabs(e.outer.b);
    const double ca = std::fabs(c.outer.a), cb = std::fabs(c.outer.b);
    return std::fabs(std::min(ea, eb) - std::min(ca, cb)) < 20.0 &&
           std::fabs(std::max(ea, eb) - std::max(ca, cb)) < 20.0;
}

// Angle of the crop segment from tag point (0, 0) to tag point (1, 0).
float tag_x_axis_angle(const double* H) {
    // The two tag points are mapped through H, and the angle of the image vector between them is
    // returned in radians from sx_atan2_f32.
    double h[9];
    std::memcpy(h, H, sizeof h);
    const sx_matrix_f64 Hm = sx_matrix_wrap_array_f64(h, 3, 3);
    const float x[2] = {0.0f, 1.0f};
    const float y[2] = {0.0f, 0.0f};
    float px[2], py[2];
    sx_apply_homog_f32(&Hm, x, y, 2, px, py);
    return sx_atan2_f32(py[1] - py[0], px[1] - px[0]);
}

// T is the row-major 3 x 3 rotation by w radians in the x, y plane, with the third row and column
// left as identity.
void rotation_about_z(double w, double* T) {
    const double c = sx_cos_f64(w);
    const double s = sx_sin_f64(w);
    const double t[9] = {c, -s, 0, s, c, 0, 0, 0, 1};
    std::memcpy(T, t, sizeof t);
}

// The image of the tag circle of radius r under a homography H, given
// F = H^-1: the conic F^T diag(1/r^2, 1/r^2, -1) F as ellipse parameters.
// False (out untouched) when the conic has no ellipse parameters.
bool circle_image(const double* F, double r, sx_ell_params_f64* out) {
    // Computes C = F^T D F with D = diag(1/r^2, 1/r^2, -1): entry (i, j) sums F[k][i] * d[k] *
    // F[k][j] over k. For F the identity and r = 2 this gives diag(0.25, 0.25, -1), the circle x^2
    // + y^2 = 4.
    const double d[3] = {1.0 / (r * r), 1.0 / (r * r), -1.0};
    double C[9];
    for (int32_t i = 0; i < 3; ++i) {
        for (int32_t j = 0; j < 3; ++j) {
            double sum = 0.0;
            for (int32_t k = 0; k < 3; ++k) sum += F[k * 3 + i] * d[k] * F[k * 3 + j];
            C[i * 3 + j] = sum;
        }
    }
    const sx_matrix_f64 Cm = sx_matrix_wrap_array_f64(C, 3, 3);
    sx_ell_impl_f64 conic;
    sx_ell_matrix_to_impl_f64(&Cm, &conic);
    sx_ell_params_f64 p;
    if (sx_ell_impl_to_params_f64(&conic, &p) != SX_OK) return false;
    *out = p;
    return true;
}

// A current candidate that stopped before decoding takes over a tag of the
// previous frame lying less than 100 pixels away: its pose is refined from the
// previous pose and its outer ellipse, and its homography turned to the
// previous orientation.
void inherit_tag(sx_candidate* c, const sx_candidate& p) {
    // The matrix and vector views must point into this record's own arrays before sx_pose_ke and
    // the homography conversion write through them.
    sx_candidate_point_views(c);
    double pR[9], pt[3];
    std::memcpy(pR, p.R, sizeof pR);
    std::memcpy(pt, p.t, sizeof pt);
    const sx_matrix_f64 pRm = sx_matrix_wrap_array_f64(pR, 3, 3);
    const sx_vector_f64 ptv = sx_vector_wrap_array_f64(pt, 3);
    // Entries 0, 2 and 5 of the row-major K are taken, the same three-number form that sx_stage2
    // builds for sx_pose_for_all_quorbs.
    const double intrinsics[3] = {p.K[0], p.K[2], p.K[5]};
    // When the refinement cannot run the tag keeps the previous pose, never
    // whatever this record held from an earlier frame.
    if (sx_pose_ke(&pRm, &ptv, intrinsics, &c->outer, &c->R_m, &c->t_v) != SX_OK) {
        // The refinement failed, so the previous frame's pose is copied in.
        std::memcpy(c->R, pR, sizeof c->R);
        std::memcpy(c->t, pt, sizeof c->t);
    }

    std::memcpy(c->K, p.K, sizeof c->K);
    sx_pke_pose_to_homography(intrinsics, &c->R_m, &c->t_v, &c->full_homog_m);

    // Every whole degree of rotation about the tag's z axis is tried, and the one that brings the
    // tag's x axis closest to the previous frame's angle a0 is kept. Closeness is the squared
    // chord between the unit vectors, so angles either side of the wrap are near: 179 and -179
    // degrees score about 0.0012, not 358 degrees.
    const float a0 = tag_x_axis_angle(p.full_homog);
    const double c0 = sx_cos_f32(a0);
    const double s0 = sx_sin_f32(a0);
    double best_T[9];
    double best_score = std::numeric_limits<double>::infinity();
    for (int32_t l = 0; l < 360; ++l) {
        // Converts l degrees to radians.
        const float w = 2.0f * static_cast<float>(l) * 3.1415927f / 360.0f;
        double T[9], HT[9];
        rotation_about_z(w, T);
        mul3(c->full_homog, T, HT);
        const float a = tag_x_axis_angle(HT);
        const double dc = c0 - sx_cos_f32(a);
        const double ds = s0 - sx_sin_f32(a);
        const double score = dc * dc + ds * ds;
        if (score < best_score) {
            best_score = score;
            std::memcpy(best_T, T, sizeof T);
        }
    }
    // If every score came out NaN, best_score stays infinite and the homography is left unrotated.
    if (best_score < std::numeric_limits<double>::infinity()) mul3(c->full_homog, best_T, c->full_homog);

    // The ambiguous homography and the second pose are set equal to the chosen ones, so later
    // readers see a single solution.
    std::memcpy(c->ambig_homog, c->full_homog, sizeof c->full_homog);
    std::memcpy(c->R2, c->R, sizeof c->R);
    std::memcpy(c->t2, c->t, sizeof c->t);

    double F[9];
    const sx_matrix_f64 Hm = c->full_homog_m;
    sx_matrix_f64 Fm = sx_matrix_wrap_array_f64(F, 3, 3);
    // The tag circles of radius 1 and 0.75 are re-imaged only when the value returned by the
    // inverse is larger in magnitude than double epsilon. Otherwise outer and inner keep the
    // values they already had.
    if (std::fabs(sx_matrix_inverse_3x3_64f(&Hm, &Fm)) > 2.220446049250313e-16) {
        circle_image(F, 1.0, &c->outer);
        circle_image(F, 0.75, &c->inner);
    }

    c->state = SX_STATE_POSE;
    std::memcpy(c->code, p.code, sizeof c->code);
    c->tracking_mark = SX_MARK_PROXIMITY;
    c->id = p.id;
}

// Each previous tag that has a pose claims at most one current candidate. The first pass looks for
// a decoded candidate with the same 9-byte code within 100 pixels and hands it the previous id.
// Failing that, the second pass lets an undecoded candidate with at least an outer ellipse inherit
// the whole tag. A candidate raised to SX_STATE_POSE by inherit_tag counts as decoded for the
// previous tags that come after it.
void track(sx_results* current, const sx_results* previous) {
    constexpr double kRadius2 = 100.0 * 100.0;
    sx_candidate* cur = current->candidates;
    for (int32_t pi = 0; pi < previous->count; ++pi) {
        const sx_candidate& p = previous->candidates[pi];
        if (p.state != SX_STATE_POSE) continue;
        bool matched = false;
        for (int32_t i = 0; i < current->count && !matched; ++i) {
            if (cur[i].state >= SX_STATE_DECODED && std::memcmp(cur[i].code, p.code, 9) == 0 &&
                centre_distance2(cur[i].outer, p.outer) < kRadius2) {
                cur[i].id = p.id;
                cur[i].tracking_mark = SX_MARK_CODE;
                matched = true;
            }
        }
        for (int32_t i = 0; i < current->count && !matched; ++i) {
            if (cur[i].state >= SX_STATE_OUTER_ELLIPSE && cur[i].state <= SX_STATE_FULL_HOMOG &&
                centre_distance2(cur[i].outer, p.outer) < kRadius2) {
                inherit_tag(&cur[i], p);
                matched = true;
            }
        }
    }
}

// Keeps only the decoded candidate nearest the centre of the search ROI.
void select_single_tag(sx_session* s) {
    // The reference point is half the ROI size, so candidate centres are measured in ROI-relative
    // coordinates. If no candidate is decoded, best stays -1 and every candidate is dropped.
    sx_results* r = s->results;
    const double rx = s->search_roi.width / 2.0;
    const double ry = s->search_roi.height / 2.0;
    int32_t best = -1;
    double best_d2 = std::numeric_limits<double>::infinity();
    for (int32_t i = 0; i < r->count; ++i) {
        const sx_candidate& c = r->candidates[i];
        if (c.state < SX_STATE_DECODED) continue;
        const double dx = c.outer.x0 - rx;
        const double dy = c.outer.y0 - ry;
        const double d2 = dx * dx + dy * dy;
        if (d2 < best_d2) {
            best_d2 = d2;
            best = i;
        }
    }
    for (int32_t i = 0; i < r->count; ++i) {
        if (i != best) r->candidates[i].state = SX_STATE_DROPPED;
    }
}

}  // namespace

extern "C" {

// Needed after any bytewise copy of a candidate, whose views would otherwise still point into the
// source record.
void sx_candidate_point_views(sx_candidate* c) {
    c->ambig_homog_m = sx_matrix_wrap_array_f64(c->ambig_homog, 3, 3);
    c->full_homog_m = sx_matrix_wrap_array_f64(c->full_homog, 3, 3);
    c->K_m = sx_matrix_wrap_array_f64(c->K, 3, 3);
    c->R_m = sx_matrix_wrap_array_f64(c->R, 3, 3);
    c->t_v = sx_vector_wrap_array_f64(c->t, 3);
    c->R2_m = sx_matrix_wrap_array_f64(c->R2, 3, 3);
    c->t2_v = sx_vector_wrap_array_f64(c->t2, 3);
}

// The byte copy leaves each destination view aimed at the source arrays, so every copied candidate
// is re-pointed at its own storage.
void sx_copy_results(sx_results* destination, const sx_results* source) {
    std::memcpy(destination, source, sizeof(sx_results));
    for (int32_t i = 0; i < destination->count; ++i) sx_candidate_point_views(&destination->candidates[i]);
}

// M = N * A. A moves crop pixels into the possibly downsampled output ROI, and N divides by the
// output size with a half-pixel shift. Example: downsample 0 and crop.x equal to output_roi.x give
// x -> (x + 0.25 + 0.5) / w = (x + 0.75) / w. With downsample 1 the offset is dx / 2 and w is half
// the ROI width.
void sx_normalizing_matrix(const sx_session* s, double M[9]) {
    const int32_t d = s->downsample;
    const double scale = d != 0 ? 0.5 : 1.0;
    const double pow2d = d != 0 ? 2.0 : 1.0;
    const double dx = s->crop.x - s->output_roi.x;
    const double dy = s->crop.y - s->output_roi.y;
    const double A[9] = {scale, 0, scale * (4 * dx - pow2d + 2) / 4, 0, scale, scale * (4 * dy - pow2d + 2) / 4, 0,
                         0,     1};
    const double w = s->output_roi.width >> d;
    const double h = s->output_roi.height >> d;
    const double N[9] = {1 / w, 0, 0.5 / w, 0, 1 / h, 0.5 / h, 0, 0, 1};
    mul3(N, A, M);
}

// Levels are built in order, each halving the level before it up to last_scale. Gradients are then
// computed only for enabled scales, and seeds come from those scales' direction images, so the
// three loops must keep this order.
void sx_stage1(sx_session* s) {
    const sx_options& o = *s->options;
    sx_buffers& b = *s->buffers;
    double* timings = s->results->timings;
    const double t0 = sx_tic();
    for (int32_t k = 0; k < b.last_scale; ++k) {
        const sx_image_u8* src = b.pyramid[k];
        sx_div2_aligned(src->data, src->width, src->height, src->step, b.pyramid[k + 1]->data, b.pyramid[k + 1]->step);
    }
    // The gray-image debug output is produced on frame 1 only.
    if (debug_on(s, &sx_debug_config::gray) && s->debug->frame == 1) sx_debug_gray_on_processing(s);
    const double t1 = sx_tic();
    for (int32_t k = 0; k < SX_N_SCALES; ++k) {
        if (o.scales[k] != 0)
            sx_gradient(b.pyramid[k], b.amplitude[k], b.direction[k], o.grad_threshold, o.grad_n_threads);
    }
    if (debug_on(s, &sx_debug_config::amplitude)) sx_debug_ampl(s);
    if (debug_on(s, &sx_debug_config::direction)) sx_debug_orient(s);
    const double t2 = sx_tic();
    for (int32_t k = 0; k < SX_N_SCALES; ++k) {
        if (o.scales[k] == 0) continue;
        sx_seeds(b.direction[k], o.seeds_n_steps, o.seeds_n_threads, o.seeds_do_positive, b.seeds_positive[k],
                 &b.n_seeds_positive[k], o.seeds_do_negative, b.seeds_negative[k], &b.n_seeds_negative[k]);
    }
    if (debug_on(s, &sx_debug_config::seeds)) sx_debug_seeds(s);
    const double t3 = sx_tic();
    if (o.do_timings != 0) {
        timings[SX_TIMING_PYRAMID] = t1 - t0;
        timings[SX_TIMING_GRADIENTS] = t2 - t1;
        timings[SX_TIMING_SEEDS] = t3 - t2;
    }
}

// The byte count is checked against INT32_MAX because sx_malloc takes an int32_t size.
void sx_stage2(sx_session* s) {
    const sx_options& o = *s->options;
    sx_buffers& b = *s->buffers;
    sx_results* r = s->results;
    double* timings = r->timings;

    // Propagation may write up to SX_MIN_FITTED_ELLIPSES records whatever the
    // configured thread count. Without the table the frame has no candidates.
    const int64_t records =
        std::max<int64_t>(static_cast<int64_t>(o.propafit_n_threads) * SX_MAX_CANDIDATES, SX_MIN_FITTED_ELLIPSES);
    const int64_t bytes = records * static_cast<int64_t>(sizeof(sx_fitted_ellipse));
    auto* table = bytes <= std::numeric_limits<int32_t>::max()
                      ? static_cast<sx_fitted_ellipse*>(sx_malloc(static_cast<int32_t>(bytes)))
                      : nullptr;
    if (table == nullptr) {
        r->count = 0;
        return;
    }

    double t = sx_tic();
    // Each lap stores the time since the previous lap and restarts the clock. It writes whether or
    // not do_timings is set.
    auto lap = [&](int32_t slot) {
        const double now = sx_tic();
        timings[slot] = now - t;
        t = now;
    };
    int32_t n = 0;
    sx_propa_fit(b.amplitude, b.direction, o.seeds_do_positive, b.seeds_positive, b.n_seeds_positive,
                 o.seeds_do_negative, b.seeds_negative, b.n_seeds_negative, &o, table, &n);
    if (debug_on(s, &sx_debug_config::fitted_ellipses)) sx_debug_ellipses(s, table, n);
    r->count = 0;
    // Fitted ellipses beyond SX_MAX_CANDIDATES are discarded; each kept one enters at
    // SX_STATE_OUTER_ELLIPSE with its own views set.
    for (int32_t i = 0; i < std::min(n, static_cast<int32_t>(SX_MAX_CANDIDATES)); ++i) {
        sx_candidate& c = r->candidates[r->count++];
        c.state = SX_STATE_OUTER_ELLIPSE;
        c.polarity = table[i].polarity;
        c.outer = table[i].params;
        sx_candidate_point_views(&c);
    }
    // Records stop moving once 20 detections are merged, mostly from the
    // coarse scales that run first: the final ellipse comes from level 0.
    sx_refine_outer_ellipses(b.pyramid[0], r->candidates, r->count);
    lap(SX_TIMING_PROPAFIT);

    sx_inner_ellipses(b.pyramid, b.amplitude, b.direction, r, &o);
    if (debug_on(s, &sx_debug_config::inner_ellipses)) sx_debug_inner_ellipses(s);
    lap(SX_TIMING_INNER_ELLIPSES);

    sx_ambig_homogs(r->candidates, r->count);
    if (debug_on(s, &sx_debug_config::ambig_homogs)) sx_debug_ambig_homogs(s);
    lap(SX_TIMING_AMBIG_HOMOGS);

    // quorb_type 1 selects the v3 homography stage with its score bound.
    if (o.quorb_type == 1) {
        sx_full_homogs_v3(b.pyramid[0], r->candidates, r->count, o.full_homog_max_score_for_v3);
    } else {
        sx_full_homogs(b.pyramid[0], r->candidates, r->count);
    }
    if (debug_on(s, &sx_debug_config::full_homogs)) sx_debug_full_homogs(s);
    lap(SX_TIMING_FULL_HOMOGS);

    sx_demod_decode(b.pyramid[0], r->candidates, o.quorb_type, r->count, &o.demodulation);
    if (debug_on(s, &sx_debug_config::demo_cards)) {
        sx_debug_demo_cards(s);
    } else if (debug_on(s, &sx_debug_config::demodulation)) {
        sx_debug_demod_decode(s);
    }
    lap(SX_TIMING_DEMODULATION);

    // Focal length 0.9 times the frame width, with the principal point at the frame centre moved
    // into crop coordinates. Example: width 640 and crop.x 100 give cx = 220.
    const double intrinsics[3] = {0.9 * s->width, 0.5 * s->width - s->crop.x, 0.5 * s->height - s->crop.y};
    sx_pose_for_all_quorbs(intrinsics, r->candidates, r->count, &o.pose);
    lap(SX_TIMING_POSE);

    // Candidates took their ellipse parameters by value, so nothing refers to the table once it is
    // freed.
    sx_free(table);
}

// Ids are cleared first, so only tracking can carry an id over. Any decoded candidate still
// without a positive id then takes the next session id and is marked new.
void sx_stage3(sx_session* s) {
    sx_results* r = s->results;
    for (int32_t i = 0; i < r->count; ++i) r->candidates[i].id = 0;
    if (s->options->stage3_use_tracking_logic != 0 && s->previous->count > 0) track(r, s->previous);
    for (int32_t i = 0; i < r->count; ++i) {
        sx_candidate& c = r->candidates[i];
        if (c.state >= SX_STATE_DECODED && c.id <= 0) {
            c.id = s->next_tag_id++;
            c.tracking_mark = SX_MARK_NEW;
        }
    }
    if (s->options->multi_quorbs == 0) select_single_tag(s);
    if (debug_on(s, &sx_debug_config::pose)) sx_debug_pose(s);
}

// A decoded candidate is reported as a tag unless an entry already reported looks like the same
// tag. Every candidate that is not dropped is reported as an ellipse. Homographies are mapped by M
// into normalized output coordinates, and crop_homog keeps the crop-pixel version.
void sx_merge_reports(sx_session* s) {
    double M[9];
    sx_normalizing_matrix(s, M);
    s->n_quorbs = 0;
    s->n_ellipses = 0;
    const sx_results* r = s->results;
    for (int32_t i = 0; i < r->count; ++i) {
        const sx_candidate& c = r->candidates[i];
        if (c.state >= SX_STATE_DECODED &&
            std::none_of(s->quorbs, s->quorbs + s->n_quorbs, [&](const sx_quorb_entry& e) { return same_tag(e, c); })) {
            sx_quorb_entry& e = s->quorbs[s->n_quorbs++];
            e.id = c.id;
            e.outer = c.outer;
            mul3(M, c.full_homog, e.homog);
            std::memcpy(e.code, c.code, sizeof e.code);
            std::memcpy(e.crop_homog, c.full_homog, sizeof e.crop_homog);
            e.crop_homog_m = sx_matrix_wrap_array_f64(e.crop_homog, 3, 3);
            if (c.state == SX_STATE_POSE) {
                // K is also premultiplied by M, so the reported intrinsics work in normalized
                // output coordinates.
                mul3(M, c.K, e.K);
                std::memcpy(e.R, c.R, sizeof e.R);
                std::memcpy(e.t, c.t, sizeof e.t);
            } else {
                // No pose: never hand out the pose of an earlier frame's tag.
                std::fill(std::begin(e.K), std::end(e.K), 0.0);
                std::fill(std::begin(e.R), std::end(e.R), 0.0);
                std::fill(std::begin(e.t), std::end(e.t), 0.0);
            }
        }
        if (c.state != SX_STATE_DROPPED) {
            sx_ellipse_entry& e = s->ellipses[s->n_ellipses++];
            // Ellipse ids come from a session counter that grows on every report, so ellipses are
            // not tracked across frames.
            e.id = s->next_ellipse_id++;
            e.ellipse = c.outer;
            const double ca = sx_cos_f64(c.outer.angle);
            const double sa = sx_sin_f64(c.outer.angle);
            // E maps the unit circle onto the ellipse: its columns are a(cos, sin), b(-sin, cos)
            // and the centre. Tag point (1, 0) lands at (x0 + a cos, y0 + a sin).
            const double E[9] = {
                c.outer.a * ca, -c.outer.b * sa, c.outer.x0, c.outer.a * sa, c.outer.b * ca, c.outer.y0, 0, 0, 1};
            mul3(M, E, e.homog);
        }
    }
}

int32_t sx_detect_and_track(sx_session* s) {
    // The last frame's results are saved before stage 2 overwrites the table, because stage 3
    // tracks against them.
    sx_copy_results(s->previous, s->results);
    double* timings = s->results->timings;
    const double t0 = sx_tic();
    sx_stage1(s);
    const double t1 = sx_tic();
    sx_stage2(s);
    const double t2 = sx_tic();
    sx_stage3(s);
    const double t3 = sx_tic();
    if (s->options->do_timings != 0) {
        timings[SX_TIMING_STAGE1] = t1 - t0;
        timings[SX_TIMING_STAGE2] = t2 - t1;
        timings[SX_TIMING_STAGE3] = t3 - t2;
        timings[SX_TIMING_FRAME] = t3 - t0;
    }
    sx_merge_reports(s);
    return SX_OK;
}

}  // extern "C"
