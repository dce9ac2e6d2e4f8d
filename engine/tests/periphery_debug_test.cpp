/*
 * Tests the debug overlays, which draw into a caller's 32-bit pixel buffer, and the drawing
 * utilities beside them. Overlay points a session's debug configuration at a buffer filled with a
 * sentinel and sized for the chosen frame (0 for the output buffer, otherwise a processing level)
 * and scale. Afterwards the tests count and locate the pixels of one colour. Candidates are copied
 * into the session's result array with set_candidates and one draw routine is then called
 * directly, so each overlay is checked alone; only the first two tests also run preprocessing, and
 * only the first and the second's frame-1 part run detection as well. Colours are packed with red
 * in the low byte and opaque alpha on top.
 */
#include "ombrix/sx_debug.h"
#include "ombrix/sx_engine.h"

#include "../src/sx_stages.h"
#include "engine_fixtures.h"
#include "support/QuorbRender.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

namespace {

// Packs an opaque colour with red in the low byte, e.g. rgb(255, 128, 0) = 0xFF0080FF.
constexpr uint32_t rgb(uint32_t r, uint32_t g, uint32_t b) { return 0xFF000000u | (b << 16) | (g << 8) | r; }
// A value none of the checked drawing here produces, so it marks pixels left untouched.
constexpr uint32_t kSentinel = 0x12345678u;

// A frame with a rendered tag in the middle.
std::vector<uint8_t> tag_frame(int32_t width, int32_t height) {
    quorbtest::RenderOptions options;
    options.width = width;
    options.height = height;
    const auto cells = quorbtest::encodeCode("4abcdefgh");
    const auto image = quorbtest::renderTag(quorbtest::Tag{*cells},
                                            quorbtest::TagPose{width / 2.0, height / 2.0, height / 3.0}, options);
    // If rendering fails, the test is marked failed and a black frame of the right size is
    // returned so the caller can keep going.
    if (!image) {
        ADD_FAILURE() << image.error();
        return std::vector<uint8_t>(static_cast<size_t>(width) * height);
    }
    return image->pixels;
}

// An overlay buffer attached to a session's debug configuration.
struct Overlay {
    std::vector<uint32_t> pixels;
    int32_t width = 0;
    int32_t height = 0;

    // Frame 0 takes the output region's size shifted down by the session's downsample; any other
    // frame takes the crop's size shifted by scale, e.g. a 64 x 48 crop at scale 1 gives 32 x 24.
    Overlay(sx_session* s, int32_t frame, int32_t scale = 0) {
        width = frame == 0 ? s->output_roi.width >> s->downsample : s->crop.width >> scale;
        height = frame == 0 ? s->output_roi.height >> s->downsample : s->crop.height >> scale;
        pixels.assign(static_cast<size_t>(width) * height, kSentinel);
        s->debug->enabled = 1;
        // The session keeps only this raw pointer, so the Overlay must stay alive and unmoved
        // until drawing is done.
        s->debug->pixels = pixels.data();
        s->debug->frame = frame;
        s->debug->scale = scale;
    }

    uint32_t at(int32_t x, int32_t y) const { return pixels[static_cast<size_t>(y) * width + x]; }

    // Number and centroid of the pixels of one colour.
    struct Blob {
        int32_t count = 0;
        double x = 0, y = 0;
    };
    // Sums the positions of matching pixels and divides by their count; with no match the centroid
    // stays at (0, 0).
    Blob blob(uint32_t colour) const {
        Blob b;
        for (int32_t y = 0; y < height; ++y) {
            for (int32_t x = 0; x < width; ++x) {
                if (at(x, y) != colour) continue;
                ++b.count;
                b.x += x;
                b.y += y;
            }
        }
        if (b.count > 0) {
            b.x /= b.count;
            b.y /= b.count;
        }
        return b;
    }

    bool untouched() const {
        return std::all_of(pixels.begin(), pixels.end(), [](uint32_t p) { return p == kSentinel; });
    }
};

// Overwrites the count and the first slots of the result array, which must hold at least as many
// candidates as given.
void set_candidates(sx_session* s, const std::vector<sx_candidate>& candidates) {
    s->results->count = static_cast<int32_t>(candidates.size());
    for (size_t i = 0; i < candidates.size(); ++i) {
        s->results->candidates[i] = candidates[i];
        // Applied to the copy in its slot, after the assignment.
        sx_candidate_point_views(&s->results->candidates[i]);
    }
}

}  // namespace

