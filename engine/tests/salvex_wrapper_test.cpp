/*
 * Tests SalvexWrapper as a C++ layer over the engine's C session. Creating a session turns
 * SalvexOptions into engine options on top of the defaults, and a session is freed when it is
 * replaced, moved out or destroyed. preprocess and preprocessimage check plane and bitmap sizes
 * before filling pyramid level 0. The getters report tags that detectAndTrack found or that
 * run_frame injected. Every call that needs a session returns SX_ERR_BAD_ARGUMENT or an empty
 * value when there is none, and homogFromPoints is static, so it needs no session.
 */
#include "ombrix/SalvexWrapper.h"

#include "ombrix/sx_engine.h"
#include "ombrix/sx_testing.h"

#include "engine_fixtures.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <utility>
#include <vector>

using ombrix::SalvexBitmap;
using ombrix::SalvexOptions;
using ombrix::SalvexWrapper;

namespace {

// Prints every option through sx_options_sprint into a 2048-byte buffer, so two option sets can be
// compared as text and any printed field that differs shows up.
std::string printed(const sx_options& o) {
    char text[2048];
    sx_options_sprint(&o, text, sizeof text);
    return text;
}

// Copies the SX_N_SCALES per-scale flags into a vector so they can be compared with a whole
// expected list at once.
std::vector<int32_t> scales_of(const sx_options& o) { return {o.scales, o.scales + SX_N_SCALES}; }

// Sets only scalesToProcess and leaves every other field at its default, so each case changes
// exactly one thing.
SalvexOptions with_scales(std::vector<int32_t> scales) {
    SalvexOptions options;
    options.scalesToProcess = std::move(scales);
    return options;
}

}  // namespace

TEST(SalvexWrapper, Version) { EXPECT_EQ(SalvexWrapper::getVersion(), "1.1.3"); }

// Each case gives the scale flags expected after the list is applied to the defaults: {1, 0}
// replaces the first two of {0, 1, 1, 1, 1} to give {1, 0, 1, 1, 1}, and a six-entry list
// contributes only its first five.
TEST(SalvexWrapper, OptionsMapOntoTheEngineDefaults) {
    const sx_options defaults = sx_options_make_default();
    struct Case {
        const char* what;
        SalvexOptions options;
        std::vector<int32_t> scales;
    };
    const Case cases[] = {
        {"nothing set", SalvexOptions{}, {0, 1, 1, 1, 1}},
        {"five scales", with_scales({1, 1, 1, 1, 1}), {1, 1, 1, 1, 1}},
        {"short list keeps the rest", with_scales({1, 0}), {1, 0, 1, 1, 1}},
        {"long list uses five", with_scales({0, 0, 0, 1, 0, 1}), {0, 0, 0, 1, 0}},
        {"empty list", with_scales({}), {0, 1, 1, 1, 1}},
    };
    for (const Case& c : cases) {
        SalvexWrapper w;
        ASSERT_EQ(w.createSessionWithImageWidth(64, 48, c.options), SX_OK) << c.what;
        // Reads the options stored inside the session rather than the wrapper's copy, so the check
        // covers what the engine will actually use.
        const sx_options& o = *w.session()->options;
        EXPECT_EQ(scales_of(o), c.scales) << c.what;
        EXPECT_EQ(printed(o), printed(defaults)) << c.what;  // every keyed option untouched
    }

    // With explicit fields and a 640 x 480 frame, the session must also cover the whole frame with
    // no downsampling.
    SalvexWrapper w;
    SalvexOptions set;
    set.multiQuorbs = 1;
    set.minDeltaInterClass = 0.125f;
    set.maxDeltaIntraClass = 0.5f;
    ASSERT_EQ(w.createSessionWithImageWidth(640, 480, set), SX_OK);
    const sx_session* s = w.session();
    EXPECT_EQ(s->options->multi_quorbs, 1);
    EXPECT_EQ(s->options->demodulation.min_delta_inter_class, 0.125f);
    EXPECT_EQ(s->options->demodulation.max_delta_intra_class, 0.5f);
    // Packing the four ROI fields into arrays makes one comparison report all of them together.
    EXPECT_EQ((std::array{s->output_roi.x, s->output_roi.y, s->output_roi.width, s->output_roi.height}),
              (std::array{0, 0, 640, 480}));
    EXPECT_EQ(s->search_roi.width, 640);
    EXPECT_EQ(s->downsample, 0);
}

