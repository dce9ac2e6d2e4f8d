#pragma once
// From a 9-character tag code to the 80 cells of the tag: 50 payload bits protected by a
// shortened Reed-Solomon code over GF(32).

#include <array>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace quorbtest {

inline constexpr int kCellCount = 80;
inline constexpr int kCodeLength = 9;
inline constexpr int kParitySymbols = 6;

// Character values 0 to 63.
inline constexpr std::string_view kAlphabet =
    "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ()";

// One entry per cell, 1 for a cell drawn dark on a positive print.
using CellBits = std::array<std::uint8_t, kCellCount>;

// Encodes a code: 9 characters of the alphabet, the first one of "4567". Codes the decoder
// refuses on purpose (many "0", "(" or ")") are still encoded. Errors are readable messages.
std::expected<CellBits, std::string> encodeCode(std::string_view code);

// The cells as a text of 80 characters "0" and "1", cell 0 first.
std::string cellsToString(const CellBits& cells);

// The six syndromes of the code word the cells hold (all 0 for a valid word).
std::array<int, kParitySymbols> syndromes(const CellBits& cells);

}  // namespace quorbtest
