// quorb-scan: prints the engine's default options, the session geometry of a
// frame size, or the tags found in PNG images.
#include "ombrix/SalvexWrapper.h"
#include "ombrix/sx_engine.h"
#include "harness.h"

#include <lodepng.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

namespace {

constexpr const char* kUsage =
    "usage: quorb-scan --print-options\n"
    "       quorb-scan --sequence ROOT NAME\n"
    "       quorb-scan --overlay STAGE -o OVERLAY.png IMAGE.png\n"
    "       quorb-scan --size WxH [--search-roi WxH]\n"
    "       quorb-scan [--type 0|1] [--multi] [--max-state N] [--dump-candidates] IMAGE.png...\n"
    "  --type T           the tag layout to read: 0 ring (default), 1 honeycomb\n"
    "  --multi            prints every tag of a frame, not only the one nearest the centre\n"
    "  --dump-candidates  lists every candidate of the frame with what its state holds\n"
    "  --max-state N      lists candidates as far as state N (0 to 6) only\n";

struct Size {
    int32_t width;
    int32_t height;
};

std::optional<int32_t> parse_positive(std::string_view text) {
    int32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end != text.data() + text.size() || value <= 0) return std::nullopt;
    return value;
}

std::optional<Size> parse_size(std::string_view text) {
    const size_t x = text.find('x');
    if (x == std::string_view::npos) return std::nullopt;
    const auto width = parse_positive(text.substr(0, x));
    const auto height = parse_positive(text.substr(x + 1));
    if (!width || !height) return std::nullopt;
    return Size{*width, *height};
}

int print_options() {
    const sx_options options = sx_options_make_default();
    const int32_t length = sx_options_sprint(&options, nullptr, 0);
    std::vector<char> text(static_cast<size_t>(length) + 1);
    sx_options_sprint(&options, text.data(), text.size());
    std::fputs(text.data(), stdout);
    return 0;
}

// The crop the engine searches for a frame and a search ROI centred in it.
int print_geometry(Size frame, std::optional<Size> search) {
    const sx_options options = sx_options_make_default();
    sx_roi search_roi{0, 0, frame.width, frame.height};
    if (search) {
        search_roi = sx_roi{(frame.width - search->width) / 2, (frame.height - search->height) / 2, search->width,
                            search->height};
    }
    sx_session* session = nullptr;
    const int32_t status = sx_session_create(&session, frame.width, frame.height, nullptr, 0, &search_roi, &options);
    if (status != SX_OK) {
        std::fprintf(stderr, "quorb-scan: no session for a %dx%d frame with a %dx%d search region (status %d)\n",
                     frame.width, frame.height, search_roi.width, search_roi.height, status);
        return 1;
    }
    std::printf("frame %dx%d\nsearch roi %dx%d\ncrop %dx%d at (%d,%d)\n", frame.width, frame.height, search_roi.width,
                search_roi.height, session->crop.width, session->crop.height, session->crop.x, session->crop.y);
    sx_session_release(&session);
    return 0;
}

struct Listing {
    bool candidates = false;
    int32_t max_state = 6;
    bool multi = false;
    int32_t quorb_type = 0;
};

void print_ellipse(const char* name, const sx_ell_params_f64& e) {
    std::printf(" %s (%.3f, %.3f) axes (%.3f, %.3f) angle %.4f", name, e.x0, e.y0, e.a, e.b, e.angle);
}

// The candidate table of the last frame, crop coordinates, each candidate
// shown as far as min(state, max_state): outer ellipse from state 1, inner
// from 2, homography up to rotation from 3, full homography from 4, code from 5.
void dump_candidates(const std::string& path, const sx_session* s, int32_t max_state) {
    const sx_results* r = s->results;
    for (int32_t i = 0; i < r->count; ++i) {
        const sx_candidate& c = r->candidates[i];
        const int32_t state = std::min(c.state, max_state);
        if (state <= 0) continue;
        std::printf("%s: candidate %d state %d polarity %d", path.c_str(), i, state, c.polarity);
        print_ellipse("outer", c.outer);
        if (state >= 2) print_ellipse("inner", c.inner);
        for (const auto& [min_state, name, h] : {std::tuple{3, "ambig", c.ambig_homog}, std::tuple{4, "full", c.full_homog}}) {
            if (state < min_state) continue;
            std::printf(" %s [", name);
            for (int k = 0; k < 9; ++k) std::printf(k == 0 ? "%.6g" : " %.6g", h[k]);
            std::printf("]");
        }
        if (state >= 5) std::printf(" code %.9s", c.code);
        std::printf("\n");
    }
}

