/*
 * Checks the tag renderer's pictures against the geometry they come from. Each scene is rendered,
 * then sampled through the pose's homography at cell centres, ring, surround and reference
 * features, and compared with the tag's cells and polarity. Further tests check that pixels are
 * area means of the drawing and that a negative tag is the complement. They also check that noise
 * is seeded with the requested spread, that blur keeps totals, that PNG files round-trip, that a
 * background is stretched behind the label, and that bad options are refused.
 */
#include "Angles.h"
#include "support/QuorbRender.h"

#include <gtest/gtest.h>

#include <ostream>

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <numbers>

using namespace quorbtest;

namespace {


// Bilinear sample, pixel centres at integer coordinates, as a decoder reads the image.
double sample(const GreyImage& img, double x, double y) {
    // Pixel centres sit at integer coordinates and reads past the border are clamped. For example,
    // x = 1.25 weights column 1 by 0.75 and column 2 by 0.25.
    const int x0 = static_cast<int>(std::floor(x)), y0 = static_cast<int>(std::floor(y));
    const double tx = x - x0, ty = y - y0;
    auto px = [&](int u, int v) {
        u = std::clamp(u, 0, img.width - 1), v = std::clamp(v, 0, img.height - 1);
        return static_cast<double>(img.at(u, v));
    };
    return (px(x0, y0) * (1 - tx) + px(x0 + 1, y0) * tx) * (1 - ty) + (px(x0, y0 + 1) * (1 - tx) + px(x0 + 1, y0 + 1) * tx) * ty;
}

double sampleTag(const GreyImage& img, const Mat3& h, double u, double v) {
    // Maps tag coordinates through the homography to pixels and samples there.
    const auto p = mapPoint(h, u, v);
    return sample(img, p[0], p[1]);
}

Tag tagFor(const char* code, TagType type, bool negative = false) {
    const auto cells = encodeCode(code);
    EXPECT_TRUE(cells);
    // If encoding fails, the test is marked failed and a tag with all-zero cells is used so the
    // test can go on.
    return Tag{cells.value_or(CellBits{}), type, negative};
}

GreyImage render(const Tag& tag, const TagPose& pose, RenderOptions options = {}) {
    auto img = renderTag(tag, pose, options);
    EXPECT_TRUE(img) << (img ? "" : img.error());
    // A refused render fails the test and returns an empty image.
    return img.value_or(GreyImage{});
}

struct RenderedScene {
    const char* name;
    TagType type;
    bool negative;
    TagPose pose;
    double blur;
    double noise;
};

// The scenes cover both tag types, a negative print, tilt with roll, and blur with noise, each
// within a 240x240 render.
const RenderedScene kScenes[] = {
    {"ring face-on", TagType::Ring, false, {.centreX = 120, .centreY = 110, .radius = 90}, 0, 0},
    {"ring negative", TagType::Ring, true, {.centreX = 120, .centreY = 110, .radius = 90}, 0, 0},
    {"ring tilted and rolled", TagType::Ring, false, {.centreX = 130, .centreY = 100, .radius = 100, .tiltDeg = 50, .rollDeg = 100, .focal = 240}, 0, 0},
    {"ring blurred and noisy", TagType::Ring, false, {.centreX = 120, .centreY = 120, .radius = 80, .rollDeg = -30}, 1.0, 6},
    {"honeycomb", TagType::Honeycomb, false, {.centreX = 120, .centreY = 110, .radius = 95, .rollDeg = 10}, 0, 0},
    {"honeycomb tilted and noisy", TagType::Honeycomb, false, {.centreX = 120, .centreY = 120, .radius = 100, .tiltDeg = -35, .rollDeg = 250, .focal = 240}, 0.7, 4},
};

// The test log shows a scene by its name, not as a dump of its bytes.
void PrintTo(const RenderedScene& scene, std::ostream* out) { *out << scene.name; }

class RenderScene : public testing::TestWithParam<RenderedScene> {};

}  // namespace