TEST(SalvexWrapper, SessionsAreReleasedOnReplaceAndDestruction) {
    // Baseline count of live engine allocations before any wrapper exists.
    const int32_t live = sx_testing_live_allocations();
    {
        SalvexWrapper w;
        ASSERT_EQ(w.createSessionWithImageWidth(320, 240, {}), SX_OK);
        const int32_t one_session = sx_testing_live_allocations();
        // Creating a second session must free the first, so the live count stays at the
        // one-session level.
        ASSERT_EQ(w.createSessionWithImageWidth(320, 240, {}), SX_OK);
        EXPECT_EQ(sx_testing_live_allocations(), one_session);
        SalvexWrapper moved(std::move(w));
        EXPECT_EQ(w.session(), nullptr);
        EXPECT_NE(moved.session(), nullptr);
        // Zero width is rejected, and the moved-from wrapper still has no session afterwards.
        EXPECT_EQ(w.createSessionWithImageWidth(0, 240, {}), SX_ERR_BAD_ARGUMENT);
        EXPECT_EQ(w.session(), nullptr);
    }
    // Both wrappers have been destroyed by now, so a return to the baseline shows the moved-to
    // session was freed too.
    EXPECT_EQ(sx_testing_live_allocations(), live);

    SalvexWrapper w;
    // Releasing when no session exists is not an error.
    EXPECT_EQ(w.releaseSession(), SX_OK);
    EXPECT_EQ(w.preprocess(std::vector<uint8_t>(16, 0), 0), SX_ERR_BAD_ARGUMENT);
    EXPECT_EQ(w.detectAndTrack(), SX_ERR_BAD_ARGUMENT);
    EXPECT_EQ(w.getNumberOfQuorbs(), 0);
    EXPECT_EQ(w.getQuorbId(0), -1);
}

// The plane must hold stride times height bytes, where the stride is raw_step, or the width when
// raw_step is 0: with step 40, 639 bytes fail even though the last row's 32 pixels would fit.
TEST(SalvexWrapper, PreprocessChecksThePlaneSize) {
    SalvexWrapper w;
    ASSERT_EQ(w.createSessionWithImageWidth(32, 16, {}), SX_OK);
    struct Case {
        size_t bytes;
        int32_t raw_step;
        int32_t status;
    };
    const Case cases[] = {
        {32 * 16, 0, SX_OK},
        {32 * 16 - 1, 0, SX_ERR_BAD_ARGUMENT},
        {40 * 16, 40, SX_OK},
        {40 * 16 - 1, 40, SX_ERR_BAD_ARGUMENT},
        {32 * 16, 31, SX_ERR_BAD_ARGUMENT},
        {32 * 16, -1, SX_ERR_BAD_ARGUMENT},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> plane(c.bytes);
        // The i % 251 pattern makes the byte at offset stride equal stride % 251, so level 0 row 1
        // shows whether 32 or 40 was used as the stride.
        for (size_t i = 0; i < plane.size(); ++i) plane[i] = static_cast<uint8_t>(i % 251);
        EXPECT_EQ(w.preprocess(plane, c.raw_step), c.status) << c.bytes << " / " << c.raw_step;
        if (c.status == SX_OK) {
            // The stride is honoured: level 0 row 1 starts at byte stride.
            const int32_t stride = c.raw_step > 0 ? c.raw_step : 32;
            // step is level 0's own row stride, so this reads the first pixel of its second row.
            EXPECT_EQ(w.session()->buffers->pyramid[0]->data[w.session()->buffers->pyramid[0]->step], stride % 251);
        }
    }
}

// Grey is the single channel, or the expected result for RGB(A), and alpha is ignored; 16-bit
// components, zero bits per component and five channels are all rejected.
TEST(SalvexWrapper, BitmapsConvertToGreyByChannelCount) {
    SalvexWrapper w;
    ASSERT_EQ(w.createSessionWithImageWidth(16, 16, {}), SX_OK);
    struct Case {
        const char* what;
        int32_t bits_per_pixel, bits_per_component, padding;
        std::vector<uint8_t> pixel;
        int32_t status;
        uint8_t grey;
    };
    const Case cases[] = {
        {"grey", 8, 8, 0, {77}, SX_OK, 77},
        {"grey and alpha", 16, 8, 3, {77, 255}, SX_OK, 77},
        {"rgb", 24, 8, 0, {10, 20, 30}, SX_OK, 20},
        {"rgba", 32, 8, 0, {10, 20, 30, 255}, SX_OK, 20},
        {"rgba, padded rows", 32, 8, 16, {10, 20, 30, 0}, SX_OK, 20},
        {"16-bit components", 64, 16, 0, {10, 0, 20, 0, 30, 0, 0, 0}, SX_ERR_BAD_ARGUMENT, 0},
        {"no components", 32, 0, 0, {10, 20, 30, 40}, SX_ERR_BAD_ARGUMENT, 0},
        {"five channels", 40, 8, 0, {10, 20, 30, 40, 50}, SX_ERR_BAD_ARGUMENT, 0},
    };
    for (const Case& c : cases) {
        const int32_t bytes_per_pixel = static_cast<int32_t>(c.pixel.size());
        // Padding is added after each row's pixels: grey and alpha gives 16 * 2 + 3 = 35 bytes per
        // row.
        const int32_t bytes_per_row = 16 * bytes_per_pixel + c.padding;
        // Padding keeps the 0xAB fill, so reading from a wrong offset would produce a grey value
        // other than the expected one.
        std::vector<uint8_t> pixels(static_cast<size_t>(bytes_per_row) * 16, 0xAB);
        for (int32_t i = 0; i < 16; ++i) {
            for (int32_t j = 0; j < 16; ++j)
                std::copy(c.pixel.begin(), c.pixel.end(), &pixels[i * bytes_per_row + j * bytes_per_pixel]);
        }
        // The fields are width, height, bytes per row, bits per pixel, bits per component and the
        // pixel span.
        const SalvexBitmap bitmap{16, 16, bytes_per_row, c.bits_per_pixel, c.bits_per_component, pixels};
        ASSERT_EQ(w.preprocessimage(bitmap, 0), c.status) << c.what;
        if (c.status != SX_OK) continue;
        const sx_image_u8* level0 = w.session()->buffers->pyramid[0];
        for (int32_t i = 0; i < 16; ++i) {
            for (int32_t j = 0; j < 16; ++j) ASSERT_EQ(level0->data[i * level0->step + j], c.grey) << c.what;
        }
        // The same bytes without the last row's last byte are too short.
        const SalvexBitmap short_bitmap{16,
                                        16,
                                        bytes_per_row,
                                        c.bits_per_pixel,
                                        c.bits_per_component,
                                        std::span(pixels).first(pixels.size() - c.padding - 1)};
        // The span stops one byte short of the last row's pixels (its padding is already dropped),
        // which must be rejected.
        EXPECT_EQ(w.preprocessimage(short_bitmap, 0), SX_ERR_BAD_ARGUMENT) << c.what;
    }
    std::vector<uint8_t> pixels(17 * 16 * 4);
    // A 17-pixel-wide bitmap does not match the 16 x 16 session; the next call gives a row of 63
    // bytes, shorter than 16 four-byte pixels.
    EXPECT_EQ(w.preprocessimage(SalvexBitmap{17, 16, 17 * 4, 32, 8, pixels}, 0), SX_ERR_BAD_ARGUMENT);
    EXPECT_EQ(w.preprocessimage(SalvexBitmap{16, 16, 16 * 4 - 1, 32, 8, pixels}, 0), SX_ERR_BAD_ARGUMENT);
}

