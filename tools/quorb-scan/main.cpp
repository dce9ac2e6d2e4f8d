// quorb-scan: prints the engine's default options, the session geometry of a
// frame size, or the tags found in PNG images.
#include "ombrix/SalvexWrapper.h"
#include "ombrix/sx_engine.h"
#include "harness.h"
#include "tools/CommandLine.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

namespace {

constexpr std::string_view kUsage =
    "usage: quorb-scan --print-options\n"
    "       quorb-scan --sequence ROOT NAME\n"
    "       quorb-scan --overlay STAGE -o OVERLAY.png IMAGE.png\n"
    "       quorb-scan --size WxH [--search-roi WxH]\n"
    "       quorb-scan [--type 0|1] [--multi] [--max-state N] [--dump-candidates] IMAGE.png...\n"
    "  --type T           the tag layout to read: 0 ring (default), 1 honeycomb\n"
    "  --multi            prints every tag of a frame, not only the one nearest the centre\n"
    "  --dump-candidates  lists every candidate of the frame with what its state holds\n"
    "  --max-state N      lists candidates as far as state N (0 to 6) only\n"
    "  --size WxH         a frame's size, each side from 16 to 32768 (the search ROI too)\n";

// The sides the engine searches: it works on blocks of 16 pixels, and each
// of its pictures of a frame stays below 2 GiB.
constexpr int32_t kMinSide = 16;
// Both bounds apply to each side given to --size and --search-roi; parse_side checks them.
constexpr int32_t kMaxSide = 32768;

struct Size {
    int32_t width;
    int32_t height;
};

// The whole text must be a number; overflow or extra characters fail. For example, "15" fails and
// "16" passes.
std::optional<int32_t> parse_side(std::string_view text) {
    int32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end != text.data() + text.size() || value < kMinSide || value > kMaxSide) return std::nullopt;
    return value;
}

std::optional<Size> parse_size(std::string_view text) {
    // Splits at the first 'x', as in "1920x1080". Either side failing parse_side fails the size.
    const size_t x = text.find('x');
    if (x == std::string_view::npos) return std::nullopt;
    const auto width = parse_side(text.substr(0, x));
    const auto height = parse_side(text.substr(x + 1));
    if (!width || !height) return std::nullopt;
    return Size{*width, *height};
}

int print_options() {
    const sx_options options = sx_options_make_default();
    // The first call, with no buffer and size 0, is used only for the length. The second fills a
    // buffer one byte longer, leaving room for the terminator fputs needs.
    const int32_t length = sx_options_sprint(&options, nullptr, 0);
    std::vector<char> text(static_cast<size_t>(length) + 1);
    sx_options_sprint(&options, text.data(), text.size());
    std::fputs(text.data(), stdout);
    return 0;
}

// The crop the engine searches for a frame and a search ROI centred in it.
int print_geometry(Size frame, std::optional<Size> search) {
    const sx_options options = sx_options_make_default();
    // Without --search-roi the search region is the whole frame.
    sx_roi search_roi{0, 0, frame.width, frame.height};
    if (search) {
        // The region is centred by integer halves. A 1920x1080 frame with a 640x480 region gives
        // an origin of (640, 300); an odd difference rounds toward zero.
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

// Set from the scan options. max_state 6 shows everything a candidate holds, and quorb_type 0 or 1
// is copied into the session's options.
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
        // A candidate at state 5 listed with --max-state 3 shows its outer and inner ellipses and
        // the ambig homography only. At state 0 or below, nothing is printed.
        const int32_t state = std::min(c.state, max_state);
        if (state <= 0) continue;
        std::printf("%s: candidate %d state %d polarity %d", path.c_str(), i, state, c.polarity);
        print_ellipse("outer", c.outer);
        if (state >= 2) print_ellipse("inner", c.inner);
        // Pairs each homography with the state from which it is shown and its label. All nine
        // entries are printed.
        for (const auto& [min_state, name, h] : {std::tuple{3, "ambig", c.ambig_homog}, std::tuple{4, "full", c.full_homog}}) {
            if (state < min_state) continue;
            std::printf(" %s [", name);
            for (int k = 0; k < 9; ++k) std::printf(k == 0 ? "%.6g" : " %.6g", h[k]);
            std::printf("]");
        }
        // The %.9s precision reads at most nine characters of the code.
        if (state >= 5) std::printf(" code %.9s", c.code);
        std::printf("\n");
    }
}