// Whatever the pose, the cells, the ring and the reference features sit where the printed
// homography says.
TEST_P(RenderScene, TruthAgreesWithTheDrawing) {
    const RenderedScene& s = GetParam();
    const Tag tag = tagFor("5zZ(0a1b2", s.type, s.negative);
    const auto view = viewTag(s.pose);
    ASSERT_TRUE(view);
    const Mat3& h = view->homography;
    const GreyImage img = render(tag, s.pose, {.width = 240, .height = 240, .blurSigma = s.blur, .noiseSigma = s.noise, .seed = 7});
    // Half of full scale, 127.5, splits dark from light; for a negative tag the verdict is
    // flipped.
    const double mid = 0.5 * 255;
    auto looksDark = [&](double value) { return (value < mid) != s.negative; };  // dark on the positive print

    for (int c = 0; c < kCellCount; ++c) {
        const auto [u, v] = cellCentre(s.type, c);
        // A cell whose bit is 1 must look dark at its centre, and a 0 cell light.
        EXPECT_EQ(looksDark(sampleTag(img, h, u, v)), tag.cells[c] == 1) << "cell " << c;
    }
    EXPECT_TRUE(looksDark(sampleTag(img, h, 0.875, 0)));   // the ring
    EXPECT_FALSE(looksDark(sampleTag(img, h, 1.15, 0)));   // the surround
    EXPECT_FALSE(looksDark(sampleTag(img, h, 0, 0.71)));   // the inner disc between cells and ring

    if (s.type == TagType::Ring) {
        // The island: the light stretch of the ring's middle circle, centred on (0, -0.875).
        for (int i = 0; i < 256; ++i) {
            // Step i lies i * 360 / 256 degrees round from a = -pi/2, the top point (0, -0.875).
            const double a = 2 * kPi * i / 256 - kPi / 2;
            // Distance from the top in steps, counted either way round.
            const int fromTop = std::min(i, 256 - i);
            const bool dark = looksDark(sampleTag(img, h, 0.875 * std::cos(a), 0.875 * std::sin(a)));
            // Within 3 steps, about 4.2 degrees, the island must be light, and from 7 steps, about
            // 9.8 degrees, the ring must be dark. The boundary lies in between and is not checked.
            if (fromTop <= 3) {
                EXPECT_FALSE(dark) << i;
            } else if (fromTop >= 7) {
                EXPECT_TRUE(dark) << i;
            }
        }
    } else {
        // The marks against the 720-sample template read at radius 0.62: best at shift 0.
        std::array<double, 720> profile{};
        for (int k = 0; k < 720; ++k) {
            const double a = k * kPi / 360;
            // There are 720 samples, half a degree apart, on the circle of radius 0.62.
            profile[k] = sampleTag(img, h, 0.62 * std::cos(a), 0.62 * std::sin(a));
        }
        const auto [lo, hi] = std::minmax_element(profile.begin(), profile.end());
        // The profile is scaled to 0 at its darkest and 1 at its lightest sample before matching.
        const double low = *lo, span = *hi - *lo;
        // The template is dark over samples 50 to 70, 170 to 190 and 530 to 550, that is 25 to 35,
        // 85 to 95 and 265 to 275 degrees.
        auto templ = [](int k) { return (k >= 50 && k <= 70) || (k >= 170 && k <= 190) || (k >= 530 && k <= 550) ? 0.0 : 1.0; };
        int best = -1;
        double bestScore = INFINITY;
        for (int j = 0; j < 720; ++j) {
            double score = 0;
            // Mean absolute difference from the template shifted round by j samples.
            for (int k = 0; k < 720; ++k) score += std::abs((profile[k] - low) / span - templ((j + k) % 720));
            if (score / 720 < bestScore) bestScore = score / 720, best = j;
        }
        // The marks must line up with no shift and match with a mean error under 0.1.
        EXPECT_EQ(best, 0);
        EXPECT_LT(bestScore, 0.1);
    }
}

