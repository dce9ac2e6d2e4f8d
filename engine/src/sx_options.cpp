// Default options and their text form.
#include "ombrix/sx_options.h"

#include <cstdio>
#include <variant>

namespace {

// One printed option: its key and where its value lives in the record.
struct OptionKey {
    const char* key;
    // Member pointer into sx_options itself or into its demodulation or pose member; the
    // alternative held decides which subrecord ValuePrinter reads and whether the value prints as
    // int or float.
    std::variant<int32_t sx_options::*, float sx_options::*, int32_t sx_demod_options::*, float sx_demod_options::*,
                 int32_t sx_pose_options::*>
        field;
};

// Table order is the printed order, one key=value line per entry. Fields without an entry here,
// such as scales, are not printed.
constexpr OptionKey kKeys[] = {
    {"do_timings", &sx_options::do_timings},
    {"multi_quorbs", &sx_options::multi_quorbs},
    {"quorb_type", &sx_options::quorb_type},
    {"grad.n_threads", &sx_options::grad_n_threads},
    {"grad.threshold", &sx_options::grad_threshold},
    {"seeds.n_threads", &sx_options::seeds_n_threads},
    {"seeds.n_steps", &sx_options::seeds_n_steps},
    {"seeds.do_positive", &sx_options::seeds_do_positive},
    {"seeds.do_negative", &sx_options::seeds_do_negative},
    {"stage2.propafit.n_threads", &sx_options::propafit_n_threads},
    {"stage2.propafit.thres_sim_ell", &sx_options::propafit_thres_sim_ell},
    {"stage2.propa_fit.propa.do_forward", &sx_options::propa_do_forward},
    {"stage2.propa_fit.propa.do_backward", &sx_options::propa_do_backward},
    {"stage2.propa_fit.propa.max_path_len", &sx_options::propa_max_path_len},
    {"stage2.propa_fit.propa.min_n_visited_for_success", &sx_options::propa_min_n_visited_for_success},
    {"stage2.propa_fit.propa.min_path_len_for_success", &sx_options::propa_min_path_len_for_success},
    {"stage2.propa_fit.fitell.max_n_points", &sx_options::fitell_max_n_points},
    {"stage2.propa_fit.fitell.use_shuffle", &sx_options::fitell_use_shuffle},
    {"stage2.propa_fit.fitell.distance_of_inliers", &sx_options::fitell_distance_of_inliers},
    {"stage2.propa_fit.fitell.required_proportion_of_inliers", &sx_options::fitell_required_proportion_of_inliers},
    {"stage2.propa_fit.fitell.required_bbox_ratio_threshold", &sx_options::fitell_required_bbox_ratio_threshold},
    {"stage2.inner_ellipse.variant", &sx_options::inner_ellipse_variant},
    {"stage2.inner_ellipse.search_scale", &sx_options::inner_ellipse_search_scale},
    {"stage2.inner_ellipse.do_check", &sx_options::inner_ellipse_do_check},
    {"stage2.inner_ellipse.required_proportion_of_consistent",
     &sx_options::inner_ellipse_required_proportion_of_consistent},
    {"stage2.full_homog.max_score_for_v3", &sx_options::full_homog_max_score_for_v3},
    {"stage2.demodulation.test_delta_class", &sx_demod_options::test_delta_class},
    {"stage2.demodulation.min_delta_inter_class", &sx_demod_options::min_delta_inter_class},
    {"stage2.demodulation.max_delta_intra_class", &sx_demod_options::max_delta_intra_class},
    {"stage2.demodulation.test_delta_centroid", &sx_demod_options::test_delta_centroid},
    {"stage2.demodulation.min_delta_centroid", &sx_demod_options::min_delta_centroid},
    {"stage2.pose.variant", &sx_pose_options::variant},
    {"stage2.pose.do_refinement", &sx_pose_options::do_refinement},
    {"stage3.use_tracking_logic", &sx_options::stage3_use_tracking_logic},
};

// Appends to the buffer without ever writing past its capacity; the running
// length keeps counting what would have been written.
struct Printer {
    char* buffer;
    size_t capacity;
    // Total characters snprintf reported so far; it can exceed capacity, and it is what
    // sx_options_sprint returns.
    size_t length = 0;

