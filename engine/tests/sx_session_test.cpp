/*
 * Covers the session life cycle: the version string, where the crop goes, which frame sizes and
 * regions creation rejects, cleanup after every failed allocation, preprocessing of a
 * luminance-plus-interleaved-chroma frame into the output buffers and pyramid, and the getters.
 * make_frame builds a frame in which each byte follows a formula, so copied and halved values can
 * be checked with arithmetic. The getter tests feed candidates through run_frame and check ids,
 * normalised centres, homographies, pose and the rectified picture. They also check that unknown
 * ids and bad indices leave the outputs untouched.
 */
#include "ombrix/sx_engine.h"
#include "ombrix/sx_testing.h"

#include "engine_fixtures.h"

#include <gtest/gtest.h>

#include <array>
#include <numeric>
#include <string>
#include <vector>

TEST(Session, Version) { EXPECT_STREQ(sx_get_version(), "1.1.3"); }

// The crop is the search size, or the frame size without a search region, rounded down to a
// multiple of 16 and centred. For 100 x 70 that is 96 x 64, placed at ((640 - 96) / 2, (480 - 64)
// / 2) = (272, 208). A height of 1080 rounds to 1072, giving y = 4, and an odd margin rounds down:
// (31 - 16) / 2 = 7.
TEST(Session, CropIsTheSearchSizeRoundedDownToSixteenCentredInTheFrame) {
    struct Case {
        int32_t width, height;
        std::optional<sx_roi> search;
        sx_roi crop;
    };
    const Case cases[] = {
        {640, 480, sx_roi{0, 0, 100, 70}, {272, 208, 96, 64}},
        {640, 480, sx_roi{500, 400, 100, 70}, {272, 208, 96, 64}},  // position of the search ROI is not used
        {640, 480, std::nullopt, {0, 0, 640, 480}},
        {1920, 1080, std::nullopt, {0, 4, 1920, 1072}},
        {17, 33, std::nullopt, {0, 0, 16, 32}},
        {31, 16, sx_roi{0, 0, 31, 16}, {7, 0, 16, 16}},
    };
    const sx_options o = sx_options_make_default();
    for (const Case& c : cases) {
        SessionPtr s = make_session(c.width, c.height, o, c.search);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ((std::array{s->crop.x, s->crop.y, s->crop.width, s->crop.height}),
                  (std::array{c.crop.x, c.crop.y, c.crop.width, c.crop.height}))
            << c.width << "x" << c.height;
        // Level 0 holds the crop; coarser levels exist up to the last enabled scale.
        EXPECT_EQ(s->buffers->pyramid[0]->width, c.crop.width);
        // With the default scales {0, 1, 1, 1, 1}, 4 is the last scale. Level 4 is the crop height
        // shifted right by 4, so 64 becomes 4.
        EXPECT_EQ(s->buffers->last_scale, 4);
        EXPECT_EQ(s->buffers->pyramid[4]->height, c.crop.height >> 4);
        EXPECT_EQ(s->buffers->amplitude[0], nullptr);  // scale 0 is off by default
        // Fresh sessions number tags from 1000 and ellipses from 10000, with debugging off.
        EXPECT_EQ(s->next_tag_id, 1000);
        EXPECT_EQ(s->next_ellipse_id, 10000);
        EXPECT_EQ(s->debug->enabled, 0);
    }
}

