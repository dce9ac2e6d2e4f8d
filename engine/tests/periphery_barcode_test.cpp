/*
 * Tests the barcode reader's parts: its default options, the multi-level binarizer, a robust line
 * fit, and the unwarping that samples an image into a one-dimensional profile. The binarizer sets
 * each profile value to 0 or 255 by a threshold chosen by level within the profile's own range.
 * The vertical-barcode test runs unwarping and then binarizing in sequence and checks both against
 * a synthetic image whose bar edges are known. Invalid options, counts and levels must give a
 * nonzero status or NaN, and where the tests check outputs, they stay unwritten.
 */
#include "ombrix/sx_barcode.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

TEST(Barcode, DefaultOptions) {
    const sx_barcode_options o = sx_barcode_options_make_default();
    EXPECT_FLOAT_EQ(o.line_height, 0.5f);
    EXPECT_FLOAT_EQ(o.first_position, 1.0f / 3.0f);
    EXPECT_FLOAT_EQ(o.last_position, 2.0f / 3.0f);
    EXPECT_EQ(o.n_positions, 50);
    EXPECT_FLOAT_EQ(o.probe_half_length, 0.05f);
    EXPECT_EQ(o.probe_samples, 32);
    // Angles are in radians, so the default search spans pi/3 to 2pi/3, with pi/2 in the middle.
    EXPECT_FLOAT_EQ(o.min_angle, static_cast<float>(M_PI / 3));
    EXPECT_FLOAT_EQ(o.max_angle, static_cast<float>(2 * M_PI / 3));
    EXPECT_EQ(o.n_angles, 30);
    EXPECT_FLOAT_EQ(o.segment_half_length, 0.05f);
    EXPECT_EQ(o.profile_length, 4096);
}

TEST(Barcode, BinarizerLevelsSplitTheProfilesRange) {
    struct Case {
        std::vector<float> profile;
        int32_t level;
        float threshold;
        std::vector<uint8_t> bits;
    };
    // A ramp from 0 to 1, so each threshold reads directly as a fraction of the range.
    const std::vector<float> ramp = {0.0f, 0.25f, 0.5f, 0.75f, 1.0f};
    // A value equal to the threshold becomes 255, as 0.5 at level 0 shows. Level 126 gives 0.5 −
    // 63/128 ≈ 0.0078, so only the first sample stays 0. The last case has minimum 0.25 and
    // maximum 0.75, and level 0 picks their midpoint 0.5.
    const Case cases[] = {
        {ramp, 0, 0.5f, {0, 0, 255, 255, 255}},
        {ramp, 1, 0.75f, {0, 0, 0, 255, 255}},
        {ramp, 2, 0.25f, {0, 255, 255, 255, 255}},
        {ramp, 3, 0.625f, {0, 0, 0, 255, 255}},
        {ramp, 126, 0.5f - 63.0f / 128.0f, {0, 255, 255, 255, 255}},
        {{0.75f, 0.25f, 0.5f}, 0, 0.5f, {255, 0, 255}},
    };
    // 127 levels, so the valid levels run from 0 to 126.
    EXPECT_EQ(sx_barcode_get_binarizer_n_levels(), 127);
    for (const Case& c : cases) {
        sx_barcode_options o = sx_barcode_options_make_default();
        // The binarizer takes the profile's length from the options, not from the vector.
        o.profile_length = static_cast<int32_t>(c.profile.size());
        // 7 is neither output value, so any byte left unwritten stays visible.
        std::vector<uint8_t> bits(c.profile.size(), 7);
        EXPECT_FLOAT_EQ(sx_barcode_binarize(c.profile.data(), &o, c.level, bits.data()), c.threshold) << c.level;
        EXPECT_EQ(bits, c.bits) << c.level;
    }
    sx_barcode_options o = sx_barcode_options_make_default();
    o.profile_length = 5;
    std::vector<uint8_t> bits(5, 7);
    // Level 127 (one past the last), level −1 and an empty profile each give NaN, and the bits
    // keep their 7s.
    EXPECT_TRUE(std::isnan(sx_barcode_binarize(ramp.data(), &o, 127, bits.data())));
    EXPECT_TRUE(std::isnan(sx_barcode_binarize(ramp.data(), &o, -1, bits.data())));
    o.profile_length = 0;
    EXPECT_TRUE(std::isnan(sx_barcode_binarize(ramp.data(), &o, 0, bits.data())));
    EXPECT_EQ(bits, std::vector<uint8_t>(5, 7));
}

TEST(Barcode, RobustLineWeighsOutliersDown) {
    // weight is expected to be 1 at zero residual and one half at ±0.075, the same for either
    // sign.
    EXPECT_DOUBLE_EQ(weight(0.0), 1.0);
    EXPECT_DOUBLE_EQ(weight(0.075), 0.5);
    EXPECT_DOUBLE_EQ(weight(-0.075), 0.5);

    std::vector<float> xs, ys;
    for (int32_t i = 0; i < 20; ++i) {
        xs.push_back(static_cast<float>(i));
        ys.push_back(0.01f * static_cast<float>(i) + 1.5f);
    }
    float slope = 0, intercept = 0;
    // The points lie exactly on y = 0.01x + 1.5, so the fit must return that line within 1e-5.
    ASSERT_EQ(sx_robust_line(xs.data(), ys.data(), 20, &slope, &intercept), 0);
    EXPECT_NEAR(slope, 0.01f, 1e-5);
    EXPECT_NEAR(intercept, 1.5f, 1e-5);

    // A residual of 1 lies far beyond 0.075, so this point counts for little and the fit moves
    // only slightly; the tolerances loosen to 1e-3 and 1e-2.
    ys[7] += 1.0f;  // one direction measured far off
    ASSERT_EQ(sx_robust_line(xs.data(), ys.data(), 20, &slope, &intercept), 0);
    EXPECT_NEAR(slope, 0.01f, 1e-3);
    EXPECT_NEAR(intercept, 1.5f, 1e-2);

    // One point fixes no line; nothing is written.
    slope = intercept = 42;
    // Status 6 for one point and 11 for none, and neither call writes slope or intercept.
    EXPECT_EQ(sx_robust_line(xs.data(), ys.data(), 1, &slope, &intercept), 6);
    EXPECT_EQ(sx_robust_line(xs.data(), ys.data(), 0, &slope, &intercept), 11);
    EXPECT_EQ(slope, 42);
}