    template <class... Args>
    void print(const char* format, Args... args) {
        // Once the buffer is full, snprintf gets a null pointer and size 0. The C standard allows
        // this: nothing is written, but the would-be length is still returned.
        char* at = length < capacity ? buffer + length : nullptr;
        const size_t room = length < capacity ? capacity - length : 0;
        const int n = std::snprintf(at, room, format, args...);
        // A negative return, an encoding error, adds nothing to the length.
        if (n > 0) length += static_cast<size_t>(n);
    }
};

// One overload per variant alternative; demodulation and pose fields are read through
// o.demodulation and o.pose.
struct ValuePrinter {
    const sx_options& o;
    Printer& out;
    void operator()(int32_t sx_options::*f) const { out.print("%d\n", o.*f); }
    // The float is promoted to double for %f, which prints six decimals, e.g. 15.0f as 15.000000.
    void operator()(float sx_options::*f) const { out.print("%f\n", static_cast<double>(o.*f)); }
    void operator()(int32_t sx_demod_options::*f) const { out.print("%d\n", o.demodulation.*f); }
    void operator()(float sx_demod_options::*f) const { out.print("%f\n", static_cast<double>(o.demodulation.*f)); }
    void operator()(int32_t sx_pose_options::*f) const { out.print("%d\n", o.pose.*f); }
};

}  // namespace

extern "C" {

sx_options sx_options_make_default(void) {
    // Value-initialized first, so any field not set below is zero.
    sx_options o{};
    o.do_timings = 1;
    // Scale 0 is off and every other scale is on, so last_enabled_scale gives SX_N_SCALES - 1 and
    // no gradient buffers are built for level 0.
    o.scales[0] = 0;
    for (int k = 1; k < SX_N_SCALES; ++k) o.scales[k] = 1;
    o.multi_quorbs = 0;
    o.quorb_type = 0;
    o.grad_n_threads = 2;
    o.grad_threshold = 4;
    o.seeds_n_threads = 2;
    o.seeds_n_steps = 3;
    o.seeds_do_positive = 1;
    o.seeds_do_negative = 1;
    o.propafit_n_threads = 3;
    o.propafit_thres_sim_ell = 15.0f;
    o.propa_do_forward = 1;
    o.propa_do_backward = 1;
    o.propa_max_path_len = 250;
    o.propa_min_n_visited_for_success = 6;
    o.propa_min_path_len_for_success = 50;
    o.fitell_max_n_points = 100;
    o.fitell_use_shuffle = 1;
    o.fitell_distance_of_inliers = 1.0f;
    o.fitell_required_proportion_of_inliers = 0.75f;
    o.fitell_required_bbox_ratio_threshold = 1.25f;
    // Variant 2 with search scale 0 passes sx_session_create's check even though scales[0] is 0,
    // because only variants 0 and 1 read that scale's gradient images.
    o.inner_ellipse_variant = 2;
    o.inner_ellipse_search_scale = 0;
    o.inner_ellipse_do_check = 0;
    o.inner_ellipse_required_proportion_of_consistent = 0.5f;
    o.full_homog_max_score_for_v3 = 0.25f;
    // Aggregate initialization: the values go to the struct's fields in declaration order.
    o.demodulation = sx_demod_options{1, 0.01f, 0.95f, 0, 0.0f};
    o.pose = sx_pose_options{1, 1};
    o.stage3_use_tracking_logic = 0;
    return o;
}

// Returns the full length of the text even when it was truncated, as snprintf does: a result >=
// capacity means the buffer was too small, and length + 1 bytes would hold all of it.
int32_t sx_options_sprint(const sx_options* options, char* buffer, size_t capacity) {
    Printer out{buffer, capacity};
    // Makes a buffer with nonzero capacity a valid empty string even if the first print fails.
    if (capacity > 0) buffer[0] = '\0';
    for (const OptionKey& k : kKeys) {
        out.print("%s=", k.key);
        std::visit(ValuePrinter{*options, out}, k.field);
    }
    return static_cast<int32_t>(out.length);
}

}  // extern "C"