// Each case checks the status and that the session pointer is null exactly when creation fails. A
// downsample of 2 is rejected, while 0 and 1 are used elsewhere in this file. A search region 15
// wide rounds to a zero-width crop and is rejected, and so is a 15 x 15 frame, which cannot hold a
// 16 x 16 crop.
TEST(Session, CreationRejectsFramesAndRegionsItCannotServe) {
    const sx_options o = sx_options_make_default();
    struct Case {
        const char* what;
        int32_t width, height;
        std::optional<sx_roi> output, search;
        int32_t downsample;
        int32_t status;
    };
    const Case cases[] = {
        {"defaults", 640, 480, {}, {}, 0, SX_OK},
        {"downsample 2", 640, 480, {}, {}, 2, SX_ERR_BAD_ARGUMENT},
        {"zero width", 0, 480, {}, {}, 0, SX_ERR_BAD_ARGUMENT},
        {"negative height", 640, -1, {}, {}, 0, SX_ERR_BAD_ARGUMENT},
        {"negative output size", 640, 480, sx_roi{0, 0, -4, 10}, {}, 0, SX_ERR_BAD_ARGUMENT},
        {"output outside", 640, 480, sx_roi{600, 0, 100, 100}, {}, 0, SX_ERR_BAD_ARGUMENT},
        {"output at negative x", 640, 480, sx_roi{-1, 0, 100, 100}, {}, 0, SX_ERR_BAD_ARGUMENT},
        {"search outside", 640, 480, {}, sx_roi{0, 0, 641, 480}, 0, SX_ERR_BAD_ARGUMENT},
        {"search negative", 640, 480, {}, sx_roi{0, 0, 100, -70}, 0, SX_ERR_BAD_ARGUMENT},
        {"crop of zero width", 640, 480, {}, sx_roi{0, 0, 15, 100}, 0, SX_ERR_BAD_ARGUMENT},
        {"frame smaller than a crop", 15, 15, {}, {}, 0, SX_ERR_BAD_ARGUMENT},
    };
    for (const Case& c : cases) {
        // Starts non-null, so the test shows that a failing creation writes null instead of
        // leaving the old value.
        sx_session* s = reinterpret_cast<sx_session*>(&s);  // must be overwritten
        const int32_t status = sx_session_create(&s, c.width, c.height, c.output ? &*c.output : nullptr,
                                                 c.downsample, c.search ? &*c.search : nullptr, &o);
        EXPECT_EQ(status, c.status) << c.what;
        EXPECT_EQ(s == nullptr, status != SX_OK) << c.what;
        // Release is called on every outcome, including a null session.
        sx_session_release(&s);
    }
    // A null session address and null options are both rejected.
    EXPECT_EQ(sx_session_create(nullptr, 640, 480, nullptr, 0, nullptr, &o), SX_ERR_BAD_ARGUMENT);
    sx_session* s = nullptr;
    EXPECT_EQ(sx_session_create(&s, 640, 480, nullptr, 0, nullptr, nullptr), SX_ERR_BAD_ARGUMENT);
}

// The inner-ellipse search scale must lie between 0 and the last enabled scale. Variant 2 accepts
// a disabled scale below the last one, and level 0 even with no scale enabled. Variants 0 and 1
// are rejected on a disabled scale and accepted on an enabled one.
TEST(Session, CreationRejectsAnInnerEllipseSearchItCannotServe) {
    struct Case {
        const char* what;
        std::array<int32_t, SX_N_SCALES> scales;
        int32_t variant, search_scale;
        int32_t status;
    };
    const Case cases[] = {
        {"defaults: variant 2 on level 0", {0, 1, 1, 1, 1}, 2, 0, SX_OK},
        {"no scale enabled keeps level 0", {0, 0, 0, 0, 0}, 2, 0, SX_OK},
        {"scale 5", {0, 1, 1, 1, 1}, 2, 5, SX_ERR_BAD_ARGUMENT},
        {"scale -1", {0, 1, 1, 1, 1}, 2, -1, SX_ERR_BAD_ARGUMENT},
        {"above the last enabled scale", {0, 1, 1, 0, 0}, 2, 3, SX_ERR_BAD_ARGUMENT},
        {"variant 2 on a disabled scale below the last", {0, 1, 0, 1, 1}, 2, 2, SX_OK},
        {"variant 0 on disabled scale 0", {0, 1, 1, 1, 1}, 0, 0, SX_ERR_BAD_ARGUMENT},
        {"variant 1 on disabled scale 0", {0, 1, 1, 1, 1}, 1, 0, SX_ERR_BAD_ARGUMENT},
        {"variant 1 on enabled scale 1", {0, 1, 1, 1, 1}, 1, 1, SX_OK},
    };
    for (const Case& c : cases) {
        sx_options o = sx_options_make_default();
        std::copy(c.scales.begin(), c.scales.end(), o.scales);
        o.inner_ellipse_variant = c.variant;
        o.inner_ellipse_search_scale = c.search_scale;
        sx_session* s = nullptr;
        EXPECT_EQ(sx_session_create(&s, 640, 480, nullptr, 0, nullptr, &o), c.status) << c.what;
        EXPECT_EQ(s == nullptr, c.status != SX_OK) << c.what;
        sx_session_release(&s);
    }
}