TEST(Barcode, VerticalBarcodeGivesItsProfile) {
    // Bars of 4 to 16 pixels between light margins, the full image height.
    constexpr int32_t W = 400, H = 120;
    constexpr uint8_t kDark = 25, kLight = 230;
    std::vector<uint8_t> column(W, kLight);
    // edges holds 0 and W first, then gets each run's first column, and finally the right margin's
    // first column.
    std::vector<int32_t> edges = {0, W};  // first column of each run, and the image's sides
    const int32_t widths[] = {4, 8, 12, 6, 10, 4, 16, 6};
    int32_t x = 40;
    // Runs alternate dark and light from x = 40, their widths cycling through the eight values;
    // the run that reaches the right margin is cut at W − 40 = 360.
    for (int32_t i = 0; x < W - 40; ++i) {
        const int32_t end = std::min(x + widths[i % 8], W - 40);
        edges.push_back(x);
        if (i % 2 == 0) std::fill(column.begin() + x, column.begin() + end, kDark);
        x = end;
    }
    edges.push_back(W - 40);
    std::vector<uint8_t> pixels(static_cast<size_t>(W) * H);
    // Every row copies the same column pattern, so the bars run the full height.
    for (int32_t y = 0; y < H; ++y) std::copy(column.begin(), column.end(), pixels.begin() + y * W);
    sx_image_u8 image{W, H, W, 0, pixels.data()};

    const sx_barcode_options o = sx_barcode_options_make_default();
    std::vector<float> profile(o.profile_length);
    // Unwarping returns 0 on success and fills profile_length samples.
    ASSERT_EQ(sx_barcode_unwarp_profile(&image, &o, profile.data()), 0);
    std::vector<uint8_t> bits(o.profile_length);
    sx_barcode_binarize(profile.data(), &o, 0, bits.data());

    // The binarized profile changes where the bars do; away from the edges
    // each value is the column's brightness. Bar directions measured at bar
    // edges stray, and the robust fit keeps a slight tilt that blurs each
    // edge by a pixel or so at the ends of the code, symmetrically.
    int32_t checked = 0;
    for (int32_t k = 0; k < o.profile_length; ++k) {
        // Sample k sits at x = 399 · k / 4095 across the image, so the last sample falls on pixel
        // 399.
        const float v = static_cast<float>(W - 1) * static_cast<float>(k) / static_cast<float>(o.profile_length - 1);
        float to_edge = 1e9f;
        // A run starting at column e has its edge at e − 0.5, between pixels e − 1 and e.
        for (const int32_t e : edges) to_edge = std::min(to_edge, std::fabs(v - (static_cast<float>(e) - 0.5f)));
        const uint8_t expected = column[static_cast<size_t>(std::lround(v))];
        // Bits are checked only more than 0.6 pixel from an edge, and brightness only more than 2
        // pixels away, leaving the blurred edges out.
        if (to_edge > 0.6f) {
            ASSERT_EQ(bits[k], expected == kLight ? 255 : 0) << "sample " << k << " at x " << v;
            ++checked;
        }
        if (to_edge > 2.0f) {
            ASSERT_NEAR(profile[k], expected / 255.0f, 0.03f) << "sample " << k << " at x " << v;
        }
    }
    // More than 3500 of the 4096 samples must pass the bit check.
    EXPECT_GT(checked, 3500);
}

TEST(Barcode, UnwarpRefusesOptionsItCannotUse) {
    std::vector<uint8_t> pixels(64 * 32, 128);
    // 64 wide, 32 high, a row step of 64, a zero, then the pixels, all grey 128.
    sx_image_u8 image{64, 32, 64, 0, pixels.data()};
    std::vector<float> profile(4096);
    const sx_barcode_options defaults = sx_barcode_options_make_default();
    struct Case {
        const char* what;
        void (*change)(sx_barcode_options&);
    };
    const Case cases[] = {
        {"one position", [](sx_barcode_options& o) { o.n_positions = 1; }},
        {"one profile value", [](sx_barcode_options& o) { o.profile_length = 1; }},
        {"negative angle count", [](sx_barcode_options& o) { o.n_angles = -1; }},
        {"NaN line height", [](sx_barcode_options& o) { o.line_height = NAN; }},
        {"negative segment", [](sx_barcode_options& o) { o.segment_half_length = -0.1f; }},
    };
    for (const Case& c : cases) {
        sx_barcode_options o = defaults;
        c.change(o);
        // Each bad option must be refused with status 11.
        EXPECT_EQ(sx_barcode_unwarp_profile(&image, &o, profile.data()), 11) << c.what;
    }
    // No angles: every direction is taken as vertical, and a uniform image
    // reads as uniform.
    sx_barcode_options o = defaults;
    o.n_angles = 0;
    o.profile_length = 16;
    ASSERT_EQ(sx_barcode_unwarp_profile(&image, &o, profile.data()), 0);
    // A uniform 128 must read as 128 / 255 ≈ 0.502 in the middle sample.
    EXPECT_NEAR(profile[8], 128 / 255.0f, 1e-4);
}