// Scans one PNG file; false when it cannot be read or scanned.
bool scan(const std::string& path, const Listing& listing) {
    std::vector<unsigned char> rgba;
    unsigned width = 0;
    unsigned height = 0;
    if (const unsigned error = lodepng::decode(rgba, width, height, path, LCT_RGBA, 8); error != 0) {
        std::fprintf(stderr, "quorb-scan: %s: %s\n", path.c_str(), lodepng_error_text(error));
        return false;
    }
    constexpr unsigned kMax = std::numeric_limits<int32_t>::max() / 4;
    if (width > kMax || height > kMax) {
        std::fprintf(stderr, "quorb-scan: %s: image too large (%ux%u)\n", path.c_str(), width, height);
        return false;
    }
    const auto w = static_cast<int32_t>(width);
    const auto h = static_cast<int32_t>(height);
    ombrix::SalvexWrapper wrapper;
    // Listing candidates: keep every one through stage 3's single-tag selection.
    ombrix::SalvexOptions options;
    if (listing.candidates || listing.multi) options.multiQuorbs = 1;
    int32_t status = wrapper.createSessionWithImageWidth(w, h, options);
    // The wrapper has no layout option; the session's options are read per frame.
    if (status == SX_OK) wrapper.session()->options->quorb_type = listing.quorb_type;
    if (status == SX_OK) status = wrapper.preprocessimage(ombrix::SalvexBitmap{w, h, 4 * w, 32, 8, rgba}, 0);
    if (status == SX_OK) status = wrapper.detectAndTrack();
    if (status != SX_OK) {
        std::fprintf(stderr, "quorb-scan: %s: cannot scan a %dx%d image (status %d)\n", path.c_str(), w, h, status);
        return false;
    }
    if (listing.candidates) {
        dump_candidates(path, wrapper.session(), listing.max_state);
        return true;
    }
    print_tags(path.c_str(), wrapper);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string_view> args(argv + 1, argv + argc);
    if (args.empty()) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    if (args[0] == "--print-options" && args.size() == 1) return print_options();
    if (args[0] == "--sequence" && args.size() == 3) return replay_sequence(std::string(args[1]), std::string(args[2]));
    if (args[0] == "--overlay" && args.size() == 5 && args[2] == "-o") {
        const int status = draw_overlay(args[1], std::string(args[4]), std::string(args[3]));
        if (status == 2) std::fputs(kUsage, stderr);
        return status;
    }
    if (args[0] == "--size") {
        const std::optional<Size> frame = args.size() >= 2 ? parse_size(args[1]) : std::nullopt;
        std::optional<Size> search;
        const bool with_search = args.size() == 4 && args[2] == "--search-roi";
        if (with_search) search = parse_size(args[3]);
        if (!frame || (args.size() != 2 && !with_search) || (with_search && !search)) {
            std::fputs(kUsage, stderr);
            return 2;
        }
        return print_geometry(*frame, search);
    }
    Listing listing;
    size_t first = 0;
    for (; first < args.size() && args[first].starts_with("--"); ++first) {
        if (args[first] == "--dump-candidates") {
            listing.candidates = true;
        } else if (args[first] == "--multi") {
            listing.multi = true;
        } else if (args[first] == "--type" && first + 1 < args.size() && (args[first + 1] == "0" || args[first + 1] == "1")) {
            listing.quorb_type = args[++first] == "1" ? 1 : 0;
        } else if (args[first] == "--max-state" && first + 1 < args.size()) {
            const std::string_view n = args[++first];
            const auto [end, error] = std::from_chars(n.data(), n.data() + n.size(), listing.max_state);
            if (error != std::errc{} || end != n.data() + n.size() || listing.max_state < 0 || listing.max_state > 6) {
                std::fputs(kUsage, stderr);
                return 2;
            }
        } else {
            std::fputs(kUsage, stderr);
            return 2;
        }
    }
    if (first == args.size()) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    bool all_scanned = true;
    for (size_t i = first; i < args.size(); ++i) all_scanned = scan(std::string(args[i]), listing) && all_scanned;
    return all_scanned ? 0 : 1;
}