// Scans one PNG file; false when it cannot be read or scanned.
bool scan(const std::string& path, const Listing& listing) {
    const auto image = read_image(path);
    if (!image) return false;
    const int32_t w = image->pixelWidth();
    const int32_t h = image->pixelHeight();
    ombrix::SalvexWrapper wrapper;
    // Listing candidates: keep every one through stage 3's single-tag selection.
    ombrix::SalvexOptions options;
    // --multi also keeps every tag, so print_tags lists more than the one nearest the centre.
    if (listing.candidates || listing.multi) options.multiQuorbs = 1;
    int32_t status = wrapper.createSessionWithImageWidth(w, h, options);
    // The wrapper has no layout option; the session's options are read per frame.
    if (status == SX_OK) wrapper.session()->options->quorb_type = listing.quorb_type;
    if (status == SX_OK) status = wrapper.preprocessimage(bitmap_of(*image), 0);
    if (status == SX_OK) status = wrapper.detectAndTrack();
    if (status != SX_OK) {
        std::fprintf(stderr, "quorb-scan: %s: cannot scan a %dx%d image (status %d)\n", path.c_str(), w, h, status);
        return false;
    }
    // A candidate listing replaces the tag lines for that image.
    if (listing.candidates) {
        dump_candidates(path, wrapper.session(), listing.max_state);
        return true;
    }
    print_tags(path.c_str(), wrapper);
    return true;
}


int bad(std::string_view problem) { return tools::badUsage("quorb-scan", problem); }

// "WxH" with both sides within the engine's range.
std::optional<Size> size_argument(const std::vector<std::string_view>& args, size_t at, std::string& problem) {
    // Callers pass at 1 or 3, so args[at - 1] is the option word: "--size" alone gives "--size
    // needs a size WxH".
    if (at >= args.size()) {
        problem = std::string(args[at - 1]) + " needs a size WxH";
        return std::nullopt;
    }
    const auto size = parse_size(args[at]);
    if (!size)
        problem = "bad size " + std::string(args[at]) + " for " + std::string(args[at - 1]) + " (WxH, from " +
                  std::to_string(kMinSide) + "x" + std::to_string(kMinSide) + " to " + std::to_string(kMaxSide) + "x" +
                  std::to_string(kMaxSide) + ")";
    return size;
}

}  // namespace

static int run(int argc, char** argv) {
    if (tools::printedHelp(argc, argv, kUsage)) return 0;
    const std::vector<std::string_view> args(argv + 1, argv + argc);
    if (args.empty()) return bad("nothing to do");
    if (args[0] == "--print-options") return args.size() == 1 ? print_options() : bad("--print-options takes nothing more");
    if (args[0] == "--sequence") {
        return args.size() == 3 ? replay_sequence(std::string(args[1]), std::string(args[2]))
                                : bad("--sequence takes a ROOT folder and a sequence NAME");
    }
    if (args[0] == "--overlay") {
        // Positions are fixed: STAGE, then -o, then the output, then the image. draw_overlay takes
        // the image before the output.
        if (args.size() != 5 || args[2] != "-o") return bad("--overlay takes STAGE -o OVERLAY.png IMAGE.png");
        const int status = draw_overlay(args[1], std::string(args[4]), std::string(args[3]));
        // Status 2 means an unknown stage, which becomes a usage error listing the known ones.
        return status == 2 ? bad("unknown stage " + std::string(args[1]) + " (" + stage_names() + ")") : status;
    }
    if (args[0] == "--size") {
        std::string problem;
        const std::optional<Size> frame = size_argument(args, 1, problem);
        if (!frame) return bad(problem);
        std::optional<Size> search;
        if (args.size() > 2) {
            // Only "--size WxH --search-roi WxH" is accepted. A missing WxH after --search-roi is
            // reported by size_argument.
            if (args[2] != "--search-roi" || args.size() > 4) return bad("--size takes only --search-roi WxH after it");
            search = size_argument(args, 3, problem);
            if (!search) return bad(problem);
        }
        return print_geometry(*frame, search);
    }
    Listing listing;
    size_t first = 0;
    // Options end at the first word without a dash. Every word after that is taken as an image
    // path.
    for (; first < args.size() && args[first].starts_with("-"); ++first) {
        const std::string_view option = args[first];
        const bool has_value = first + 1 < args.size();
        if (option == "--dump-candidates") {
            listing.candidates = true;
        } else if (option == "--multi") {
            listing.multi = true;
        } else if (option == "--type") {
            if (!has_value || (args[first + 1] != "0" && args[first + 1] != "1")) return bad("--type takes 0 or 1");
            listing.quorb_type = args[++first] == "1" ? 1 : 0;
        } else if (option == "--max-state") {
            const std::string_view n = has_value ? args[++first] : std::string_view();
            // The count is parsed straight into listing.max_state. Any failure or a value outside
            // 0 to 6 stops with a usage error.
            const auto [end, error] = std::from_chars(n.data(), n.data() + n.size(), listing.max_state);
            if (n.empty() || error != std::errc{} || end != n.data() + n.size() || listing.max_state < 0 ||
                listing.max_state > 6) {
                return bad("--max-state takes a state from 0 to 6");
            }
        } else {
            return bad("unknown option " + std::string(option));
        }
    }
    if (first == args.size()) return bad("no image given");
    bool all_scanned = true;
    // scan comes first in the && so every image is scanned even after a failure. The exit status
    // is 1 if any image failed.
    for (size_t i = first; i < args.size(); ++i) all_scanned = scan(std::string(args[i]), listing) && all_scanned;
    return all_scanned ? 0 : 1;
}

int main(int argc, char** argv) { return tools::finished("quorb-scan", run(argc, argv)); }