// Fails allocation 1, 2, 3 and so on until creation succeeds. Each failure must return
// SX_ERR_ALLOCATION, leave the pointer null and leave the live count where it started. The first n
// past the last allocation that creation makes ends the loop.
TEST(Session, EveryFailedAllocationReleasesEverythingBuiltSoFar) {
    sx_options o = sx_options_make_default();
    o.scales[0] = 1;  // all five scales: the most buffers
    const int32_t live = sx_testing_live_allocations();
    int32_t failures = 0;
    for (int32_t n = 1;; ++n) {
        sx_testing_fail_allocation(n);
        sx_session* s = nullptr;
        const int32_t status = sx_session_create(&s, 320, 240, nullptr, 0, nullptr, &o);
        // Reset immediately, so that the release and the checks below are not hit by the injected
        // failure.
        sx_testing_fail_allocation(0);
        if (status == SX_OK) {
            sx_session_release(&s);
            EXPECT_EQ(s, nullptr);
            break;
        }
        ++failures;
        ASSERT_EQ(status, SX_ERR_ALLOCATION) << n;
        EXPECT_EQ(s, nullptr) << n;
        ASSERT_EQ(sx_testing_live_allocations(), live) << "leak when allocation " << n << " fails";
    }
    // Session, options, two tables, buffer table, debug configuration, five
    // levels and, per scale, two images and two seed lists.
    EXPECT_EQ(failures, 6 + 5 * 2 + 5 * 6);
    // After the final successful creation is released, nothing the loop allocated is still live.
    EXPECT_EQ(sx_testing_live_allocations(), live);
    sx_session* none = nullptr;
    sx_session_release(&none);
    sx_session_release(nullptr);
}

namespace {

// A frame of width x height luminance bytes followed by the interleaved chroma
// plane (one pair per 2 x 2 block, same stride). Luminance (x, y) = x + 2 y,
// chroma byte c of row r = 8 r + c.
std::vector<uint8_t> make_frame(int32_t width, int32_t height) {
    // (height + 1) / 2 chroma rows: 18 rows give 9, and an odd 7 would give 4.
    const int32_t chroma_rows = (height + 1) / 2;
    std::vector<uint8_t> frame(static_cast<size_t>(width) * (height + chroma_rows));
    for (int32_t y = 0; y < height; ++y) {
        // In the 32 x 18 frame the largest value is 31 + 34 = 65, so the byte cast never wraps.
        for (int32_t x = 0; x < width; ++x) frame[y * width + x] = static_cast<uint8_t>(x + 2 * y);
    }
    for (int32_t r = 0; r < chroma_rows; ++r) {
        // Chroma values reach 8 * 8 + 31 = 95 at most here.
        for (int32_t c = 0; c < width; ++c) frame[(height + r) * width + c] = static_cast<uint8_t>(8 * r + c);
    }
    return frame;
}

}  // namespace

