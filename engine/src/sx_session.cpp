// Session life cycle, preprocessing and the getters of the reported tables.
#include "ombrix/sx_engine.h"

#include "ombrix/sx_math.h"
#include "ombrix/sx_homography.h"
#include "ombrix/sx_matrix.h"
#include "sx_driver.h"
#include "sx_stages.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace {

// Sums are widened to 64 bits so x + width cannot overflow int32. A zero-size ROI anywhere inside
// the frame passes.
bool roi_inside(const sx_roi& r, int32_t width, int32_t height) {
    return r.width >= 0 && r.height >= 0 && r.x >= 0 && r.y >= 0 && static_cast<int64_t>(r.x) + r.width <= width &&
           static_cast<int64_t>(r.y) + r.height <= height;
}

// Highest index whose scale flag is set, or 0 when none is set.
int32_t last_enabled_scale(const sx_options& o) {
    int32_t g = 0;
    for (int32_t k = 0; k < SX_N_SCALES; ++k) {
        if (o.scales[k] != 0) g = k;
    }
    return g;
}

// The inner-ellipse search reads pyramid level search_scale (all variants) and,
// for variants 0 and 1, that scale's gradient images: the session must build
// them.
bool inner_search_servable(const sx_options& o) {
    const int32_t s = o.inner_ellipse_search_scale;
    // Pyramid levels are built only up to the last enabled scale, so a search scale above it would
    // name a level that is never built.
    if (s < 0 || s >= SX_N_SCALES || s > last_enabled_scale(o)) return false;
    const bool reads_gradients = o.inner_ellipse_variant == 0 || o.inner_ellipse_variant == 1;
    return !reads_gradients || o.scales[s] != 0;
}

// Zero-filled allocation through sx_calloc, so it is counted and subject to injected failures;
// pointer members start null.
template <class T>
T* zeroed(int32_t count = 1) {
    return static_cast<T*>(sx_calloc(count, static_cast<int32_t>(sizeof(T))));
}

// Builds the frame-size buffers of the session's options; false when an
// allocation fails (what was built stays in the table for the release).
bool build_buffers(sx_buffers* b, const sx_roi& crop, const sx_options& o) {
    b->last_scale = last_enabled_scale(o);
    // Every pyramid level up to last_scale is built, enabled or not. Level k is the crop size
    // shifted right by k, e.g. 640 x 480 gives 160 x 120 at k = 2.
    for (int32_t k = 0; k <= b->last_scale; ++k) {
        b->pyramid[k] = sx_create_image_aligned_16(crop.width >> k, crop.height >> k);
        if (b->pyramid[k] == nullptr) return false;
    }
    constexpr auto seed_bytes = static_cast<int32_t>(SX_MAX_SEEDS * sizeof(sx_point2_i));
    // Gradient images and seed arrays exist only for enabled scales, and each seed array holds
    // SX_MAX_SEEDS points.
    for (int32_t k = 0; k < SX_N_SCALES; ++k) {
        if (o.scales[k] == 0) continue;
        b->amplitude[k] = sx_create_image_aligned_16(crop.width >> k, crop.height >> k);
        if (b->amplitude[k] == nullptr) return false;
        b->direction[k] = sx_create_image_aligned_16(crop.width >> k, crop.height >> k);
        if (b->direction[k] == nullptr) return false;
        b->seeds_positive[k] = static_cast<sx_point2_i*>(sx_malloc(seed_bytes));
        if (b->seeds_positive[k] == nullptr) return false;
        b->seeds_negative[k] = static_cast<sx_point2_i*>(sx_malloc(seed_bytes));
        if (b->seeds_negative[k] == nullptr) return false;
    }
    return true;
}

