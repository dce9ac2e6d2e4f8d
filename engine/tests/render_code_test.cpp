#include "support/QuorbCode.h"

#include <gtest/gtest.h>

#include <string>

using namespace quorbtest;

namespace {

// Reads the payload back the way a decoder does: cells 30 to 79, first character from two bits,
// the others from six bits each, most significant first.
std::string payloadCode(const CellBits& cells) {
    auto bit = [&](int p) { return cells[30 + p]; };
    std::string code(1, kAlphabet[4 + 2 * bit(0) + bit(1)]);
    for (int n = 1; n < kCodeLength; ++n) {
        int value = 0;
        for (int p = 6 * n - 4; p <= 6 * n + 1; ++p) value = (value << 1) | bit(p);
        code += kAlphabet[value];
    }
    return code;
}

}  // namespace

TEST(RenderCode, KnownCodeGivesKnownCells) {
    const auto cells = encodeCode("4abcdefgh");
    ASSERT_TRUE(cells) << cells.error();
    EXPECT_EQ(cellsToString(*cells), "10111000010011010100011011101000001010001011001100001101001110001111010000010001");
}

TEST(RenderCode, EveryEncodedWordIsACodeWordCarryingItsCode) {
    // Includes codes the decoder refuses on purpose (seven "0", seven "(" or ")"): still drawable.
    for (const char* code : {"4abcdefgh", "400000000", "7))))))))", "5zZ(0a1b2", "6ABCDEFGH", "7Y(3)kq0W"}) {
        SCOPED_TRACE(code);
        const auto cells = encodeCode(code);
        ASSERT_TRUE(cells) << cells.error();
        for (int s : syndromes(*cells)) EXPECT_EQ(s, 0);
        EXPECT_EQ(payloadCode(*cells), code);
    }
}

TEST(RenderCode, AFlippedCellBreaksTheSyndromes) {
    const auto cells = encodeCode("5zZ(0a1b2");
    ASSERT_TRUE(cells);
    for (int c : {0, 4, 29, 30, 57, 79}) {
        SCOPED_TRACE(c);
        CellBits damaged = *cells;
        damaged[c] ^= 1;
        const auto s = syndromes(damaged);
        for (int j = 0; j < kParitySymbols; ++j) EXPECT_NE(s[j], 0);  // one symbol error touches every syndrome
    }
}

TEST(RenderCode, RefusesMalformedCodes) {
    for (const char* code : {"", "4abcdefg", "4abcdefghi", "8abcdefgh", "3abcdefgh", "(abcdefgh", "4abcdefg!", "4abc efgh"}) {
        SCOPED_TRACE(code);
        const auto cells = encodeCode(code);
        ASSERT_FALSE(cells);
        EXPECT_FALSE(cells.error().empty());
    }
}
