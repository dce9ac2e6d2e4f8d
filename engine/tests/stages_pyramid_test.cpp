// Pyramid levels by 2 x 2 means and the Sobel gradient with direction codes.
#include "stages_fixtures.h"

#include "../src/sx_stages.h"

namespace {

// Gradient images of a level, pixels not written keeping the value 77.
struct GradientImages {
    OwnedImage amplitude;
    OwnedImage direction;
    explicit GradientImages(OwnedImage& level)
        : amplitude(level.image.width, level.image.height, 77), direction(level.image.width, level.image.height, 77) {
        sx_gradient(level.get(), amplitude.get(), direction.get(), 4, 2);
    }
};

}  // namespace

TEST(Gradient, StepEdgesGiveTheirDirectionCodes) {
    // Pixel values by position relative to the centre pixel (2, 2) of a 5 x 5 level.
    struct Case {
        const char* name;
        int (*value)(int dx, int dy);
        int amplitude;
        int code;
    };
    const Case cases[] = {
        {"dark left, bright right", [](int dx, int) { return dx > 0 ? 100 : 0; }, 50, 7},
        {"bright left, dark right", [](int dx, int) { return dx > 0 ? 0 : 100; }, 50, 4},
        {"bright below", [](int, int dy) { return dy > 0 ? 100 : 0; }, 50, 6},
        {"bright above", [](int, int dy) { return dy > 0 ? 0 : 100; }, 50, 2},
        // Brighter up and to the right: Gx = -Gy > 0.
        {"diagonal up-right", [](int dx, int dy) { return 50 + 10 * (dx - dy); }, 20, 1},
        // Brighter down and to the right: Gx = Gy > 0.
        {"diagonal down-right", [](int dx, int dy) { return 50 + 10 * (dx + dy); }, 20, 7},
        {"uniform", [](int, int) { return 90; }, 0, 255},
    };
    for (const Case& c : cases) {
        OwnedImage level(5, 5);
        for (int y = 0; y < 5; ++y) {
            for (int x = 0; x < 5; ++x) level.at(x, y) = static_cast<uint8_t>(c.value(x - 2, y - 2));
        }
        GradientImages g(level);
        EXPECT_EQ(g.amplitude.at(2, 2), c.amplitude) << c.name;
        EXPECT_EQ(g.direction.at(2, 2), c.code) << c.name;
        // The outermost rows and columns are never written.
        EXPECT_EQ(g.direction.at(0, 2), 77) << c.name;
        EXPECT_EQ(g.amplitude.at(4, 4), 77) << c.name;
    }
}

TEST(Gradient, AmplitudesUpToTheThresholdAreSuppressed) {
    // A vertical step of height h gives Gx = 4 h and amplitude h / 2.
    for (const auto& [step, kept] : {std::pair{8, false}, std::pair{9, false}, std::pair{10, true}}) {
        OwnedImage level(3, 3);
        for (int y = 0; y < 3; ++y) level.at(2, y) = static_cast<uint8_t>(step);
        GradientImages g(level);
        EXPECT_EQ(g.amplitude.at(1, 1), kept ? step / 2 : 0) << step;
        EXPECT_EQ(g.direction.at(1, 1), kept ? 7 : 255) << step;
    }
}

TEST(Gradient, LevelTooSmallGetsNoPixel) {
    OwnedImage level(8, 2);
    level.at(4, 1) = 200;
    GradientImages g(level);
    EXPECT_TRUE(std::all_of(g.direction.pixels.begin(), g.direction.pixels.end(), [](uint8_t v) { return v == 77; }));
}

TEST(Pyramid, TwoByTwoFloorMeanDropsTheOddRowAndColumn) {
    OwnedImage src(5, 5, 9);
    src.at(0, 0) = 1;
    src.at(1, 0) = 2;
    src.at(0, 1) = 3;
    src.at(1, 1) = 5;
    // The aligned variant rounds the steps down to 16, which these already are.
    for (auto div2 : {sx_div2_aligned, sx_div2_unaligned}) {
        OwnedImage dst(3, 3, 77);
        div2(src.image.data, 5, 5, src.image.step, dst.image.data, dst.image.step);
        EXPECT_EQ(dst.at(0, 0), 2);  // floor(11 / 4)
        EXPECT_EQ(dst.at(1, 1), 9);
        EXPECT_EQ(dst.at(2, 0), 77);  // a 2 x 2 destination
        EXPECT_EQ(dst.at(0, 2), 77);
    }
}
