/*
 * A small offline harness for quorb-scan, built on the engine's C API and its SalvexWrapper.
 * Pictures are loaded through the platform image loader and handed to the wrapper as bitmaps, and
 * print_tags reports what the session found. replay_sequence walks a stored sequence through one
 * wrapper, recreating the session only when the frame size changes. draw_overlay points the
 * session's debug config at a local pixel buffer sized for one stage, scans once, and saves that
 * buffer as a PNG with lodepng. The deleters release the C handles on every return path.
 */
#include "harness.h"

#include "ombrix/SalvexWrapper.h"
#include "ombrix/sx_engine.h"
#include "ombrix/sx_sequence.h"

#include <lodepng.h>

#include "platform/foundation/AtomicFile.h"

#include <cstdio>
#include <memory>
#include <span>
#include <vector>

namespace {

// What the engine can draw. Gradient images are drawn at scale 1, the finest
// scale the default options build; everything else at scale 0, the crop, over
// its grey picture.
struct Stage {
    const char* name;
    // The sx_debug_config switch this stage turns on; draw_overlay applies it as d.*(stage->flag)
    // = 1.
    int32_t sx_debug_config::*flag;
    // Right shift applied to the crop's sides to size the overlay. Scale 1 halves them, so a
    // 640x480 crop gives a 320x240 overlay.
    int32_t scale;
};

// draw_overlay matches these names exactly, and stage_names lists them in this order. A row added
// here is accepted on the command line at once.
constexpr Stage kStages[] = {
    {"gray", &sx_debug_config::gray, 0},
    {"amplitude", &sx_debug_config::amplitude, 1},
    {"direction", &sx_debug_config::direction, 1},
    {"seeds", &sx_debug_config::seeds, 0},
    {"ellipses", &sx_debug_config::fitted_ellipses, 0},
    {"inner-ellipses", &sx_debug_config::inner_ellipses, 0},
    {"ambig-homogs", &sx_debug_config::ambig_homogs, 0},
    {"full-homogs", &sx_debug_config::full_homogs, 0},
    {"demodulation", &sx_debug_config::demodulation, 0},
    {"demo-cards", &sx_debug_config::demo_cards, 0},
    {"pose", &sx_debug_config::pose, 0},
};

struct ReaderDeleter {
    // The release functions take the handle's address. Each deleter passes the address of its own
    // copy of the pointer.
    void operator()(sx_tavri* reader) const { sx_tavri_release(&reader); }
};
struct ItorDeleter {
    void operator()(sx_tavri_seq_itor* itor) const { sx_tavri_seq_itor_release(&itor); }
};
struct ImageDeleter {
    void operator()(sx_image_u8* image) const { sx_image_release_u8(&image); }
};

}  // namespace

std::optional<platform::Image> read_image(const std::string& path) {
    // On failure the loader's message is printed once with the tool's prefix; on success the image
    // is moved out.
    auto image = platform::Image::load(path);
    if (!image) {
        std::fprintf(stderr, "quorb-scan: %s\n", image.error().c_str());
        return std::nullopt;
    }
    return std::move(*image);
}

ombrix::SalvexBitmap bitmap_of(const platform::Image& image) {
    return ombrix::SalvexBitmap{image.pixelWidth(), image.pixelHeight(), image.bytesPerRow(), 32, 8, image.pixels()};
}

// The tags of the session's last frame, one line each, after the label.
void print_tags(const char* label, const ombrix::SalvexWrapper& wrapper) {
    const int32_t count = wrapper.getNumberOfQuorbs();
    // An empty frame still prints one line, so every label appears at least once. A tag whose code
    // or homography is not returned is skipped, so fewer lines than count may appear.
    if (count == 0) std::printf("%s: 0 tags\n", label);
    for (int32_t i = 0; i < count; ++i) {
        const int32_t id = wrapper.getQuorbId(i);
        const auto code = wrapper.getQuorbVxCodeFor(id);
        // Entries 2, 5 and 8 form the third column, the image of tag point (0, 0). Dividing by
        // entry 8 gives the point: 0.5, 0.25 and 1 print (0.5000, 0.2500).
        const auto h = wrapper.getQuorbHomographyFor(id);
        if (!code || !h) continue;
        // The tag centre, tag point (0, 0), in normalized frame coordinates.
        std::printf("%s: tag %d %s at (%.4f, %.4f)\n", label, id, code->c_str(), (*h)[2] / (*h)[8], (*h)[5] / (*h)[8]);
    }
}