TEST(Preprocess, CopiesTheOutputRoiAndTheCrop) {
    const sx_options o = sx_options_make_default();
    const int32_t W = 32, H = 18;
    const std::vector<uint8_t> frame = make_frame(W, H);
    {
        // A 16 x 16 search region centres the crop at ((32 - 16) / 2, (18 - 16) / 2) = (8, 1). The
        // output region is 5 x 3 at (3, 1), with no downsampling.
        SessionPtr s = make_session(W, H, o, sx_roi{0, 0, 16, 16}, sx_roi{3, 1, 5, 3}, 0);
        std::vector<uint8_t> out(5 * 3), chroma(2 * 6, 0xEE);
        // Output row stride is 5, and the chroma stride is 6 bytes, three interleaved pairs per
        // row.
        EXPECT_EQ(sx_preprocess(s.get(), frame.data(), 1, W, out.data(), 5, chroma.data(), 6), SX_OK);
        for (int32_t i = 0; i < 3; ++i) {
            // Output pixel (j, i) is frame pixel (3 + j, 1 + i), whose value is (3 + j) + 2 (1 +
            // i).
            for (int32_t j = 0; j < 5; ++j) EXPECT_EQ(out[i * 5 + j], (3 + j) + 2 * (1 + i));
        }
        // Two chroma rows of three pairs from pair 1 of row 0.
        for (int32_t i = 0; i < 2; ++i) {
            // Frame x = 3 lies in chroma pair 1 (bytes 2 and 3), and frame rows 1 to 3 lie in
            // chroma rows 0 and 1. So byte k of output chroma row i is 8 i + 2 + k.
            for (int32_t k = 0; k < 6; ++k) EXPECT_EQ(chroma[i * 6 + k], 8 * i + 2 + k) << i << "," << k;
        }
        EXPECT_EQ(s->frame_counter, 1);
        // The crop (16 x 16 at (8, 1)) lands in pyramid level 0.
        const sx_image_u8* level0 = s->buffers->pyramid[0];
        for (int32_t y = 0; y < 16; ++y) {
            for (int32_t x = 0; x < 16; ++x) ASSERT_EQ(level0->data[y * level0->step + x], (8 + x) + 2 * (1 + y));
        }
    }
    {
        // Halved: 9 chroma rows of 16 pairs give 5 x 8 halved pairs; the last
        // output row averages chroma row 8 with itself instead of reading past
        // the plane.
        SessionPtr s = make_session(W, H, o, std::nullopt, std::nullopt, 1);
        // The whole 32 x 18 frame halves to 16 x 9 luminance. The chroma output holds 5 rows of 8
        // halved pairs with a stride of 16 bytes.
        std::vector<uint8_t> out(16 * 9), chroma(16 * 5);
        sx_preprocess(s.get(), frame.data(), 0, W, out.data(), 16, chroma.data(), 16);
        for (int32_t i = 0; i < 9; ++i) {
            // Each output pixel is a 2 x 2 block mean. The block sum 8 j + 16 i + 6, divided by 4
            // and truncated, gives 2 j + 4 i + 1.
            for (int32_t j = 0; j < 16; ++j) EXPECT_EQ(out[i * 16 + j], 2 * j + 4 * i + 1);
        }
        for (int32_t i = 0; i < 5; ++i) {
            // Halved row i takes chroma rows 2 i and 2 i + 1, with the second clamped to 8 for the
            // last row.
            const int32_t ra = 2 * i, rb = std::min(ra + 1, 8);
            for (int32_t j = 0; j < 8; ++j) {
                for (int32_t b = 0; b < 2; ++b) {
                    // Byte b of halved pair j averages byte b of pairs 2 j and 2 j + 1 in rows ra
                    // and rb: (8 ra + 8 rb) / 2 + (4 j + 4 j + 2) / 2 + b = 4 (ra + rb) + 4 j + 1
                    // + b.
                    EXPECT_EQ(chroma[i * 16 + 2 * j + b], 4 * (ra + rb) + (2 * j + 2 * j + 1) + b);
                }
            }
        }
    }
    {
        // Odd ROI inside the frame, 7 x 7 at (1, 1): 3 x 3 halved pixels and
        // 2 x 2 halved pairs, each the mean of a 2 x 2 block of chroma pairs.
        SessionPtr s = make_session(W, H, o, sx_roi{0, 0, 16, 16}, sx_roi{1, 1, 7, 7}, 1);
        // A 7 x 7 region at (1, 1) halves to 3 x 3 pixels. The output stride is 3, and the chroma
        // stride is 4 bytes for two pairs.
        std::vector<uint8_t> out(3 * 3, 0xEE), chroma(4 * 2, 0xEE);
        sx_preprocess(s.get(), frame.data(), 0, W, out.data(), 3, chroma.data(), 4);
        // Halved pixel (0, 0) averages frame pixels x 1..2, y 1..2, with values 3, 4, 5 and 6.
        // Their sum of 18, shifted right by 2, is 4.
        EXPECT_EQ(out[0], ((1 + 2) + (2 + 2) + (1 + 4) + (2 + 4)) >> 2);
        // Halved pixel (2, 2) averages frame pixels x 5..6, y 5..6.
        EXPECT_EQ(out[8], ((5 + 10) + (6 + 10) + (5 + 12) + (6 + 12)) >> 2);
        // ceil((7 / 2) / 2) = 2 rows and pairs, from chroma rows 0..3, pairs 0..3.
        EXPECT_EQ(chroma[0], 4 * (0 + 1) + (0 + 1) + 0);
        EXPECT_EQ(chroma[1], 4 * (0 + 1) + (0 + 1) + 1);
        // Byte 4 + 2 is row 1, pair 1. It averages chroma rows 2 and 3 with pairs 2 and 3 (bytes 4
        // and 6), giving 4 (2 + 3) + 5.
        EXPECT_EQ(chroma[4 + 2], 4 * (2 + 3) + (2 + 3) + 0);
    }
}

