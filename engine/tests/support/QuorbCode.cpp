#include "support/QuorbCode.h"


namespace quorbtest {
namespace {

constexpr int kSymbolBits = 5;
constexpr int kFieldSize = 32;                    // GF(2^5)
constexpr int kPrimitive = 0b100101;              // x^5 + x^2 + 1
constexpr int kTagSymbols = kCellCount / kSymbolBits;  // 16: the tag carries coefficients x^0 to x^15
constexpr int kPayloadBits = 50;

struct Field {
    std::array<int, 2 * kFieldSize> exp{};  // doubled so products need no modulo
    std::array<int, kFieldSize> log{};

    constexpr Field() {
        int v = 1;
        for (int i = 0; i < kFieldSize - 1; ++i) {
            exp[i] = v;
            log[v] = i;
            v <<= 1;
            if (v & kFieldSize) v ^= kPrimitive;
        }
        for (int i = kFieldSize - 1; i < 2 * kFieldSize; ++i) exp[i] = exp[i - (kFieldSize - 1)];
    }
    constexpr int mul(int a, int b) const {
        return (a == 0 || b == 0) ? 0 : exp[log[a] + log[b]];
    }
};

constexpr Field kField;

// g(x) = (x - alpha^1) ... (x - alpha^6), coefficients from x^0 up; g[6] = 1.
constexpr std::array<int, kParitySymbols + 1> generator() {
    std::array<int, kParitySymbols + 1> g{1};
    for (int root = 1; root <= kParitySymbols; ++root) {
        const int r = kField.exp[root];
        // Multiply by (x + r): subtraction is addition in GF(2^m).
        for (int j = kParitySymbols; j > 0; --j) g[j] = g[j - 1] ^ kField.mul(g[j], r);
        g[0] = kField.mul(g[0], r);
    }
    return g;
}

constexpr auto kGenerator = generator();

std::array<int, kTagSymbols> symbolsOf(const CellBits& cells) {
    std::array<int, kTagSymbols> symbols{};
    for (int s = 0; s < kTagSymbols; ++s)
        for (int b = 0; b < kSymbolBits; ++b) symbols[s] = (symbols[s] << 1) | (cells[kSymbolBits * s + b] & 1);
    return symbols;
}

}  // namespace

std::expected<CellBits, std::string> encodeCode(std::string_view code) {
    if (code.size() != kCodeLength)
        return std::unexpected("a code has 9 characters, not " + std::to_string(code.size()));
    std::array<int, kCodeLength> values{};
    for (int n = 0; n < kCodeLength; ++n) {
        const auto at = kAlphabet.find(code[n]);
        if (at == std::string_view::npos)
            return std::unexpected("character " + std::to_string(n + 1) + " of the code is not in the alphabet");
        values[n] = static_cast<int>(at);
    }
    if (values[0] < 4 || values[0] > 7) return std::unexpected("a code starts with one of \"4567\"");

    // Payload: two bits from the first character (its value minus 4), six from each other one.
    std::array<int, kPayloadBits> payload{};
    payload[0] = (values[0] - 4) >> 1;
    payload[1] = (values[0] - 4) & 1;
    for (int n = 1; n < kCodeLength; ++n)
        for (int b = 0; b < 6; ++b) payload[6 * n - 4 + b] = (values[n] >> (5 - b)) & 1;

    // Data symbol i is the coefficient of x^(6 + i); the parity symbols are the remainder of
    // that polynomial by g(x), which makes the whole word a multiple of g(x).
    std::array<int, kTagSymbols> word{};
    for (int i = 0; i < kPayloadBits / kSymbolBits; ++i)
        for (int b = 0; b < kSymbolBits; ++b) word[kParitySymbols + i] = (word[kParitySymbols + i] << 1) | payload[kSymbolBits * i + b];
    std::array<int, kTagSymbols> rest = word;
    for (int degree = kTagSymbols - 1; degree >= kParitySymbols; --degree) {
        const int lead = rest[degree];
        if (lead == 0) continue;
        for (int j = 0; j <= kParitySymbols; ++j) rest[degree - kParitySymbols + j] ^= kField.mul(lead, kGenerator[j]);
    }
    for (int s = 0; s < kParitySymbols; ++s) word[s] = rest[s];

    CellBits cells{};
    for (int s = 0; s < kTagSymbols; ++s)
        for (int b = 0; b < kSymbolBits; ++b)
            cells[kSymbolBits * s + b] = static_cast<std::uint8_t>((word[s] >> (kSymbolBits - 1 - b)) & 1);
    return cells;
}

std::string cellsToString(const CellBits& cells) {
    std::string text(kCellCount, '0');
    for (int c = 0; c < kCellCount; ++c)
        if (cells[c]) text[c] = '1';
    return text;
}

std::array<int, kParitySymbols> syndromes(const CellBits& cells) {
    const auto word = symbolsOf(cells);
    std::array<int, kParitySymbols> result{};
    for (int j = 1; j <= kParitySymbols; ++j) {
        // Horner's rule at alpha^j, from the highest coefficient down.
        int value = 0;
        for (int s = kTagSymbols - 1; s >= 0; --s) value = kField.mul(value, kField.exp[j]) ^ word[s];
        result[j - 1] = value;
    }
    return result;
}

}  // namespace quorbtest
