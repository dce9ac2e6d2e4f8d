// Rendered frames through the whole engine: every tag decodes to its code
// whatever its rotation, tilt, size, print, blur and noise; frames without a
// tag decode nothing.
#include "decoding_fixtures.h"

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// One tag as the engine reports it: its decoded 9-character code and its centre.
struct Found {
    std::string code;
    double x = 0, y = 0;  // normalized centre
};

// Runs one frame through a fresh session built from the default options with the given layout and
// multi-tag flag. It preprocesses, then detects, then reads each reported tag's code and centre.
// If the session cannot be made, it returns an empty list, so callers that expect one tag fail
// their size check instead of crashing.
std::vector<Found> scan(const quorbtest::GreyImage& image, int32_t type, int32_t multi = 0) {
    sx_options o = sx_options_make_default();
    o.quorb_type = type;
    o.multi_quorbs = multi;
    SessionPtr s = make_session(image.width, image.height, o);
    std::vector<Found> found;
    if (s == nullptr) return found;
    EXPECT_EQ(sx_preprocess(s.get(), image.pixels.data(), 0, image.width, nullptr, 0, nullptr, 0), SX_OK);
    EXPECT_EQ(sx_detect_and_track(s.get()), SX_OK);
    // The loop index is only a position; code and centre are fetched by the id it maps to.
    for (int32_t i = 0; i < sx_get_number_of_quorbs(s.get()); ++i) {
        const int32_t id = sx_get_quorb_id(s.get(), i);
        char code[10];
        double centre[2];
        EXPECT_EQ(sx_get_quorb_vxcode(s.get(), id, code), SX_OK);
        EXPECT_EQ(sx_get_quorb_center(s.get(), id, centre), SX_OK);
        found.push_back({code, centre[0], centre[1]});
    }
    return found;
}

constexpr const char* kCodes[] = {"4abcdefgh", "7Q2xR9mKp", "5Hv3nQ8zL", "6(k0Zw1)e"};

}  // namespace

// Every tag decodes to its code and sits where it was drawn.
// One test per layout and print, so that each runs within the test time-out
// of the sanitizer build.
class EndToEndTable : public testing::TestWithParam<std::pair<int, bool>> {};

TEST_P(EndToEndTable, RenderedTagsDecodeToTheirCode) {
    const double tilts[] = {0, 20, 35, 50};
    const double diameters[] = {60, 90, 140, 220, 300, 400};
    const double blurs[] = {0, 0.5, 1.0};
    const auto [type, negative] = GetParam();
    // Each of the four parameter runs starts 24 frames further on, matching its 24 rolls, so the
    // frame numbers of all runs stay distinct. For example, type 1 negative starts at frame 72.
    int frame = 24 * (2 * type + (negative ? 1 : 0));
    for (int roll = 0; roll < 360; roll += 15, ++frame) {
        RenderSpec spec;
        // Code, diameter, tilt, blur and noise all cycle on the frame number with periods 4, 6, 8,
        // 3 and 2, so the combinations vary. Frame 72, for instance, gives kCodes[0], diameter 60,
        // tilt 0, blur 0 and noise 5.
        const char* code = kCodes[frame % 4];
        spec.cells = cells_of(code);
        spec.type = type;
        spec.negative = negative;
        const double diameter = diameters[frame % 6];
        const double tilt = tilts[(frame / 2) % 4];
        // The centre moves off (320, 240) by up to 6 × 1.3 = 7.8 pixels in x and 4 × 0.9 = 3.6
        // pixels in y, and the radius is half the diameter.
        spec.pose = {320 + (frame % 7) * 1.3, 240 - (frame % 5) * 0.9, diameter / 2, tilt,
                     static_cast<double>(roll), 1000};
        spec.blur = blurs[frame % 3];
        spec.noise = frame % 2 == 0 ? 5 : 0;
        RenderedTag tag = render(spec);
        const std::vector<Found> found = scan(tag.image, type);
        const std::string where = "type " + std::to_string(type) + (negative ? " negative" : " positive") +
                                  " roll " + std::to_string(roll) + " tilt " + std::to_string(tilt) +
                                  " diameter " + std::to_string(diameter) + " blur " +
                                  std::to_string(spec.blur) + " noise " + std::to_string(spec.noise);
        ASSERT_EQ(found.size(), 1u) << where;
        EXPECT_EQ(found[0].code, code) << where;
        // The expected centre is where the true homography sends the tag origin, shifted by 0.75
        // pixel and divided by the 640 × 480 frame size. The tolerance is half a pixel.
        const auto centre = quorbtest::mapPoint(tag.view.homography, 0, 0);
        EXPECT_NEAR(found[0].x, (centre[0] + 0.75) / 640, 0.5 / 640) << where;
        EXPECT_NEAR(found[0].y, (centre[1] + 0.75) / 480, 0.5 / 480) << where;
    }
}