// Index getters return -1 outside 0 to count - 1, both on an empty frame and past the single tag.
// Id getters return SX_ERR_NO_SUCH_ID for an id that no tag or ellipse of the current frame
// carries. The sentinel-filled outputs show that a failing call writes nothing.
TEST(Getters, OutOfRangeIndicesAndUnknownIdsLeaveOutputsUntouched) {
    SessionPtr s = make_session(640, 480, sx_options_make_default());
    const std::vector<uint8_t> grey(640 * 480, 128);
    sx_preprocess(s.get(), grey.data(), 0, 640, nullptr, 0, nullptr, 0);
    EXPECT_EQ(sx_detect_and_track(s.get()), SX_OK);
    EXPECT_EQ(sx_get_number_of_quorbs(s.get()), 0);
    EXPECT_EQ(sx_get_number_of_ellipses(s.get()), 0);
    for (const int32_t index : {-1, 0, 1}) {
        EXPECT_EQ(sx_get_quorb_id(s.get(), index), -1);
        EXPECT_EQ(sx_get_ellipse_id(s.get(), index), -1);
    }
    run_frame(s.get(), {make_candidate(320, 240, 40, "4abcdefgh", SX_STATE_DECODED)});
    ASSERT_EQ(sx_get_number_of_quorbs(s.get()), 1);
    EXPECT_EQ(sx_get_quorb_id(s.get(), 1), -1);
    EXPECT_EQ(sx_get_quorb_id(s.get(), -1), -1);

    // The first tag id is 1000, and no tag or ellipse of this frame carries id 26.
    const int32_t id = 26;
    char code[10];
    std::fill(std::begin(code), std::end(code), 'x');
    std::array<double, 9> m;
    m.fill(-7.0);
    std::array<double, 9> r = m;
    std::array<double, 3> t{-7, -7, -7};
    std::array<uint32_t, 4> pixels{};
    EXPECT_EQ(sx_get_quorb_vxcode(s.get(), id, code), SX_ERR_NO_SUCH_ID);
    EXPECT_EQ(sx_get_quorb_center(s.get(), id, m.data()), SX_ERR_NO_SUCH_ID);
    EXPECT_EQ(sx_get_quorb_homography(s.get(), id, 1, m.data()), SX_ERR_NO_SUCH_ID);
    EXPECT_EQ(sx_get_quorb_homography(s.get(), id, 0, m.data()), SX_ERR_NO_SUCH_ID);
    EXPECT_EQ(sx_get_quorb_pose(s.get(), id, m.data(), r.data(), t.data()), SX_ERR_NO_SUCH_ID);
    EXPECT_EQ(sx_compute_quorb_pose(s.get(), id, m.data(), r.data(), t.data(), 500, 320, 240), SX_ERR_NO_SUCH_ID);
    EXPECT_EQ(sx_get_ellipse_homography(s.get(), id, m.data()), SX_ERR_NO_SUCH_ID);
    EXPECT_EQ(sx_get_quorb_undistorted(s.get(), id, pixels.data(), 2, 2, -1, -1, 2, 2), SX_ERR_NO_SUCH_ID);
    EXPECT_EQ(std::string(code, 10), std::string(10, 'x'));
    EXPECT_TRUE(std::all_of(m.begin(), m.end(), [](double v) { return v == -7.0; }));
    EXPECT_TRUE(std::all_of(r.begin(), r.end(), [](double v) { return v == -7.0; }));
    EXPECT_TRUE(std::all_of(t.begin(), t.end(), [](double v) { return v == -7.0; }));
    EXPECT_EQ(pixels, (std::array<uint32_t, 4>{}));

    // The tag of the earlier frame is gone after a frame without it.
    run_frame(s.get(), {});
    // An id holds only while its tag is reported. A frame without the tag makes id 1000 unknown.
    EXPECT_EQ(sx_get_quorb_vxcode(s.get(), 1000, code), SX_ERR_NO_SUCH_ID);
}

