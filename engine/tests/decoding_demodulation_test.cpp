// Demodulation and Reed-Solomon decoding of rendered tags read through their
// true homography.
#include "decoding_fixtures.h"

#include "ombrix/sx_testing.h"

#include <string>
#include <vector>

namespace {

const sx_demod_options kDefaults = sx_options_make_default().demodulation;

struct Decoded {
    int32_t status;
    std::string code;
};

Decoded decode(RenderedTag& tag, int32_t polarity, int32_t type, const sx_demod_options& o = kDefaults) {
    sx_image_u8 level0 = tag.level0();
    double H[9];
    std::copy(tag.view.homography.begin(), tag.view.homography.end(), H);
    const sx_matrix_f64 Hm = sx_matrix_wrap_array_f64(H, 3, 3);
    char code[10] = {};
    const int32_t status = vx_demod_decode(&level0, &Hm, polarity, type, code, &o);
    return {status, status == SX_OK ? std::string(code) : std::string()};
}

RenderedTag render_cells(const quorbtest::CellBits& cells, int type = 0, bool negative = false) {
    RenderSpec spec;
    spec.cells = cells;
    spec.type = type;
    spec.negative = negative;
    spec.pose = {321.3, 238.9, 110, 25, 70, 1000};
    spec.blur = 0.7;
    return render(spec);
}

// Flips every bit of the given 5-bit symbols (cells 5s to 5s + 4).
quorbtest::CellBits flip_symbols(quorbtest::CellBits cells, const std::vector<int>& symbols) {
    for (int s : symbols)
        for (int b = 0; b < 5; ++b) cells[5 * s + b] ^= 1;
    return cells;
}

}  // namespace

TEST(Demodulation, BothLayoutsAndBothPrintsDecode) {
    for (const char* code : {"4abcdefgh", "7()Zz09Aq", "5Hv3nQ8zL"}) {
        for (const int type : {0, 1}) {
            RenderedTag positive = render_cells(cells_of(code), type);
            EXPECT_EQ(decode(positive, 1, type).code, code) << type;
            // Light-on-dark print seen through negative-gradient seeds (polarity 0).
            RenderedTag negative = render_cells(cells_of(code), type, true);
            EXPECT_EQ(decode(negative, 0, type).code, code) << type;
            // The other layout reads nothing sensible.
            EXPECT_NE(decode(positive, 1, 1 - type).code, code) << type;
        }
    }
}

TEST(Demodulation, PolarityZeroGivesTheComplementaryBits) {
    // The complement of a valid word is not a code word: reading the positive
    // print with polarity 0 must not give the code, while the negative print
    // read with polarity 1 gives the complement's decode, the same failure.
    const auto cells = cells_of("6Zq0xE3mP");
    RenderedTag positive = render_cells(cells);
    RenderedTag negative = render_cells(cells, 0, true);
    const Decoded a = decode(positive, 0, 0);
    const Decoded b = decode(negative, 1, 0);
    EXPECT_NE(a.code, "6Zq0xE3mP");
    EXPECT_EQ(a.status, b.status);
    // A complemented cell table rendered positive reads back as the original.
    quorbtest::CellBits inverted;
    for (int c = 0; c < 80; ++c) inverted[c] = 1 - cells[c];
    RenderedTag complement = render_cells(inverted);
    EXPECT_EQ(decode(complement, 0, 0).code, "6Zq0xE3mP");
}

TEST(Demodulation, SymbolErrorsAreCorrectedUpToTwo) {
    const auto cells = cells_of("5k2Rw9Tb(");
    const std::vector<std::pair<std::vector<int>, bool>> cases = {
        {{7}, true}, {{0, 12}, true}, {{3, 9}, true}, {{1, 6, 14}, false}};
    for (const auto& [symbols, accepted] : cases) {
        RenderedTag tag = render_cells(flip_symbols(cells, symbols));
        const Decoded d = decode(tag, 1, 0);
        if (accepted) {
            EXPECT_EQ(d.status, SX_OK);
            EXPECT_EQ(d.code, "5k2Rw9Tb(");
        } else {
            EXPECT_EQ(d.status, 22);
        }
    }
    RenderedTag four = render_cells(flip_symbols(cells, {2, 5, 10, 15}));
    const int32_t status = decode(four, 1, 0).status;
    EXPECT_TRUE(status == 22 || status == 23 || status == 24) << status;
}