INSTANTIATE_TEST_SUITE_P(EndToEnd, EndToEndTable,
                         testing::Values(std::pair{0, false}, std::pair{0, true}, std::pair{1, false},
                                         std::pair{1, true}),
                         [](const testing::TestParamInfo<std::pair<int, bool>>& info) {
                             // Names each instance from its layout and print, for example
                             // honeycomb_negative.
                             return std::string(info.param.first == 0 ? "ring" : "honeycomb") +
                                    (info.param.second ? "_negative" : "_positive");
                         });

namespace {

// A grey frame with discs and rings of random sizes and contrasts, drawn with
// 4 x 4 supersampling.
quorbtest::GreyImage clutter(uint32_t seed, bool rings) {
    // The background starts at 0.6 in floating point, and 25 shapes are painted over it in turn,
    // so later shapes cover earlier ones.
    quorbtest::GreyImage image{640, 480, std::vector<uint8_t>(640 * 480)};
    std::vector<float> v(640 * 480, 0.6f);
    uint32_t state = seed;
    // A xorshift step, then a value in [lo, hi) with a step of 1/10000 of the range. A zero seed
    // would stay zero and give lo every time, so the callers use seeds 1 to 8.
    auto next = [&](double lo, double hi) {
        state ^= state << 13, state ^= state >> 17, state ^= state << 5;
        return lo + (hi - lo) * (state % 10000) / 10000.0;
    };
    for (int shape = 0; shape < 25; ++shape) {
        const double cx = next(0, 640), cy = next(0, 480), r = next(8, 150);
        const double inner = rings ? r * next(0.55, 0.9) : 0;
        const float value = static_cast<float>(next(0.05, 0.95));
        // The box around the shape, one pixel wider on each side and clipped to the frame.
        const int x0 = std::max(0, static_cast<int>(cx - r - 1)), x1 = std::min(639, static_cast<int>(cx + r + 1));
        const int y0 = std::max(0, static_cast<int>(cy - r - 1)), y1 = std::min(479, static_cast<int>(cy + r + 1));
        for (int y = y0; y <= y1; ++y) {
            for (int x = x0; x <= x1; ++x) {
                int inside = 0;
                for (int sy = 0; sy < 4; ++sy) {
                    for (int sx = 0; sx < 4; ++sx) {
                        // The 16 subsamples sit at offsets −0.375 to +0.375 around the pixel
                        // centre. One counts when it lies in the ring between inner and r, which
                        // is a full disc when inner is 0.
                        const double d = std::hypot(x - 0.375 + sx * 0.25 - cx, y - 0.375 + sy * 0.25 - cy);
                        inside += d <= r && d >= inner;
                    }
                }
                float& p = v[static_cast<size_t>(y) * 640 + x];
                // Moves the pixel towards the shape's value by the covered fraction. With 8 of 16
                // subsamples inside, it goes halfway.
                p += (value - p) * static_cast<float>(inside) / 16.0f;
            }
        }
    }
    for (size_t i = 0; i < v.size(); ++i) image.pixels[i] = static_cast<uint8_t>(std::lround(v[i] * 255));
    return image;
}

}  // namespace