TEST(DebugOverlays, ConfigurationsThatEnableNothingWriteNoPixel) {
    constexpr int32_t W = 160, H = 128;
    const std::vector<uint8_t> frame = tag_frame(W, H);
    sx_options options = sx_options_make_default();
    options.multi_quorbs = 1;
    struct Case {
        const char* what;
        std::function<void(sx_debug_config&)> configure;
    };
    // Four ways to leave drawing off: nothing set but the buffer, enabled with no flag, every flag
    // with enabled off, and enabled with frame 2.
    const Case cases[] = {
        {"all zero but the buffer", [](sx_debug_config&) {}},
        {"enabled without a flag", [](sx_debug_config& d) { d.enabled = 1; }},
        {"every flag but not enabled",
         [](sx_debug_config& d) {
             for (int32_t* f : {&d.gray, &d.amplitude, &d.direction, &d.seeds, &d.fitted_ellipses, &d.inner_ellipses,
                                &d.ambig_homogs, &d.full_homogs, &d.demodulation, &d.pose, &d.demo_cards})
                 *f = 1;
         }},
        {"enabled with a frame other than 0 and 1",
         [](sx_debug_config& d) {
             d.enabled = 1;
             d.frame = 2;
             d.gray = d.amplitude = d.direction = d.seeds = d.fitted_ellipses = d.pose = 1;
         }},
    };
    for (const Case& c : cases) {
        SessionPtr s = make_session(W, H, options);
        std::vector<uint32_t> pixels(static_cast<size_t>(W) * H, kSentinel);
        std::vector<uint8_t> output(static_cast<size_t>(W) * H);
        s->debug->pixels = pixels.data();
        c.configure(*s->debug);
        // The full pipeline runs, preprocessing then detection, so any overlay reached along the
        // way would show in the buffer.
        sx_preprocess(s.get(), frame.data(), 0, W, output.data(), W, nullptr, 0);
        sx_detect_and_track(s.get());
        EXPECT_TRUE(std::all_of(pixels.begin(), pixels.end(), [](uint32_t p) { return p == kSentinel; })) << c.what;
    }
}

