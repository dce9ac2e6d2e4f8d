// Edge seeds on hand-made direction images.
#include "stages_fixtures.h"

#include "../src/sx_stages.h"

namespace {

constexpr int kDirections[8][2] = {{1, 1}, {1, 0}, {1, -1}, {0, -1}, {-1, -1}, {-1, 0}, {-1, 1}, {0, 1}};

struct Seeds {
    std::vector<sx_point2_i> positive = std::vector<sx_point2_i>(SX_MAX_SEEDS);
    std::vector<sx_point2_i> negative = std::vector<sx_point2_i>(SX_MAX_SEEDS);
    int32_t n_positive = -1;
    int32_t n_negative = -1;

    void run(OwnedImage& direction, int32_t n_steps, int32_t do_positive = 1, int32_t do_negative = 1) {
        sx_seeds(direction.get(), n_steps, 2, do_positive, positive.data(), &n_positive, do_negative, negative.data(),
                 &n_negative);
    }
};

// A direction image of 255 with a seed of code c and polarity at (x, y) for n steps.
void draw_seed(OwnedImage& d, int x, int y, int c, int n, bool positive) {
    const int sign = positive ? -1 : 1;  // positive seeds rise along B = -A
    d.at(x, y) = static_cast<uint8_t>(c);
    for (int k = 1; k <= n; ++k) d.at(x + sign * k * kDirections[c][0], y + sign * k * kDirections[c][1]) = static_cast<uint8_t>((c + 1) % 8);
    for (int k = 1; k < n; ++k) d.at(x - sign * k * kDirections[c][0], y - sign * k * kDirections[c][1]) = static_cast<uint8_t>(c);
}

}  // namespace

TEST(Seeds, EveryCodeAndPolarityAtTheCentreOfTheSmallestImage) {
    for (int c = 0; c < 8; ++c) {
        for (const bool positive : {true, false}) {
            OwnedImage d(9, 9, 255);
            draw_seed(d, 4, 4, c, 3, positive);
            Seeds s;
            s.run(d, 3);
            EXPECT_EQ(s.n_positive, positive ? 1 : 0) << c;
            EXPECT_EQ(s.n_negative, positive ? 0 : 1) << c;
            const sx_point2_i p = positive ? s.positive[0] : s.negative[0];
            EXPECT_EQ(std::pair(p.x, p.y), std::pair(4, 4)) << c;
            // A pixel of the rising side without edge rejects it.
            const int sign = positive ? -1 : 1;
            d.at(4 + sign * 3 * kDirections[c][0], 4 + sign * 3 * kDirections[c][1]) = 255;
            s.run(d, 3);
            EXPECT_EQ(s.n_positive + s.n_negative, 0) << c;
        }
    }
    OwnedImage narrow(8, 9, 255);
    draw_seed(narrow, 4, 4, 2, 3, true);
    Seeds s;
    s.run(narrow, 3);
    EXPECT_EQ(s.n_positive, 0);
}

TEST(Seeds, StepCountsOutsideOneToThreeMeanFour) {
    struct Case {
        int32_t n_steps;
        int drawn;
        bool found;
    };
    const Case cases[] = {{1, 1, true}, {3, 3, true}, {0, 3, false}, {0, 4, true}, {7, 3, false}, {7, 4, true}, {4, 4, true}};
    for (const Case& c : cases) {
        OwnedImage d(15, 15, 255);
        draw_seed(d, 7, 7, 5, c.drawn, true);
        Seeds s;
        s.run(d, c.n_steps);
        EXPECT_EQ(s.n_positive, c.found ? 1 : 0) << c.n_steps << " " << c.drawn;
    }
}

TEST(Seeds, StraightEdgeGivesNone) {
    OwnedImage d(40, 40, 255);
    for (int y = 0; y < 40; ++y) d.at(20, y) = 7;
    Seeds s;
    s.run(d, 3);
    EXPECT_EQ(s.n_positive, 0);
    EXPECT_EQ(s.n_negative, 0);
}

TEST(Seeds, ListStopsAtItsCapacityKeepingTheFirstInRasterOrder) {
    // Columns of code 0 then 1 (x rising) make every code-0 pixel a negative
    // seed of n = 1 (A(0) = (1, 1) meets code 1); so many that the list fills.
    const int w = 200, h = 100;
    OwnedImage d(w, h, 255);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) d.at(x, y) = static_cast<uint8_t>(x % 2);
    }
    Seeds s;
    s.n_positive = 12;
    s.run(d, 1, 0, 1);
    EXPECT_EQ(s.n_positive, 12);  // not scanned
    ASSERT_EQ(s.n_negative, SX_MAX_SEEDS);
    EXPECT_EQ(std::pair(s.negative[0].x, s.negative[0].y), std::pair(2, 2));
    EXPECT_EQ(std::pair(s.negative[1].x, s.negative[1].y), std::pair(4, 2));
    // 98 seeds per row (x = 2, 4, ... 196): the last one is seed 8191.
    const sx_point2_i last = s.negative[SX_MAX_SEEDS - 1];
    EXPECT_EQ(std::pair(last.x, last.y), std::pair(2 + 2 * (8191 % 98), 2 + 8191 / 98));
}