TEST(EndToEnd, FramesWithoutATagDecodeNothing) {
    // A uniform grey frame and a frame of xorshift noise that takes the top byte of each state.
    // Both are scanned in multi-tag mode, so any false detection would be listed.
    quorbtest::GreyImage flat{640, 480, std::vector<uint8_t>(640 * 480, 128)};
    quorbtest::GreyImage noise{640, 480, std::vector<uint8_t>(640 * 480)};
    uint32_t state = 12345;
    for (uint8_t& p : noise.pixels) {
        state ^= state << 13, state ^= state >> 17, state ^= state << 5;
        p = static_cast<uint8_t>(state >> 24);
    }
    for (const int type : {0, 1}) {
        EXPECT_TRUE(scan(flat, type, 1).empty());
        EXPECT_TRUE(scan(noise, type, 1).empty());
        for (uint32_t seed = 1; seed <= 8; ++seed) {
            EXPECT_TRUE(scan(clutter(seed, false), type, 1).empty()) << seed;
            EXPECT_TRUE(scan(clutter(seed, true), type, 1).empty()) << seed;
        }
    }
}

// Three tags in one frame: all three with multi_quorbs, else the one nearest
// the centre.
TEST(EndToEnd, SeveralTagsInAFrame) {
    // Three tags in three corners of the frame with different sizes, tilts and rolls. The second,
    // at (330, 250), lies about 14 pixels from the frame centre; the others lie much farther out.
    const quorbtest::TagPose poses[3] = {{130, 120, 50, 25, 100, 1000}, {330, 250, 60, 0, 20, 1000},
                                         {520, 330, 55, 15, 250, 1000}};
    quorbtest::GreyImage frame;
    for (int i = 0; i < 3; ++i) {
        RenderSpec spec;
        spec.cells = cells_of(kCodes[i]);
        spec.pose = poses[i];
        spec.blur = 0.7;
        RenderedTag tag = render(spec);
        if (i == 0) {
            frame = tag.image;
        } else {
            // Merges the renders by per-pixel minimum, so the darker value wins and every tag's
            // dark marks survive in the combined frame.
            for (size_t k = 0; k < frame.pixels.size(); ++k)
                frame.pixels[k] = std::min(frame.pixels[k], tag.image.pixels[k]);
        }
    }
    std::vector<std::string> codes;
    // Sorted, because the order in which the engine reports tags is not fixed here.
    for (const Found& f : scan(frame, 0, 1)) codes.push_back(f.code);
    std::sort(codes.begin(), codes.end());
    EXPECT_EQ(codes, (std::vector<std::string>{"4abcdefgh", "5Hv3nQ8zL", "7Q2xR9mKp"}));
    // Without multi_quorbs only one tag comes back, and it must be the second, the one nearest the
    // centre.
    const std::vector<Found> single = scan(frame, 0, 0);
    ASSERT_EQ(single.size(), 1u);
    EXPECT_EQ(single[0].code, kCodes[1]);
}

// The sample images shipped for the demo decode to the codes they were drawn
// with; the honeycomb tag needs the honeycomb layout (quorb_type 1).
TEST(EndToEnd, SampleImagesDecode) {
    // The sample directory comes from the HALVANE_SAMPLES_DIR macro, supplied from outside this
    // file.
    const std::filesystem::path kSamples = std::filesystem::path(HALVANE_SAMPLES_DIR);
    const struct {
        const char* file;
        int32_t type;
        const char* code;
    } samples[] = {{"quorb-ring-positive.png", 0, "4abcdefgh"},
                   {"quorb-ring-negative.png", 0, "4abcdefgh"},
                   {"quorb-ring-tilted.png", 0, "7Q2xR9mKp"},
                   {"quorb-honeycomb.png", 1, "5Hv3nQ8zL"}};
    for (const auto& sample : samples) {
        const auto image = quorbtest::readPng(kSamples / sample.file);
        // readPng returns either the image or an error text, which is printed when the read fails.
        ASSERT_TRUE(image.has_value()) << sample.file << ": " << image.error();
        const std::vector<Found> found = scan(*image, sample.type);
        ASSERT_EQ(found.size(), 1u) << sample.file;
        EXPECT_EQ(found[0].code, sample.code) << sample.file;
    }
}