// A uniform grey frame yields no tags, so every lookup by index or id returns the empty value.
TEST(SalvexWrapper, GettersOfReportedAndUnknownTags) {
    SalvexWrapper w;
    ASSERT_EQ(w.createSessionWithImageWidth(640, 480, {}), SX_OK);
    const std::vector<uint8_t> grey(640 * 480, 128);
    ASSERT_EQ(w.preprocess(grey, 0), SX_OK);
    ASSERT_EQ(w.detectAndTrack(), SX_OK);
    EXPECT_EQ(w.getNumberOfQuorbs(), 0);
    EXPECT_EQ(w.getQuorbId(0), -1);
    EXPECT_EQ(w.getQuorbVxCodeFor(1000), std::nullopt);
    EXPECT_EQ(w.getQuorbHomographyFor(1000), std::nullopt);

    // A tag centred in the frame maps tag point (0, 0) to (0.5, 0.5).
    run_frame(w.session(), {make_candidate(319.25, 239.25, 40, "4abcdefgh", SX_STATE_DECODED)});
    // run_frame injects one decoded candidate into the session, bypassing detection.
    ASSERT_EQ(w.getNumberOfQuorbs(), 1);
    const int32_t id = w.getQuorbId(0);
    EXPECT_EQ(w.getQuorbVxCodeFor(id), "4abcdefgh");
    const auto h = w.getQuorbHomographyFor(id);
    ASSERT_TRUE(h.has_value());
    // Mapping tag point (0, 0, 1) gives (H[2], H[5], H[8]), so these ratios are where the tag
    // origin lands.
    EXPECT_NEAR((*h)[2] / (*h)[8], 0.5, 1e-12);
    EXPECT_NEAR((*h)[5] / (*h)[8], 0.5, 1e-12);
    // id + 1 is not a reported tag, so there is no code for it.
    EXPECT_EQ(w.getQuorbVxCodeFor(id + 1), std::nullopt);
}

TEST(SalvexWrapper, HomographyFromPoints) {
    // The unit square maps onto a 20-wide square at (10, 20): x' = 20x + 10 and y' = 20y + 20.
    const std::array<double, 4> x{0, 1, 1, 0}, y{0, 0, 1, 1}, xp{10, 30, 30, 10}, yp{20, 20, 40, 40};
    std::array<double, 9> h{};
    ASSERT_EQ(SalvexWrapper::homogFromPoints(x, y, 4, xp, yp, h), SX_OK);
    // That affine map, normalised so that [8] is 1.
    const std::array<double, 9> expected{20, 0, 10, 0, 20, 20, 0, 0, 1};
    for (int i = 0; i < 9; ++i) EXPECT_NEAR(h[i], expected[i], 1e-9) << i;
    std::array<double, 9> untouched{};
    // A count of 5 exceeds the four-point arrays and -1 is negative; both fail without writing h.
    EXPECT_EQ(SalvexWrapper::homogFromPoints(x, y, 5, xp, yp, untouched), SX_ERR_BAD_ARGUMENT);
    EXPECT_EQ(SalvexWrapper::homogFromPoints(x, y, -1, xp, yp, untouched), SX_ERR_BAD_ARGUMENT);
    EXPECT_EQ(untouched, (std::array<double, 9>{}));
}