// Visits every slot of every scale, whether or not build_buffers reached it, then frees the table
// itself, so b is dangling afterwards.
void release_buffers(sx_buffers* b) {
    for (int32_t k = 0; k < SX_N_SCALES; ++k) {
        sx_image_release_u8(&b->pyramid[k]);
        sx_image_release_u8(&b->amplitude[k]);
        sx_image_release_u8(&b->direction[k]);
        sx_free(b->seeds_positive[k]);
        sx_free(b->seeds_negative[k]);
    }
    sx_free(b);
}

// The output ROI's luminance, plain or halved by 2 x 2 averaging.
void copy_output(const sx_session* s, const uint8_t* frame, int32_t stride, uint8_t* out, int32_t out_stride) {
    const sx_roi& r = s->output_roi;
    if (s->downsample == 0) {
        sx_copy_unaligned(frame + static_cast<ptrdiff_t>(r.y) * stride + r.x, r.width, r.height, stride, out,
                          out_stride);
        return;
    }
    // Halving truncates. An odd ROI width or height drops its last column or row, and each output
    // pixel is the floor of the mean: 10, 20, 30, 41 gives 101 >> 2 = 25.
    for (int32_t i = 0; i < r.height / 2; ++i) {
        const uint8_t* row0 = frame + static_cast<ptrdiff_t>(r.y + 2 * i) * stride + r.x;
        const uint8_t* row1 = row0 + stride;
        uint8_t* o = out + static_cast<ptrdiff_t>(i) * out_stride;
        for (int32_t j = 0; j < r.width / 2; ++j) {
            o[j] = static_cast<uint8_t>((row0[2 * j] + row0[2 * j + 1] + row1[2 * j] + row1[2 * j + 1]) >> 2);
        }
    }
}

// The output ROI's interleaved chroma pairs (one pair per 2 x 2 block). When
// halving, a ROI with an odd number of chroma rows or pairs reads one row or
// pair past its edge; at the edge of the plane that read is clamped to the
// plane's last row or pair instead of running past the buffer.
void copy_chroma(const sx_session* s, const uint8_t* frame, int32_t stride, uint8_t* out, int32_t out_stride) {
    const sx_roi& r = s->output_roi;
    // The chroma plane starts right after height rows of luminance and uses the same stride.
    const uint8_t* plane = frame + static_cast<ptrdiff_t>(stride) * s->height;
    // Chroma is subsampled 2 x 2, so ROI coordinates are halved, rounding down for odd x or y.
    const int32_t x0 = r.x / 2;
    const int32_t y0 = r.y / 2;
    auto byte = [&](int32_t row, int32_t pair, int32_t b) {
        return plane[static_cast<ptrdiff_t>(row) * stride + 2 * pair + b];
    };
    if (s->downsample == 0) {
        // Rounds up so that an odd ROI size still covers its last half-block: height 5 copies 3
        // chroma rows, each 2 * pairs bytes.
        const int32_t rows = (r.height + 1) / 2;
        const int32_t pairs = (r.width + 1) / 2;
        for (int32_t i = 0; i < rows; ++i) {
            std::memcpy(out + static_cast<ptrdiff_t>(i) * out_stride,
                        plane + static_cast<ptrdiff_t>(y0 + i) * stride + 2 * x0, static_cast<size_t>(2 * pairs));
        }
        return;
    }
    // Indices of the plane's last chroma row and pair, used as the clamp limits for rb and pb.
    const int32_t last_row = (s->height + 1) / 2 - 1;
    const int32_t last_pair = (s->width + 1) / 2 - 1;
    // The halved output has r.height / 2 luma rows, which need half as many chroma rows rounded
    // up: height 10 gives 5 luma rows and 3 chroma rows.
    const int32_t rows = (r.height / 2 + 1) / 2;
    const int32_t pairs = (r.width / 2 + 1) / 2;
    for (int32_t i = 0; i < rows; ++i) {
        const int32_t ra = y0 + 2 * i;
        const int32_t rb = std::min(ra + 1, last_row);
        uint8_t* o = out + static_cast<ptrdiff_t>(i) * out_stride;
        for (int32_t j = 0; j < pairs; ++j) {
            const int32_t pa = x0 + 2 * j;
            const int32_t pb = std::min(pa + 1, last_pair);
            for (int32_t b = 0; b < 2; ++b) {
                o[2 * j + b] =
                    static_cast<uint8_t>((byte(ra, pa, b) + byte(ra, pb, b) + byte(rb, pa, b) + byte(rb, pb, b)) >> 2);
            }
        }
    }
}