TEST(Demodulation, RefusedPatches) {
    // A uniform (black, so that bilinear sampling is exact) patch: every
    // difference is 0, class 0 stays empty.
    {
        RenderedTag tag = render_cells(quorbtest::CellBits{});
        std::fill(tag.image.pixels.begin(), tag.image.pixels.end(), 0);
        EXPECT_EQ(decode(tag, 1, 0).status, 18);
    }
    // One or 79 dark cells: too few or too many.
    for (const int dark : {1, 79}) {
        quorbtest::CellBits cells{};
        for (int c = 0; c < dark; ++c) cells[c] = 1;
        RenderedTag tag = render_cells(cells);
        EXPECT_EQ(decode(tag, 1, 0).status, 20) << dark;
    }
    // Valid words the decoder refuses: seven "0", seven brackets.
    for (const char* code : {"40000000a", "4()()()(a"}) {
        RenderedTag tag = render_cells(cells_of(code));
        EXPECT_EQ(decode(tag, 1, 0).status, 25) << code;
    }
    // The brightness check: a low-contrast print fails a demanding threshold.
    {
        RenderedTag tag = render_cells(cells_of("4abcdefgh"));
        sx_demod_options strict = kDefaults;
        strict.min_delta_inter_class = 0.9f;
        EXPECT_EQ(decode(tag, 1, 0, strict).status, 32);
        strict = kDefaults;
        strict.test_delta_centroid = 1;
        strict.min_delta_centroid = 0.9f;
        EXPECT_EQ(decode(tag, 1, 0, strict).status, 32);
    }
}

TEST(Demodulation, AllocationFailuresReturnAStatusAndLeakNothing) {
    // Two syndromes non-zero so the decoder needs its locator rows too.
    RenderedTag tag = render_cells(flip_symbols(cells_of("4abcdefgh"), {4}));
    const int32_t live = sx_testing_live_allocations();
    for (int32_t n = 1;; ++n) {
        sx_testing_fail_allocation(n);
        const Decoded d = decode(tag, 1, 0);
        const int32_t made = sx_testing_allocation_count();
        sx_testing_fail_allocation(0);
        EXPECT_EQ(sx_testing_live_allocations(), live) << n;
        if (made < n) {
            EXPECT_EQ(d.code, "4abcdefgh");  // every allocation made: decoded
            break;
        }
        // The locator rows (the fifth allocation) give 23, everything else 1.
        EXPECT_EQ(d.status, n == 5 ? 23 : SX_ERR_ALLOCATION) << n;
    }
}

TEST(ReedSolomon, CorrectsUpToThreeSymbolsAndReportsWhatItCouldNot) {
    const int32_t primitive[6] = {1, 0, 1, 0, 0, 1};
    const auto cells = cells_of("7Q2xR9mKp");
    auto bits_of = [&](const quorbtest::CellBits& c) {
        std::array<int32_t, 155> bits{};
        for (int i = 0; i < 80; ++i) bits[i] = c[i];
        return bits;
    };
    std::array<int32_t, 125> data{};
    int32_t corrected = -1;
    auto clean = bits_of(cells);
    ASSERT_EQ(decode_rs(clean.data(), 5, 25, primitive, data.data(), &corrected), SX_OK);
    EXPECT_EQ(corrected, 0);
    for (int i = 0; i < 50; ++i) EXPECT_EQ(data[i], cells[30 + i]) << i;

    for (const std::vector<int>& symbols : std::vector<std::vector<int>>{{0}, {15, 2}, {4, 8, 11}}) {
        auto noisy = bits_of(flip_symbols(cells, symbols));
        data.fill(-1);
        ASSERT_EQ(decode_rs(noisy.data(), 5, 25, primitive, data.data(), &corrected), SX_OK);
        EXPECT_EQ(corrected, static_cast<int32_t>(symbols.size()));
        for (int i = 0; i < 50; ++i) EXPECT_EQ(data[i], cells[30 + i]) << i;
    }
    auto hopeless = bits_of(flip_symbols(cells, {1, 3, 5, 7, 9}));
    const int32_t status = decode_rs(hopeless.data(), 5, 25, primitive, data.data(), &corrected);
    if (status != SX_OK) {
        EXPECT_TRUE(status == 23 || status == 24) << status;
        EXPECT_EQ(corrected, 4);
    }
}

TEST(Codes, NumbersOfCodes) {
    EXPECT_EQ(sx_vxcode_str9_to_num54("000000001"), 1u);
    EXPECT_EQ(sx_vxcode_str9_to_num54(")))))))))"), (uint64_t{1} << 54) - 1);
    EXPECT_EQ(sx_vxcode_str9_to_num54("400000000"), uint64_t{4} << 48);
}
