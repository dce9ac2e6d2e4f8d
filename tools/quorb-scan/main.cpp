// quorb-scan: prints the engine's default options, the session geometry of a
// frame size, or the tags found in PNG images.
#include "ombrix/SalvexWrapper.h"
#include "ombrix/sx_engine.h"

#include <lodepng.h>

#include <charconv>
#include <cstdio>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr const char* kUsage =
    "usage: quorb-scan --print-options\n"
    "       quorb-scan --size WxH [--search-roi WxH]\n"
    "       quorb-scan IMAGE.png...\n";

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

// Scans one PNG file; false when it cannot be read or scanned.
bool scan(const std::string& path) {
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
    int32_t status = wrapper.createSessionWithImageWidth(w, h, ombrix::SalvexOptions{});
    if (status == SX_OK) status = wrapper.preprocessimage(ombrix::SalvexBitmap{w, h, 4 * w, 32, 8, rgba}, 0);
    if (status == SX_OK) status = wrapper.detectAndTrack();
    if (status != SX_OK) {
        std::fprintf(stderr, "quorb-scan: %s: cannot scan a %dx%d image (status %d)\n", path.c_str(), w, h, status);
        return false;
    }
    const int32_t count = wrapper.getNumberOfQuorbs();
    if (count == 0) std::printf("%s: 0 tags\n", path.c_str());
    for (int32_t i = 0; i < count; ++i) {
        const int32_t id = wrapper.getQuorbId(i);
        const auto code = wrapper.getQuorbVxCodeFor(id);
        const auto h = wrapper.getQuorbHomographyFor(id);
        if (!code || !h) continue;
        // The tag centre, tag point (0, 0), in normalized frame coordinates.
        std::printf("%s: tag %d %s at (%.4f, %.4f)\n", path.c_str(), id, code->c_str(), (*h)[2] / (*h)[8],
                    (*h)[5] / (*h)[8]);
    }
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
    if (args[0].starts_with("--")) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    bool all_scanned = true;
    for (const std::string_view path : args) all_scanned = scan(std::string(path)) && all_scanned;
    return all_scanned ? 0 : 1;
}