// Linear search that returns the first entry with this id, or null when none matches; the quorb
// getters below turn null into SX_ERR_NO_SUCH_ID.
const sx_quorb_entry* find_quorb(const sx_session* s, int32_t id) {
    for (int32_t i = 0; i < s->n_quorbs; ++i) {
        if (s->quorbs[i].id == id) return &s->quorbs[i];
    }
    return nullptr;
}

// Tag coordinates to frame pixels: S x normalized homography.
void pixel_homography(const sx_session* s, const sx_quorb_entry& q, double out[9]) {
    // S maps normalized coordinates to pixels, u -> width * u - 0.5 and v -> height * v - 0.5, so
    // u = 1 lands on width - 0.5, the outer edge of the last column.
    double S[9] = {static_cast<double>(s->width), 0, -0.5, 0, static_cast<double>(s->height), -0.5, 0, 0, 1};
    double H[9];
    // The stored matrix is copied so that the matrix view wraps a local array rather than the
    // const entry.
    std::memcpy(H, q.homog, sizeof H);
    const sx_matrix_f64 Sm = sx_matrix_wrap_array_f64(S, 3, 3);
    const sx_matrix_f64 Hm = sx_matrix_wrap_array_f64(H, 3, 3);
    sx_matrix_f64 Om = sx_matrix_wrap_array_f64(out, 3, 3);
    sx_matrix_mul_f64(&Sm, &Hm, &Om);
}

}  // namespace