// Test names may hold only letters, digits and underscores, so "ring face-on" becomes
// ring_face_on.
INSTANTIATE_TEST_SUITE_P(Scenes, RenderScene, testing::ValuesIn(kScenes), [](const auto& info) {
    std::string name = info.param.name;
    for (char& ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
    return name;
});

TEST(RenderImage, PixelsAreAreaMeans) {
    const Tag tag = tagFor("4abcdefgh", TagType::Ring);
    const double radius = 100;
    // Levels that are whole grey values, so rounding adds no bias to the flat areas.
    const RenderOptions options{.width = 240, .height = 240, .light = 0.8, .dark = 0.2};
    const GreyImage img = render(tag, {.centreX = 120, .centreY = 120, .radius = radius}, options);

    // A pixel centred on the outer edge is half dark.
    EXPECT_NEAR(img.at(220, 120), 127.5, 1);
    // (120, 20) is 100 above the centre, on the top edge, just as (220, 120) is 100 to the right.
    // Half of 0.8 * 255 = 204 and 0.2 * 255 = 51 is 127.5.
    EXPECT_NEAR(img.at(120, 20), 127.5, 1);

    // The dark area adds up to the ring, less the island, plus the dark cells.
    int ones = 0;
    for (auto b : tag.cells) ones += b;
    // The island takes kIslandWidthDeg / 360 of the annulus between its inner and outer radii.
    const double island = kIslandWidthDeg / 360 * kPi * (kIslandOuter * kIslandOuter - kIslandInner * kIslandInner);
    // The area in tag units is the ring from kInnerRadius to 1, less the island, plus one disc per
    // set cell. Multiplying by radius squared turns it into pixels.
    const double darkArea = (kPi * (1 - kInnerRadius * kInnerRadius) - island + ones * kPi * kRingCellRadius * kRingCellRadius) * radius * radius;
    double measured = 0;
    // Each pixel adds its darkness as a fraction, 0 at the light level and 1 at the dark level, so
    // the sum is the dark area in pixels.
    for (auto p : img.pixels) measured += (options.light * 255 - p) / ((options.light - options.dark) * 255);
    EXPECT_NEAR(measured / darkArea, 1, 0.0015);
}

TEST(RenderImage, NegativeSwapsDarkAndLight) {
    const TagPose pose{.centreX = 60, .centreY = 50, .radius = 40, .tiltDeg = 20, .rollDeg = 45, .focal = 200};
    const GreyImage pos = render(tagFor("6ABCDEFGH", TagType::Honeycomb), pose, {.width = 120, .height = 100});
    const GreyImage neg = render(tagFor("6ABCDEFGH", TagType::Honeycomb, true), pose, {.width = 120, .height = 100});
    ASSERT_EQ(pos.pixels.size(), neg.pixels.size());
    // Each pair of pixels sums to 255, within 1 for rounding.
    for (std::size_t i = 0; i < pos.pixels.size(); ++i) EXPECT_NEAR(pos.pixels[i] + neg.pixels[i], 255, 1) << i;
}

TEST(RenderImage, NoiseIsSeededAndHasItsSpread) {
    const Tag tag = tagFor("4abcdefgh", TagType::Ring);
    const TagPose pose{.centreX = 30, .centreY = 30, .radius = 20};
    const RenderOptions noisy{.width = 200, .height = 200, .noiseSigma = 5, .seed = 3};
    const GreyImage a = render(tag, pose, noisy), b = render(tag, pose, noisy);
    // The same seed gives the same pixels, and a new seed different ones.
    EXPECT_EQ(a.pixels, b.pixels);
    RenderOptions reseeded = noisy;
    reseeded.seed = 4;
    EXPECT_NE(render(tag, pose, reseeded).pixels, a.pixels);

    // Away from the tag: mean is the surround, spread is sigma.
    double sum = 0, sum2 = 0;
    int n = 0;
    // Rows 100 to 199 lie well below the tag, which ends at y = 50.
    for (int y = 100; y < 200; ++y)
        for (int x = 0; x < 200; ++x) {
            const double v = a.at(x, y);
            sum += v, sum2 += v * v, ++n;
        }
    const double mean = sum / n;
    // 0.85 * 255 = 216.75 is the default light level of the surround.
    EXPECT_NEAR(mean, 0.85 * 255, 0.2);
    // The standard deviation from the two sums must match noiseSigma, 5.
    EXPECT_NEAR(std::sqrt(sum2 / n - mean * mean), 5, 0.25);
}

TEST(RenderImage, BlurSoftensEdgesAndKeepsLevels) {
    const Tag tag = tagFor("4abcdefgh", TagType::Ring);
    const TagPose pose{.centreX = 80, .centreY = 80, .radius = 60};
    const GreyImage sharp = render(tag, pose, {.width = 160, .height = 160});
    const GreyImage soft = render(tag, pose, {.width = 160, .height = 160, .blurSigma = 2});
    // Across the outer edge at x = 140 the step spreads out over several pixels.
    EXPECT_LT(sharp.at(137, 80), 50);
    EXPECT_GT(soft.at(137, 80), sharp.at(137, 80) + 10);
    EXPECT_LT(soft.at(143, 80), sharp.at(143, 80) - 10);
    EXPECT_EQ(soft.at(5, 5), sharp.at(5, 5));  // flat areas stay put
    long sumSharp = 0, sumSoft = 0;
    for (std::size_t i = 0; i < sharp.pixels.size(); ++i) sumSharp += sharp.pixels[i], sumSoft += soft.pixels[i];
    // Blur moves grey about without adding or removing any, so the totals agree within 0.2%.
    EXPECT_NEAR(static_cast<double>(sumSoft) / sumSharp, 1, 0.002);
}

class RenderFiles : public testing::Test {
protected:
    void SetUp() override {
        // The process id and test name keep folders of concurrent runs and tests apart.
        dir_ = std::filesystem::temp_directory_path() /
               ("quorb-render-" + std::to_string(getpid()) + "-" + testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    std::string path(const char* name) const { return (dir_ / name).string(); }

    std::filesystem::path dir_;
};

TEST_F(RenderFiles, PngRoundTripAndErrors) {
    const GreyImage img = render(tagFor("7Y(3)kq0W", TagType::Ring), {.centreX = 40, .centreY = 30, .radius = 25}, {.width = 80, .height = 60});
    ASSERT_TRUE(writePng(img, path("tag.png")));
    const auto back = readPng(path("tag.png"));
    ASSERT_TRUE(back) << back.error();
    EXPECT_EQ(back->width, 80);
    EXPECT_EQ(back->height, 60);
    // The round trip is lossless: every pixel comes back unchanged.
    EXPECT_EQ(back->pixels, img.pixels);

    EXPECT_FALSE(readPng(path("missing.png")));
    std::ofstream(path("text.png")) << "not a picture";
    const auto text = readPng(path("text.png"));
    ASSERT_FALSE(text);
    // The error message names the file that failed.
    EXPECT_NE(text.error().find("text.png"), std::string::npos);
    EXPECT_FALSE(writePng(img, path("no-such-folder/tag.png")));
    // Three pixels for a 2x2 image is refused.
    EXPECT_FALSE(writePng(GreyImage{2, 2, {1, 2, 3}}, path("bad.png")));
}

TEST_F(RenderFiles, BackgroundShowsAroundTheLabel) {
    // A left-to-right ramp, half the output size: stretched to fill the image.
    GreyImage ramp{50, 40, std::vector<std::uint8_t>(50 * 40)};
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 50; ++x) ramp.pixels[y * 50 + x] = static_cast<std::uint8_t>(5 * x);
    ASSERT_TRUE(writePng(ramp, path("ramp.png")));
    const auto bg = readPng(path("ramp.png"));
    ASSERT_TRUE(bg);

    const Tag tag = tagFor("4abcdefgh", TagType::Ring, true);
    // The label, centred at (50, 40) with radius 20, is drawn negative over the ramp stretched to
    // 100x80. The points checked next lie beyond it, so for example x = 2 reads the ramp at 2.5 /
    // 2 - 0.5 = 0.75.
    const GreyImage img = render(tag, {.centreX = 50, .centreY = 40, .radius = 20}, {.width = 100, .height = 80, .background = &*bg});
    // Output pixel x sees the picture at (x + 0.5) / 2 - 0.5.
    for (auto [x, y] : {std::pair{2, 40}, {97, 40}, {50, 75}, {10, 3}})
        EXPECT_NEAR(img.at(x, y), sample(*bg, (x + 0.5) / 2 - 0.5, (y + 0.5) / 2 - 0.5), 0.5) << x << "," << y;
    EXPECT_NEAR(img.at(50, 13), 0.15 * 255, 1);  // the negative label's dark surround, inside the square
    EXPECT_NEAR(img.at(67, 40), 0.85 * 255, 1);  // its light ring
}

TEST(RenderImage, RefusesBadOptions) {
    const Tag tag = tagFor("4abcdefgh", TagType::Ring);
    const TagPose pose{.centreX = 10, .centreY = 10, .radius = 5};
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const GreyImage empty;
    // Each entry alone must be refused: a size out of range, supersample 0 or 17, a light level of
    // 1.5, NaN levels or sigmas, a negative blur, or an empty background.
    const RenderOptions bad[] = {
        {.width = 0}, {.height = -3}, {.width = kMaxImageSide + 1}, {.supersample = 0}, {.supersample = 17},
        {.light = 1.5}, {.dark = nan}, {.blurSigma = -1}, {.noiseSigma = nan}, {.background = &empty},
    };
    for (const RenderOptions& options : bad) {
        const auto img = renderTag(tag, pose, options);
        ASSERT_FALSE(img);
        EXPECT_FALSE(img.error().empty());
    }
    // A pose the geometry refuses makes the render fail too.
    EXPECT_FALSE(renderTag(tag, {.radius = 0}, {}));
}