int replay_sequence(const std::string& root, const std::string& name) {
    const std::unique_ptr<sx_tavri, ReaderDeleter> reader(sx_tavri_create(root.c_str()));
    const std::unique_ptr<sx_tavri_seq_itor, ItorDeleter> frames(sx_tavri_seq_itor_create(reader.get(), name.c_str()));
    const int32_t count = sx_tavri_number_of_images(reader.get(), name.c_str());
    // A missing iterator or an empty sequence ends the replay with status 1 before any session is
    // made.
    if (frames == nullptr || count == 0) {
        std::fprintf(stderr, "quorb-scan: %s/%s: no frames\n", root.c_str(), name.c_str());
        return 1;
    }
    // One session while the frame size stays, so tags are followed from frame
    // to frame.
    ombrix::SalvexWrapper wrapper;
    // n counts from 1 so labels and messages carry the store's frame number; frame 3 is labelled
    // "NAME 0003".
    for (int32_t n = 1; n <= count; ++n) {
        const std::unique_ptr<sx_image_u8, ImageDeleter> image(sx_tavri_seq_itor_next(frames.get()));
        if (image == nullptr) {
            std::fprintf(stderr, "quorb-scan: %s/%s: frame %d cannot be read\n", root.c_str(), name.c_str(), n);
            return 1;
        }
        const sx_session* s = wrapper.session();
        int32_t status = SX_OK;
        // A missing session (the first frame) or a size change makes a new one. A sequence
        // switching from 640x480 to 1280x720 at frame 4 restarts tracking there.
        if (s == nullptr || s->width != image->width || s->height != image->height) {
            status = wrapper.createSessionWithImageWidth(image->width, image->height, ombrix::SalvexOptions{});
        }
        // The plane covers step bytes for each of the height rows, padding included, and
        // preprocess is given the same step.
        const std::span<const uint8_t> plane(image->data, static_cast<size_t>(image->step) * image->height);
        if (status == SX_OK) status = wrapper.preprocess(plane, image->step);
        if (status == SX_OK) status = wrapper.detectAndTrack();
        if (status != SX_OK) {
            std::fprintf(stderr, "quorb-scan: %s/%s: cannot scan frame %d (status %d)\n", root.c_str(), name.c_str(),
                         n, status);
            return 1;
        }
        char label[64];
        // The name is cut to 40 characters so the label, a space and the frame number fit in 64
        // bytes.
        std::snprintf(label, sizeof label, "%.40s %04d", name.c_str(), n);
        print_tags(label, wrapper);
    }
    return 0;
}

std::string stage_names() {
    std::string names;
    // Gives "gray, amplitude, direction, ..." for the usage error on an unknown stage.
    for (const Stage& s : kStages) names += (names.empty() ? "" : ", ") + std::string(s.name);
    return names;
}

int draw_overlay(std::string_view stage_name, const std::string& path, const std::string& out) {
    const Stage* stage = nullptr;
    for (const Stage& s : kStages) {
        if (stage_name == s.name) stage = &s;
    }
    // An unknown stage returns before the image is read, leaving the message to the caller.
    if (stage == nullptr) return 2;
    const auto image = read_image(path);
    if (!image) return 1;
    const int32_t w = image->pixelWidth();
    const int32_t h = image->pixelHeight();
    ombrix::SalvexWrapper wrapper;
    ombrix::SalvexOptions options;
    options.multiQuorbs = 1;  // keep every tag for the pose overlay
    int32_t status = wrapper.createSessionWithImageWidth(w, h, options);
    std::vector<uint32_t> pixels;
    int32_t ow = 0, oh = 0;
    if (status == SX_OK) {
        sx_session* s = wrapper.session();
        // The overlay has the size of the crop, not of the image, shifted right by the stage's
        // scale.
        ow = s->crop.width >> stage->scale;
        oh = s->crop.height >> stage->scale;
        // Each word starts as opaque black: the alpha byte is full and the colour bytes are zero.
        pixels.assign(static_cast<size_t>(ow) * oh, 0xFF000000u);
        sx_debug_config& d = *s->debug;
        d.enabled = 1;
        // The engine draws into this vector, so it must stay alive and unresized until
        // detectAndTrack returns. gray is always set, so every stage is drawn over the grey
        // picture.
        d.pixels = pixels.data();
        d.frame = 1;
        d.scale = stage->scale;
        d.gray = 1;
        d.*(stage->flag) = 1;
        status = wrapper.preprocessimage(bitmap_of(*image), 0);
    }
    if (status == SX_OK) status = wrapper.detectAndTrack();
    if (status != SX_OK) {
        std::fprintf(stderr, "quorb-scan: %s: cannot scan a %dx%d image (status %d)\n", path.c_str(), w, h, status);
        return 1;
    }
    // Pixel words hold red in the lowest byte, alpha in the top one.
    std::vector<unsigned char> bytes(pixels.size() * 4);
    for (size_t i = 0; i < pixels.size(); ++i) {
        // Writing each word low byte first gives R, G, B, A, the 8-bit RGBA layout that this
        // lodepng::encode overload takes by default.
        for (size_t b = 0; b < 4; ++b) bytes[4 * i + b] = static_cast<unsigned char>(pixels[i] >> (8 * b));
    }
    std::vector<unsigned char> png;
    if (const unsigned error = lodepng::encode(png, bytes, static_cast<unsigned>(ow), static_cast<unsigned>(oh));
        error != 0) {
        std::fprintf(stderr, "quorb-scan: %s: %s\n", out.c_str(), lodepng_error_text(error));
        return 1;
    }
    // A regular file only, and every byte of it written.
    if (const auto written = platform::writeRegularFile(
            out, std::string_view(reinterpret_cast<const char*>(png.data()), png.size()), std::filesystem::perms(0644));
        !written) {
        std::fprintf(stderr, "quorb-scan: %s\n", written.error().c_str());
        return 1;
    }
    // The crop's size and offset are printed so the overlay, which is that crop shifted right by
    // the scale, can be placed on the image.
    const sx_session* s = wrapper.session();
    std::printf("%s: %s overlay at scale %d of the %dx%d crop at (%d,%d)\n", out.c_str(), stage->name, stage->scale,
                s->crop.width, s->crop.height, s->crop.x, s->crop.y);
    print_tags(path.c_str(), wrapper);
    return 0;
}