extern "C" {

const char* sx_get_version(void) { return "1.1.3"; }

int32_t sx_session_create(sx_session** session, int32_t width, int32_t height, const sx_roi* output_roi,
                          int32_t downsample, const sx_roi* search_roi, const sx_options* options) {
    // A null handle pointer is the only failure that leaves *session untouched; every other path
    // sets it to null first.
    if (session == nullptr) return SX_ERR_BAD_ARGUMENT;
    *session = nullptr;
    if (options == nullptr || width <= 0 || height <= 0 || (downsample != 0 && downsample != 1)) {
        return SX_ERR_BAD_ARGUMENT;
    }
    // Missing ROIs get defaults: the output ROI becomes the whole frame, and the search ROI
    // becomes the output ROI.
    const sx_roi out_roi = output_roi != nullptr ? *output_roi : sx_roi{0, 0, width, height};
    const sx_roi search = search_roi != nullptr ? *search_roi : out_roi;
    if (!roi_inside(out_roi, width, height) || !roi_inside(search, width, height)) return SX_ERR_BAD_ARGUMENT;
    // The crop size is the search ROI's size rounded down to multiples of 16, e.g. 1000 x 500
    // gives 992 x 496, so a search ROI under 16 pixels in either direction is rejected.
    sx_roi crop{0, 0, search.width / 16 * 16, search.height / 16 * 16};
    if (crop.width == 0 || crop.height == 0 || !inner_search_servable(*options)) return SX_ERR_BAD_ARGUMENT;
    // The crop is centered in the frame, and its position depends only on the frame size: a
    // 1920-wide frame with a 992-wide crop gives x = 464.
    crop.x = (width - crop.width) / 2;
    crop.y = (height - crop.height) / 2;

    sx_session* s = zeroed<sx_session>();
    if (s == nullptr) return SX_ERR_ALLOCATION;
    s->width = width;
    s->height = height;
    s->output_roi = out_roi;
    s->downsample = downsample;
    s->search_roi = search;
    s->crop = crop;
    // Each step runs only if all earlier ones succeeded. On the first failure, sx_session_release
    // frees what exists: sx_free ignores null, and release_buffers runs only for a non-null table.
    bool ok = (s->options = static_cast<sx_options*>(sx_malloc(sizeof(sx_options)))) != nullptr;
    // The options are copied, so later changes to the caller's record do not affect the session.
    if (ok) *s->options = *options;
    ok = ok && (s->results = zeroed<sx_results>()) != nullptr;
    ok = ok && (s->buffers = zeroed<sx_buffers>()) != nullptr && build_buffers(s->buffers, crop, *options);
    ok = ok && (s->debug = zeroed<sx_debug_config>()) != nullptr;
    ok = ok && (s->previous = zeroed<sx_results>()) != nullptr;
    if (!ok) {
        sx_session_release(&s);
        return SX_ERR_ALLOCATION;
    }
    // Tag ids and ellipse ids are numbered from separate bases.
    s->next_tag_id = 1000;
    s->next_ellipse_id = 10000;
    s->frame_counter = 0;
    *session = s;
    return SX_OK;
}

void sx_session_release(sx_session** session) {
    // Accepts a null pointer or an already released handle, and nulls the caller's handle so a
    // second call does nothing.
    if (session == nullptr || *session == nullptr) return;
    sx_session* s = *session;
    sx_free(s->options);
    sx_free(s->results);
    sx_free(s->previous);
    if (s->buffers != nullptr) release_buffers(s->buffers);
    sx_free(s->debug);
    sx_free(s);
    *session = nullptr;
}

// For each frame, counts the frame and clears the timing table. It then writes the output ROI's
// luminance and chroma when those pointers are non-null. Finally it copies the centered crop into
// pyramid level 0 for the later stages. frame must hold the full luminance plane, and also the
// chroma plane after it when chroma is requested.
int32_t sx_preprocess(sx_session* s, const uint8_t* frame, int32_t /*flag*/, int32_t stride, uint8_t* output,
                      int32_t output_stride, uint8_t* chroma, int32_t chroma_stride) {
    const bool timed = s->options->do_timings != 0;
    double* timings = s->results->timings;
    ++s->frame_counter;
    // Cleared on every frame, so a timing that is not measured stays 0.
    std::fill(timings, timings + SX_N_TIMINGS, 0.0);
    const double t0 = sx_tic();
    if (output != nullptr) copy_output(s, frame, stride, output, output_stride);
    if (chroma != nullptr) copy_chroma(s, frame, stride, chroma, chroma_stride);
    // The gray debug view draws on the output copy, so it requires output.
    if (s->debug->enabled != 0 && s->debug->gray != 0 && s->debug->frame == 0 && output != nullptr) {
        sx_debug_gray_on_display(s, output, output_stride);
    }
    const double t1 = sx_tic();
    const sx_image_u8* level0 = s->buffers->pyramid[0];
    // Only the crop region of the frame is copied, into the level-0 image at that image's own
    // step.
    sx_copy_input_aligned(frame + static_cast<ptrdiff_t>(s->crop.y) * stride + s->crop.x, s->crop.width, s->crop.height,
                          stride, level0->data, level0->step);
    const double t2 = sx_tic();
    // Timings are recorded only when do_timings is set.
    if (timed) {
        timings[SX_TIMING_OUTPUT_COPY] = t1 - t0;
        timings[SX_TIMING_CROP_COPY] = t2 - t1;
        timings[SX_TIMING_PREPROCESS] = t2 - t0;
    }
    return SX_OK;
}

int32_t sx_get_number_of_quorbs(const sx_session* s) { return s->n_quorbs; }

// index is a position in the current table, not an id; out of range gives -1.
int32_t sx_get_quorb_id(const sx_session* s, int32_t index) {
    return index >= 0 && index < s->n_quorbs ? s->quorbs[index].id : -1;
}

int32_t sx_get_quorb_vxcode(const sx_session* s, int32_t id, char out[10]) {
    const sx_quorb_entry* q = find_quorb(s, id);
    if (q == nullptr) return SX_ERR_NO_SUCH_ID;
    // Copies the entry's whole code field, so out must be at least that large.
    std::memcpy(out, q->code, sizeof q->code);
    return SX_OK;
}

int32_t sx_get_quorb_center(const sx_session* s, int32_t id, double out[2]) {
    const sx_quorb_entry* q = find_quorb(s, id);
    if (q == nullptr) return SX_ERR_NO_SUCH_ID;
    double H[9];
    std::memcpy(H, q->homog, sizeof H);
    const sx_matrix_f64 Hm = sx_matrix_wrap_array_f64(H, 3, 3);
    const double zero = 0.0;
    // The center is where the homography maps the tag origin (0, 0), in normalized coordinates
    // rather than pixels.
    sx_apply_homog_f64(&Hm, &zero, &zero, 1, &out[0], &out[1]);
    return SX_OK;
}

int32_t sx_get_quorb_homography(const sx_session* s, int32_t id, int32_t normalized, double out[9]) {
    const sx_quorb_entry* q = find_quorb(s, id);
    if (q == nullptr) return SX_ERR_NO_SUCH_ID;
    // normalized != 0 returns the stored matrix; otherwise it is premultiplied by the pixel
    // scaling.
    if (normalized != 0) {
        std::memcpy(out, q->homog, sizeof q->homog);
    } else {
        pixel_homography(s, *q, out);
    }
    return SX_OK;
}

int32_t sx_get_quorb_pose(const sx_session* s, int32_t id, double camera[9], double rotation[9],
                          double translation[3]) {
    const sx_quorb_entry* q = find_quorb(s, id);
    if (q == nullptr) return SX_ERR_NO_SUCH_ID;
    // Copies the pose stored in the entry without recomputing it.
    std::memcpy(camera, q->K, sizeof q->K);
    std::memcpy(rotation, q->R, sizeof q->R);
    std::memcpy(translation, q->t, sizeof q->t);
    return SX_OK;
}

// Recomputes the pose from the pixel homography, using the caller's focal length and principal
// point and a solver workspace that lives only for this call. The camera matrix returned is built
// from f, cx and cy, and the first of the two candidate solutions is returned as rotation and
// translation.
int32_t sx_compute_quorb_pose(const sx_session* s, int32_t id, double camera[9], double rotation[9],
                              double translation[3], double f, double cx, double cy) {
    const sx_quorb_entry* q = find_quorb(s, id);
    if (q == nullptr) return SX_ERR_NO_SUCH_ID;
    const sx_lsqnl_options solver_options = sx_lsqnl_options_make_default();
    sx_lsqnl_workspace* workspace = nullptr;
    const int32_t status = sx_lsqnl_workspace_create(&workspace, &solver_options, 6, 8);
    // When workspace creation fails, its status is returned and the outputs are left unwritten.
    if (status != SX_OK) return status;
    double P[9], K[9], R1[9], t1[3], R2[9], t2[3];
    double e1 = 0.0, e2 = 0.0;
    pixel_homography(s, *q, P);
    const double intrinsics[3] = {f, cx, cy};
    const sx_matrix_f64 Pm = sx_matrix_wrap_array_f64(P, 3, 3);
    sx_matrix_f64 Km = sx_matrix_wrap_array_f64(K, 3, 3);
    sx_matrix_f64 R1m = sx_matrix_wrap_array_f64(R1, 3, 3);
    sx_matrix_f64 R2m = sx_matrix_wrap_array_f64(R2, 3, 3);
    sx_vector_f64 t1v = sx_vector_wrap_array_f64(t1, 3);
    sx_vector_f64 t2v = sx_vector_wrap_array_f64(t2, 3);
    sx_pose_ippe(intrinsics, &Pm, &Km, &R1m, &t1v, &R2m, &t2v, &e1, &e2, 1, workspace);
    sx_lsqnl_workspace_release(&workspace);
    const double camera_matrix[9] = {f, 0, cx, 0, f, cy, 0, 0, 1};
    std::memcpy(camera, camera_matrix, sizeof camera_matrix);
    std::memcpy(rotation, R1, sizeof R1);
    std::memcpy(translation, t1, sizeof t1);
    return SX_OK;
}

int32_t sx_get_number_of_ellipses(const sx_session* s) { return s->n_ellipses; }

// Same contract as sx_get_quorb_id, over the ellipse table.
int32_t sx_get_ellipse_id(const sx_session* s, int32_t index) {
    return index >= 0 && index < s->n_ellipses ? s->ellipses[index].id : -1;
}

int32_t sx_get_ellipse_homography(const sx_session* s, int32_t id, double out[9]) {
    // Linear search by id that returns the first match.
    for (int32_t i = 0; i < s->n_ellipses; ++i) {
        if (s->ellipses[i].id == id) {
            std::memcpy(out, s->ellipses[i].homog, sizeof s->ellipses[i].homog);
            return SX_OK;
        }
    }
    return SX_ERR_NO_SUCH_ID;
}

// Renders the tag as a gray image. A grid of tag coordinates from (x0, y0) to (x0 + dx, y0 + dy)
// inclusive is mapped through crop_homog into the level-0 crop image and sampled bilinearly. out
// is out_width x out_height pixels, with rows packed back to back.
int32_t sx_get_quorb_undistorted(const sx_session* s, int32_t id, uint32_t* out, int32_t out_width, int32_t out_height,
                                 float x0, float y0, float dx, float dy) {
    const sx_quorb_entry* q = find_quorb(s, id);
    if (q == nullptr) return SX_ERR_NO_SUCH_ID;
    // At least 2 samples per axis are required, because the step divides by out_width - 1 and
    // out_height - 1.
    if (out == nullptr || out_width < 2 || out_height < 2) return SX_ERR_BAD_ARGUMENT;
    double H[9];
    std::memcpy(H, q->crop_homog, sizeof H);
    const sx_matrix_f64 Hm = sx_matrix_wrap_array_f64(H, 3, 3);
    // Columns are processed in chunks of 256, so the scratch arrays stay fixed-size on the stack
    // however wide the output is.
    constexpr int32_t kChunk = 256;
    float tx[kChunk], ty[kChunk], px[kChunk], py[kChunk], v[kChunk];
    for (int32_t i = 0; i < out_height; ++i) {
        const float y = y0 + static_cast<float>(i) * dy / static_cast<float>(out_height - 1);
        for (int32_t j0 = 0; j0 < out_width; j0 += kChunk) {
            const int32_t n = std::min(kChunk, out_width - j0);
            for (int32_t k = 0; k < n; ++k) {
                // For example, out_width 3, x0 = 0 and dx = 1 give tx = 0, 0.5, 1.
                tx[k] = x0 + static_cast<float>(j0 + k) * dx / static_cast<float>(out_width - 1);
                ty[k] = y;
            }
            sx_apply_homog_f32(&Hm, tx, ty, n, px, py);
            sx_img_interp_bilin_u8(s->buffers->pyramid[0], px, py, n, v, 0.0f);
            uint32_t* row = out + static_cast<ptrdiff_t>(i) * out_width + j0;
            for (int32_t k = 0; k < n; ++k) {
                const float scaled = v[k] * 255.0f;
                // Scaled by 255, then clamped to 0..255 and truncated; NaN lands at 0 because both
                // comparisons are false.
                const uint32_t g = scaled >= 255.0f ? 255u : (scaled > 0.0f ? static_cast<uint32_t>(scaled) : 0u);
                // Opaque pixel: 0xFF in the top byte and the gray level repeated in the three
                // lower bytes.
                row[k] = 0xFF000000u | (g << 16) | (g << 8) | g;
            }
        }
    }
    return SX_OK;
}

}  // extern "C"