TEST(DebugOverlays, GreyOverlaysShowTheOutputBufferOrThePyramidLevel) {
    constexpr int32_t W = 64, H = 48;
    std::vector<uint8_t> frame(static_cast<size_t>(W) * H);
    // i · 7 truncated to a byte gives a varied grey pattern.
    for (size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<uint8_t>(i * 7);
    const sx_options options = sx_options_make_default();

    SessionPtr display = make_session(W, H, options);
    Overlay a(display.get(), 0);
    display->debug->gray = 1;
    std::vector<uint8_t> output(static_cast<size_t>(W) * H);
    sx_preprocess(display.get(), frame.data(), 0, W, output.data(), W, nullptr, 0);
    // Grey g is drawn opaque with g in each channel; multiplying by 0x010101 copies it into three
    // bytes.
    EXPECT_EQ(a.at(5, 7), 0xFF000000u | frame[7 * W + 5] * 0x010101u);
    EXPECT_EQ(a.at(W - 1, H - 1), 0xFF000000u | frame[H * W - 1] * 0x010101u);

    // Frame 1: pyramid level 1 is drawn during stage 1; a scale past the last
    // level (none is enabled here past 0) gets the fill colour.
    SessionPtr processing = make_session(W, H, options);
    Overlay b(processing.get(), 1, 1);
    processing->debug->gray = 1;
    // Frame 1 draws from the processing pyramid, so no output buffer is passed.
    sx_preprocess(processing.get(), frame.data(), 0, W, nullptr, 0, nullptr, 0);
    sx_detect_and_track(processing.get());
    const sx_image_u8* level1 = processing->buffers->pyramid[1];
    // Level 1 is read with its own row step, which can differ from its width.
    EXPECT_EQ(b.at(3, 2), 0xFF000000u | level1->data[2 * level1->step + 3] * 0x010101u);

    sx_options no_coarse = options;
    // Only scale 0 is enabled and inner_ellipse_search_scale is 0; the overlay at scale 2 is then
    // expected to be a single colour over every pixel.
    for (int32_t k = 1; k < SX_N_SCALES; ++k) no_coarse.scales[k] = 0;
    no_coarse.scales[0] = 1;
    no_coarse.inner_ellipse_search_scale = 0;
    SessionPtr missing = make_session(W, H, no_coarse);
    Overlay c(missing.get(), 1, 2);
    // Called directly, with no preprocessing or detection run first.
    sx_debug_gray_on_processing(missing.get());
    EXPECT_NE(c.at(0, 0), kSentinel);
    // The count equals width · height, so that one colour covers the whole overlay.
    EXPECT_EQ(c.blob(c.at(0, 0)).count, c.width * c.height);
}

TEST(DebugOverlays, GradientOverlaysShowOnlyWrittenPixelsOrTheFillColour) {
    sx_options options = sx_options_make_default();
    options.scales[0] = 1;
    struct Case {
        const char* what;
        void (*draw)(const sx_session*);
        int32_t frame, scale;
        uint8_t none;     // what the gradient writes where there is no edge
        uint32_t colour;  // of every pixel
    };
    // The colour expected at every pixel when gradients are drawn in output coordinates.
    constexpr uint32_t kFill = rgb(32, 32, 96);
    const Case cases[] = {
        {"amplitude", sx_debug_ampl, 1, 0, 0, rgb(0, 0, 0)},
        {"direction", sx_debug_orient, 1, 1, 255, rgb(0, 0, 0)},
        {"amplitude in output coordinates", sx_debug_ampl, 0, 0, 0, kFill},
        {"direction in output coordinates", sx_debug_orient, 0, 0, 255, kFill},
    };
    for (const Case& c : cases) {
        SessionPtr s = make_session(64, 48, options);
        // A frame without edges: every interior pixel says so; the outermost
        // rows and columns, which the gradient never writes, hold leftovers.
        for (sx_image_u8* image : {s->buffers->amplitude[c.scale], s->buffers->direction[c.scale]}) {
            // Every byte, the step's padding included, first gets 3; the interior is then
            // overwritten with the no-edge value, so only the border keeps 3.
            std::fill_n(image->data, image->step * image->height, 3);
            for (int32_t y = 1; y < image->height - 1; ++y) {
                std::fill_n(image->data + y * image->step + 1, image->width - 2, c.none);
            }
        }
        Overlay overlay(s.get(), c.frame, c.scale);
        c.draw(s.get());
        // Every overlay pixel must have the one expected colour, so the border's leftover 3 must
        // not show.
        EXPECT_EQ(overlay.blob(c.colour).count, overlay.width * overlay.height) << c.what;
    }
}

TEST(DebugOverlays, CandidateOverlaysDrawFromTheirStateOnInTheirColour) {
    struct Case {
        const char* what;
        void (*draw)(const sx_session*);
        int32_t state;
        uint32_t colour;
        double radius;  // of the drawn circle, crop pixels
    };
    // The inner-ellipse circle is 7.5, three quarters of the candidate's 10.
    const Case cases[] = {
        {"inner ellipses", sx_debug_inner_ellipses, SX_STATE_INNER_ELLIPSE, rgb(255, 128, 0), 7.5},
        {"ambiguous homographies", sx_debug_ambig_homogs, SX_STATE_AMBIG_HOMOG, rgb(0, 0, 255), 10},
        {"full homographies", sx_debug_full_homogs, SX_STATE_FULL_HOMOG, rgb(0, 255, 255), 10},
        {"decoded", sx_debug_demod_decode, SX_STATE_DECODED, rgb(0, 255, 0), 10},
        // The demonstration card tables are empty: every tag is off the table.
        {"demonstration cards", sx_debug_demo_cards, SX_STATE_DECODED, rgb(255, 0, 255), 10},
    };
    const sx_options options = sx_options_make_default();
    for (const Case& c : cases) {
        SessionPtr s = make_session(64, 48, options);
        Overlay overlay(s.get(), 1);
        // One state short of the routine's threshold, nothing may be drawn.
        set_candidates(s.get(), {make_candidate(30, 20, 10, "4abcdefgh", c.state - 1)});
        c.draw(s.get());
        EXPECT_TRUE(overlay.untouched()) << c.what;

        // At the state itself the routine draws.
        set_candidates(s.get(), {make_candidate(30, 20, 10, "4abcdefgh", c.state)});
        c.draw(s.get());
        int32_t off_circle = 0;
        for (int32_t y = 0; y < overlay.height; ++y) {
            for (int32_t x = 0; x < overlay.width; ++x) {
                if (overlay.at(x, y) == kSentinel) continue;
                EXPECT_EQ(overlay.at(x, y), c.colour) << c.what;
                // Points are rounded to pixels; demonstration-card dots are 3 x 3.
                const double d = std::hypot(x - 30.0, y - 20.0);
                // A pixel counts as off the circle only if it is more than 2.5 pixels from both
                // the full and the three-quarter ring around (30, 20).
                if (std::fabs(d - c.radius) > 2.5 && std::fabs(d - 0.75 * c.radius) > 2.5) ++off_circle;
            }
        }
        EXPECT_GT(overlay.blob(c.colour).count, 20) << c.what;
        // Only the full homographies add a segment through the centre.
        EXPECT_EQ(off_circle > 0, c.draw == sx_debug_full_homogs) << c.what;
    }
}

TEST(DebugOverlays, PlacementFollowsTheOverlayFrame) {
    const sx_options options = sx_options_make_default();
    // A 32 x 32 crop at (16, 8) of a 64 x 48 frame; a circle around crop point (16, 16).
    const double H[9] = {6, 0, 16, 0, 6, 16, 0, 0, 1};
    struct Case {
        const char* what;
        int32_t frame, scale, downsample;
        double x, y;  // the circle's centre in the overlay
    };
    const Case cases[] = {
        {"output buffer", 0, 0, 0, 32.25, 24.25},  // (x + 16 + 0.25, y + 8 + 0.25)
        {"halved output buffer", 0, 0, 1, 16, 12},  // ((x + 16 + 0.5) / 2 - 0.25, ...)
        {"scale 0", 1, 0, 0, 16, 16},
        {"scale 1", 1, 1, 0, 8, 8},
    };
    for (const Case& c : cases) {
        // A 32 x 32 region of a 64 x 48 frame; the downsample changes per case.
        SessionPtr s = make_session(64, 48, options, sx_roi{0, 0, 32, 32}, std::nullopt, c.downsample);
        Overlay overlay(s.get(), c.frame, c.scale);
        sx_debug_quorb(s.get(), H);
        const auto blob = overlay.blob(rgb(255, 128, 0));
        // More than 8 pixels, so the centroid is well defined.
        EXPECT_GT(blob.count, 8) << c.what;
        // Adding 0.5 and truncating rounds each point to its nearest pixel.
        EXPECT_NEAR(blob.x, c.x, 0.6) << c.what;
        EXPECT_NEAR(blob.y, c.y, 0.6) << c.what;
    }
}

TEST(DebugOverlays, PoseDrawsThePrismInTheTrackingColourAndTheAxes) {
    const sx_options options = sx_options_make_default();
    SessionPtr s = make_session(160, 128, options);
    Overlay overlay(s.get(), 1);
    std::vector<sx_candidate> tags = {make_candidate(50, 60, 20, "4abcdefgh", SX_STATE_POSE),
                                      make_candidate(110, 60, 20, "5abcdefgh", SX_STATE_POSE)};
    // Marking this candidate by its code selects the blue prism.
    tags[1].tracking_mark = SX_MARK_CODE;
    set_candidates(s.get(), tags);
    sx_debug_pose(s.get());
    // The first tag is new (green), the second kept by its code (blue); each
    // also has its red x axis.
    EXPECT_GT(overlay.blob(rgb(0, 255, 0)).count, 40);
    EXPECT_GT(overlay.blob(rgb(255, 0, 0)).count, 20);
    const auto blue = overlay.blob(rgb(0, 0, 255));
    EXPECT_GT(blue.count, 40);
    // A blue centroid right of x = 80 puts it on the second tag at 110, not the first at 50.
    EXPECT_GT(blue.x, 80);
}

TEST(DrawingUtilities, DisplaySizes) {
    struct Case {
        sx_roi rect;
        int32_t downsample;
        std::array<int32_t, 6> sizes;
    };
    // In these cases the fourth and sixth values are the width rounded up to even (641 → 642) and
    // the fifth is half the height rounded up (481 → 241); downsample 1 halves the base sizes to
    // 320 x 240, and the (10, 20) offset changes nothing.
    const Case cases[] = {
        {{0, 0, 641, 481}, 0, {641, 481, 641, 642, 241, 642}},
        {{0, 0, 641, 481}, 1, {320, 240, 320, 320, 120, 320}},
        {{10, 20, 640, 480}, 0, {640, 480, 640, 640, 240, 640}},
    };
    for (const Case& c : cases) {
        std::array<int32_t, 6> sizes{};
        sx_compute_display_sizes(c.rect, c.downsample, &sizes[0], &sizes[1], &sizes[2], &sizes[3], &sizes[4],
                                 &sizes[5]);
        EXPECT_EQ(sizes, c.sizes) << c.rect.width << "x" << c.rect.height << " downsample " << c.downsample;
    }
}

TEST(DrawingUtilities, ColorEllipseBlendsByTheColoursAlpha) {
    constexpr int32_t W = 40, H = 30;
    // Tag circle of radius 1 onto a circle of 0.25 around the normalized centre.
    const double homography[9] = {0.25 * H / W, 0, 0.5, 0, 0.25, 0.5, 0, 0, 1};
    const uint32_t background = rgb(10, 20, 30);
    struct Case {
        uint32_t colour;
        uint32_t inside;
    };
    // Alpha here weighs the background: 0x80 white over rgb(10, 20, 30) gives 132, 137, 142, close
    // to halfway in each channel.
    const Case cases[] = {
        {0x00FF8040u, 0xFFFF8040u},  // alpha 0: the colour itself
        {0xFFFF8040u, background},   // alpha 255: unchanged
        {0x80FFFFFFu, rgb(132, 137, 142)},
    };
    for (const Case& c : cases) {
        std::vector<uint32_t> pixels(W * H, background);
        ASSERT_EQ(sx_color_ellipse(homography, pixels.data(), W, H, c.colour, 1.0), 0);
        EXPECT_EQ(pixels[15 * W + 20], c.inside) << std::hex << c.colour;
        // The circle: centre (19.5, 14.5), radius 7.5 pixels.
        EXPECT_EQ(pixels[15 * W + 26], c.inside) << std::hex << c.colour;
        // Column 26 lies 6.5 pixels from the centre, inside the 7.5 radius; column 28 lies 8.5
        // away, outside.
        EXPECT_EQ(pixels[15 * W + 28], background) << std::hex << c.colour;
        EXPECT_EQ(pixels[0], background);
    }
    std::vector<uint32_t> pixels(W * H, background);
    const double singular[9] = {};
    // An all-zero homography gives 6 and a zero width gives 11.
    EXPECT_EQ(sx_color_ellipse(singular, pixels.data(), W, H, 0, 1.0), 6);
    EXPECT_EQ(sx_color_ellipse(homography, pixels.data(), 0, H, 0, 1.0), 11);
}

TEST(DrawingUtilities, Nv21ToAbgr) {
    // 4 x 2 luminance, one chroma row of two (V, U) pairs.
    const std::vector<uint8_t> frame = {16, 0, 235, 255, 16, 0, 235, 255, 128, 128, 255, 128};
    std::vector<uint32_t> out(8, kSentinel);
    // Returns 0; pixels come out opaque with red in the low byte.
    ASSERT_EQ(sx_nv21_to_abgr(frame.data(), 4, 2, out.data()), 0);
    EXPECT_EQ(out[0], 0xFF000000u);  // opaque black
    EXPECT_EQ(out[1], 0xFF000000u);  // below 16 counts as 16
    EXPECT_EQ(out[4], 0xFF000000u);  // the second row shares the chroma row
    // Y 235 with V 255: red saturates, green drops, blue stays at the luminance.
    EXPECT_EQ(out[2] & 0xFFu, 255u);
    EXPECT_EQ((out[2] >> 8) & 0xFFu, 151u);
    EXPECT_EQ((out[2] >> 16) & 0xFFu, 254u);
    // An odd width of 3 is refused with 11.
    EXPECT_EQ(sx_nv21_to_abgr(frame.data(), 3, 2, out.data()), 11);
}

TEST(DrawingUtilities, HomographiesFromPointsPosesAndAverages) {
    auto apply = [](const double* H, double x, double y) {
        const double w = H[6] * x + H[7] * y + H[8];
        return std::array{(H[0] * x + H[1] * y + H[2]) / w, (H[3] * x + H[4] * y + H[5]) / w};
    };
    double H[9];
    // The corners (10, 40), (30, 40), (30, 20), (10, 20): tag (−1, 1) lands on x 10, (1, −1) on y
    // 20, and the centre on x 20.
    ASSERT_EQ(sx_make_homog_from_points(H, 10, 40, 30, 40, 30, 20, 10, 20), 0);
    EXPECT_NEAR(apply(H, -1, 1)[0], 10, 1e-9);
    EXPECT_NEAR(apply(H, 1, -1)[1], 20, 1e-9);
    EXPECT_NEAR(apply(H, 0, 0)[0], 20, 1e-9);

    // Tag at depth 10 facing the camera: at height d the plane is nearer.
    const double K[9] = {100, 0, 50, 0, 100, 40, 0, 0, 1};
    const double R[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    const double t[3] = {0, 0, 10};
    // With no shift, tag x 1 at depth 10 projects to 50 + 100 · 1 / 10 = 60.
    ASSERT_EQ(sx_shift_homog(K, R, t, H, 0.0), 0);
    EXPECT_NEAR(apply(H, 1, 0)[0], 60, 1e-9);
    ASSERT_EQ(sx_shift_homog(K, R, t, H, -5.0), 0);
    // With −5 the plane sits at depth 5 here, giving 50 + 100 · 1 / 5 = 70.
    EXPECT_NEAR(apply(H, 1, 0)[0], 70, 1e-9);

    const double two[18] = {1, 0, 4, 0, 1, 0, 0, 0, 1, 1, 0, 0, 0, 1, 6, 0, 0, 1};
    // The translations (4, 0) and (0, 6) average to (2, 3).
    ASSERT_EQ(sx_average_homogs(two, 2, H), 0);
    EXPECT_NEAR(apply(H, 0, 0)[0], 2, 1e-9);
    EXPECT_NEAR(apply(H, 0, 0)[1], 3, 1e-9);
    double untouched[9] = {7, 7, 7, 7, 7, 7, 7, 7, 7};
    // A count of 0 gives 11 and leaves the output as it was.
    EXPECT_EQ(sx_average_homogs(two, 0, untouched), 11);
    EXPECT_EQ(untouched[0], 7);
}

TEST(DrawingUtilities, UnwarpImageSamplesThroughTheHomography) {
    sx_image_u8* image = sx_image_create_u8(4, 3);
    for (int32_t i = 0; i < 12; ++i) image->data[i] = static_cast<uint8_t>(20 * i);
    // Tag x, y in [-1, 1] onto the pixel centres of the image.
    const double H[9] = {1.5, 0, 1.5, 0, 1, 1, 0, 0, 1};
    std::vector<uint32_t> out(12, kSentinel);
    // A 4 x 3 output over the tag rectangle from (−1, −1) to (1, 1), one sample per source pixel,
    // each within 1 of the source grey.
    ASSERT_EQ(sx_unwarp_image(image, H, 4, 3, out.data(), -1, -1, 1, 1), 0);
    for (int32_t i = 0; i < 12; ++i) {
        const uint32_t g = out[static_cast<size_t>(i)] & 0xFFu;
        EXPECT_NEAR(g, 20 * i, 1) << i;
        // Each output pixel is an opaque grey with the sample in all three channels.
        EXPECT_EQ(out[static_cast<size_t>(i)], 0xFF000000u | g * 0x010101u);
    }
    // An output width of 1 is refused with 11.
    EXPECT_EQ(sx_unwarp_image(image, H, 1, 3, out.data(), -1, -1, 1, 1), 11);
    // The created image is owned by the test and must be released.
    sx_image_release_u8(&image);
}