// For each mix of output region, downsampling and search region, a tag at crop point (17, 5) must
// report two things: a centre normalised to the output buffer, and a pixel homography whose
// translation follows from that centre.
TEST(Getters, NormalizedAndPixelHomographyOfACropPoint) {
    struct Case {
        std::optional<sx_roi> output;
        int32_t downsample;
        std::optional<sx_roi> search;
    };
    const Case cases[] = {
        {std::nullopt, 0, sx_roi{0, 0, 100, 70}},
        {std::nullopt, 0, std::nullopt},
        {std::nullopt, 1, sx_roi{0, 0, 100, 70}},
        {sx_roi{100, 50, 400, 300}, 0, sx_roi{0, 0, 100, 70}},
        {sx_roi{100, 50, 400, 300}, 1, std::nullopt},
    };
    sx_options o = sx_options_make_default();
    o.multi_quorbs = 1;
    for (const Case& c : cases) {
        // make_session takes the search region before the output region.
        SessionPtr s = make_session(640, 480, o, c.search, c.output, c.downsample);
        const sx_roi out = s->output_roi;
        const sx_roi crop = s->crop;
        const double x = 17.0, y = 5.0;
        run_frame(s.get(), {make_candidate(x, y, 10, "4abcdefgh", SX_STATE_DECODED)});
        ASSERT_EQ(sx_get_number_of_quorbs(s.get()), 1);
        const int32_t id = sx_get_quorb_id(s.get(), 0);
        EXPECT_EQ(id, 1000);

        // (x + dx + 0.5) / 2^d - 0.25 in the output buffer, then the buffer
        // spans the unit square from its corner (-0.5, -0.5).
        const double scale = c.downsample != 0 ? 2.0 : 1.0;
        // For a full-frame crop without an output region or downsampling: bx = 17 + 0.5 - 0.25 =
        // 17.25, then nx = (17.25 + 0.5) / 640 = 17.75 / 640.
        const double bx = (x + crop.x - out.x + 0.5) / scale - 0.25;
        const double by = (y + crop.y - out.y + 0.5) / scale - 0.25;
        const double nx = (bx + 0.5) / (out.width >> c.downsample);
        const double ny = (by + 0.5) / (out.height >> c.downsample);
        double centre[2];
        ASSERT_EQ(sx_get_quorb_center(s.get(), id, centre), SX_OK);
        EXPECT_NEAR(centre[0], nx, 1e-12);
        EXPECT_NEAR(centre[1], ny, 1e-12);

        double P[9];
        ASSERT_EQ(sx_get_quorb_homography(s.get(), id, 0, P), SX_OK);
        // The pixel homography's translation is the normalised centre times 640 x 480, shifted by
        // -0.5, whatever output region or downsampling is set.
        EXPECT_NEAR(P[2] / P[8], 640 * nx - 0.5, 1e-9);
        EXPECT_NEAR(P[5] / P[8], 480 * ny - 0.5, 1e-9);
        if (!c.output && c.downsample == 0) {
            EXPECT_NEAR(nx, (x + crop.x + 0.75) / 640, 1e-12);
            // For the full-frame case: 17 + 0.75 - 0.5 = 17.25.
            EXPECT_NEAR(P[2] / P[8], x + crop.x + 0.25, 1e-9);
            EXPECT_NEAR(P[5] / P[8], y + crop.y + 0.25, 1e-9);
        }
        double N[9];
        ASSERT_EQ(sx_get_quorb_homography(s.get(), id, 1, N), SX_OK);
        // The normalised homography's translation equals the normalised centre itself.
        EXPECT_NEAR(N[2] / N[8], nx, 1e-12);
    }
}

