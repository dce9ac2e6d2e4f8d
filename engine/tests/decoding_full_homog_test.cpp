// Full homography: the reference-point search of ring tags and the template
// search of honeycomb tags.
#include "Angles.h"
#include "decoding_fixtures.h"

#include <numbers>

namespace {


sx_candidate candidate_at_state3(const std::array<double, 9>& H, int32_t polarity = 1) {
    sx_candidate c{};
    c.state = SX_STATE_AMBIG_HOMOG;
    c.polarity = polarity;
    std::copy(H.begin(), H.end(), c.ambig_homog);
    sx_candidate_point_views(&c);
    return c;
}

}  // namespace

TEST(FullHomography, FlatRingCopiesHForRingTagsAndStopsHoneycombTags) {
    std::vector<uint8_t> grey(640 * 480, 128);
    const sx_image_u8 level0{640, 480, 640, 0, grey.data()};
    const std::array<double, 9> H{80, 10, 320, -10, 80, 240, 0, 0, 1};
    sx_candidate c = candidate_at_state3(H);
    sx_full_homogs(&level0, &c, 1);
    EXPECT_EQ(c.state, SX_STATE_FULL_HOMOG);
    EXPECT_EQ(std::vector<double>(c.full_homog, c.full_homog + 9), std::vector<double>(H.begin(), H.end()));

    sx_candidate d = candidate_at_state3(H);
    sx_full_homogs_v3(&level0, &d, 1, 0.25f);
    EXPECT_EQ(d.state, SX_STATE_AMBIG_HOMOG);
}

TEST(FullHomography, ReferenceIndexFromEdgeStrengths) {
    std::array<float, 256> d;
    // A single local maximum (at 40, falling off both ways): no reference.
    for (int i = 0; i < 256; ++i) d[i] = 1.0f - static_cast<float>(std::min((i + 216) % 256, (296 - i) % 256)) / 128;
    EXPECT_EQ(vx_reference_index_v1(d.data()), -1);
    // Peaks at 10 and 250: the shorter arc wraps from 250 to 266, so the
    // weakest sample there (index 3) wins over the weaker one at 100.
    d.fill(0.5f);
    d[10] = 1.0f;
    d[250] = 0.9f;
    d[3] = 0.1f;
    d[100] = 0.0f;
    EXPECT_EQ(vx_reference_index_v1(d.data()), 3);
    // Peaks at 10 and 120: the arc runs from 10 to 120.
    d[250] = 0.5f;
    d[120] = 0.9f;
    EXPECT_EQ(vx_reference_index_v1(d.data()), 100);
    // An edge midway between two samples gives two equal strengths side by
    // side (60 and 61): they are one peak, and the feature lies between it
    // and the other edge at 70, not between 60 and 61.
    d.fill(0.5f);
    d[60] = d[61] = 1.0f;
    d[70] = 0.9f;
    d[65] = 0.0f;
    EXPECT_EQ(vx_reference_index_v1(d.data()), 65);
    // Flat strengths: no reference.
    d.fill(0.25f);
    EXPECT_EQ(vx_reference_index_v1(d.data()), -1);
}

TEST(FullHomography, TemplateShiftedBy40ScoresZeroAndTurnsByMinus20Degrees) {
    // The template: dark marks at 30, 90 and 270 degrees.
    auto pattern = [](int k) {
        const int i = ((k % 720) + 720) % 720;
        return (i >= 50 && i <= 70) || (i >= 170 && i <= 190) || (i >= 530 && i <= 550) ? 0.2f : 0.9f;
    };
    std::array<float, 720> v;
    for (int k = 0; k < 720; ++k) v[k] = pattern(k + 40);
    float score = -1;
    EXPECT_EQ(vx_template_shift_v3(v.data(), &score), 40);
    EXPECT_EQ(score, 0.0f);
    v.fill(0.5f);
    EXPECT_EQ(vx_template_shift_v3(v.data(), &score), -1);

    // The same ring drawn in an image: the full homography is H R(-20 degrees).
    std::vector<uint8_t> pixels(640 * 480);
    for (int y = 0; y < 480; ++y) {
        for (int x = 0; x < 640; ++x) {
            const double a = std::atan2(y - 240.0, x - 320.0) / kDeg;
            const int k = static_cast<int>(std::lround((a < 0 ? a + 360 : a) * 2));
            pixels[y * 640 + x] = pattern(k + 40) < 0.5f ? 30 : 220;
        }
    }
    const sx_image_u8 level0{640, 480, 640, 0, pixels.data()};
    const std::array<double, 9> H{200, 0, 320, 0, 200, 240, 0, 0, 1};
    sx_candidate c = candidate_at_state3(H);
    sx_full_homogs_v3(&level0, &c, 1, 0.25f);
    ASSERT_EQ(c.state, SX_STATE_FULL_HOMOG);
    const auto expected = turned(quorbtest::Mat3{200, 0, 320, 0, 200, 240, 0, 0, 1}, -20 * kDeg);
    for (int k = 0; k < 9; ++k) EXPECT_NEAR(c.full_homog[k], expected[k], 1e-4) << k;
}

// Rendered tags of both prints: the truth turned by an unknown angle comes
// back to the truth.
TEST(FullHomography, RenderedTagsRecoverTheirRotation) {
    for (const int type : {0, 1}) {
        for (const double tilt : {0.0, 40.0}) {
            const bool negative = tilt > 0;
            RenderSpec spec;
            spec.cells = cells_of("6Zq0xE3mP");
            spec.type = type;
            spec.negative = negative;
            spec.pose = {318.4, 236.2, 90, tilt, 35, 1000};
            spec.blur = 0.8;
            RenderedTag tag = render(spec);
            sx_image_u8 level0 = tag.level0();
            for (const double unknown : {0.0, 77.0, 181.0, 299.0}) {
                sx_candidate c = candidate_at_state3(turned(tag.view.homography, unknown * kDeg), negative ? 0 : 1);
                if (type == 1) {
                    sx_full_homogs_v3(&level0, &c, 1, 0.25f);
                } else {
                    sx_full_homogs(&level0, &c, 1);
                }
                ASSERT_EQ(c.state, SX_STATE_FULL_HOMOG) << type << " " << tilt << " " << unknown;
                // Within about one sample of the ring (1.4 degrees, 0.5 for type 1).
                EXPECT_LT(homography_gap(c.full_homog, tag.view.homography), 0.6 * 90 * 1.5 * kDeg)
                    << type << " " << tilt << " " << unknown;
            }
        }
    }
}