TEST(Getters, CodePoseAndRectifiedPicture) {
    sx_options o = sx_options_make_default();
    SessionPtr s = make_session(64, 64, o);
    // Level 0: left half 0, right half 255.
    std::vector<uint8_t> frame(64 * 64);
    for (int32_t y = 0; y < 64; ++y) {
        for (int32_t x = 0; x < 64; ++x) frame[y * 64 + x] = x < 32 ? 0 : 255;
    }
    sx_preprocess(s.get(), frame.data(), 0, 64, nullptr, 0, nullptr, 0);
    // A posed tag of size 16 at the crop centre straddles the black and white halves.
    run_frame(s.get(), {make_candidate(32, 32, 16, "4abcdefgh", SX_STATE_POSE)});
    const int32_t id = sx_get_quorb_id(s.get(), 0);
    char code[10];
    ASSERT_EQ(sx_get_quorb_vxcode(s.get(), id, code), SX_OK);
    EXPECT_STREQ(code, "4abcdefgh");

    double K[9], R[9], t[3];
    ASSERT_EQ(sx_get_quorb_pose(s.get(), id, K, R, t), SX_OK);
    EXPECT_NEAR(K[0], 500.0 / 64, 1e-12);  // normalized camera matrix M x K
    EXPECT_EQ(R[0], 1.0);
    EXPECT_EQ(t[2], 500.0 / 16);

    // Tag x from -0.5 to 0.5 across 3 columns: crop x 24, 32, 40.
    std::array<uint32_t, 3 * 2> pixels{};
    // The picture is 3 columns by 2 rows. The column at crop x 24 reads grey 0, packed as
    // 0xFF000000. Columns at 32 and beyond fall in the white half, where grey 255 packs as
    // 0xFFFFFFFF.
    ASSERT_EQ(sx_get_quorb_undistorted(s.get(), id, pixels.data(), 3, 2, -0.5f, 0.0f, 1.0f, 0.25f), SX_OK);
    EXPECT_EQ(pixels[0], 0xFF000000u);
    EXPECT_EQ(pixels[1], 0xFFFFFFFFu);
    EXPECT_EQ(pixels[5], 0xFFFFFFFFu);
    // A one-column picture is rejected with SX_ERR_BAD_ARGUMENT.
    EXPECT_EQ(sx_get_quorb_undistorted(s.get(), id, pixels.data(), 1, 2, 0, 0, 1, 1), SX_ERR_BAD_ARGUMENT);

    // A decoded tag without a pose reports none, not the earlier tag's.
    run_frame(s.get(), {make_candidate(32, 32, 16, "4abcdefgh", SX_STATE_DECODED)});
    // For a decoded tag without a pose, the pose getter still returns SX_OK but fills K, R and t
    // with zeros.
    ASSERT_EQ(sx_get_quorb_pose(s.get(), sx_get_quorb_id(s.get(), 0), K, R, t), SX_OK);
    EXPECT_EQ(K[0], 0.0);
    EXPECT_EQ(R[0], 0.0);
    EXPECT_EQ(t[2], 0.0);
}
