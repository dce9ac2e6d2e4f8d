// Ring demodulation and code decoding: the 80 cells are sampled through the
// full homography, their colours come from brightness differences between
// nearby cells, and the bits are checked and corrected with a shortened
// Reed-Solomon code RS(31, 25) over GF(32) before the 50 payload bits become
// the 9-character code.
#include "../sx_stages.h"

#include "ombrix/sx_homography.h"
#include "ombrix/sx_math.h"

#include <array>

namespace {

// Each cell is read through five samples, its centre and four offset copies, and is compared with
// four later cells, so kSamples is 400 and kPairs is 320.
constexpr int32_t kCells = 80;
constexpr int32_t kSamples = 5 * kCells;
constexpr int32_t kPairs = 4 * kCells;
constexpr int32_t kSymbolBits = 5;
constexpr int32_t kDataSymbols = 25;
// Only the first 80 of these bits come from cells; the other 75 stay zero, so the code is the full
// 31-symbol one with its top 15 symbols fixed at zero.
constexpr int32_t kCodeBits = 155;  // 31 symbols of 5 bits
// Coefficient of x^b at index b; decode_rs packs these bits into one mask and XORs it in whenever
// a doubled field element reaches bit 5.
constexpr int32_t kPrimitive[kSymbolBits + 1] = {1, 0, 1, 0, 0, 1};  // x^5 + x^2 + 1

// Exactly 64 characters, so every 6-bit value indexes a character.
constexpr const char* kAlphabet = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ()";

// Statuses returned in place of SX_OK by demodulate, decode_rs and vx_demod_decode; callers only
// compare the result with SX_OK.
constexpr int32_t kStatusClassEmpty = 18;
constexpr int32_t kStatusNoColour = 19;
constexpr int32_t kStatusDarkCount = 20;
constexpr int32_t kStatusInconsistent = 21;
constexpr int32_t kStatusTooManyCorrections = 22;
constexpr int32_t kStatusLocatorDegree = 23;
constexpr int32_t kStatusUncorrectable = 24;
constexpr int32_t kStatusUnlikelyCode = 25;
constexpr int32_t kStatusBrightness = 32;

// Integer lattice coordinates of the 80 honeycomb cells in cell order; Layout scales x and y by
// separate factors.
constexpr int32_t kHoneycomb[kCells][2] = {
    {-1, 9},  {-1, 7},  {-2, 8},  {-2, 6},  {-3, 7},  {-3, 5},  {-4, 6},  {-4, 4},  {-5, 3},  {-4, 2},
    {-5, 1},  {-4, 0},  {-5, -1}, {-4, -2}, {-5, -3}, {-4, -4}, {-4, -6}, {-3, -5}, {-3, -7}, {-2, -6},
    {-2, -8}, {-1, -7}, {-1, -9}, {0, -8},  {1, -9},  {1, -7},  {2, -8},  {2, -6},  {3, -7},  {3, -5},
    {4, -6},  {4, -4},  {5, -3},  {4, -2},  {5, -1},  {4, 0},   {5, 1},   {4, 2},   {5, 3},   {4, 4},
    {4, 6},   {3, 5},   {3, 7},   {2, 6},   {2, 8},   {1, 7},   {1, 9},   {0, 8},   {0, 6},   {1, 5},
    {1, 3},   {2, 4},   {2, 2},   {3, 3},   {3, 1},   {2, 0},   {3, -1},  {2, -2},  {3, -3},  {2, -4},
    {1, -3},  {1, -5},  {0, -4},  {0, -6},  {-1, -5}, {-1, -3}, {-2, -4}, {-2, -2}, {-3, -3}, {-3, -1},
    {-2, 0},  {-3, 1},  {-2, 2},  {-3, 3},  {-2, 4},  {-1, 3},  {-1, 5},  {0, 4},   {0, 2},   {-1, 1},
};

// The 400 sample points of a layout: the 80 cell centres, then four groups of
// the centres moved by e along one axis each.
struct Layout {
    // Index c holds the centre of cell c, and index 80 (g + 1) + c holds that centre moved by
    // offset group g.
    std::array<float, kSamples> x{}, y{};
    explicit Layout(int32_t type) {
        // Only type 1 selects the honeycomb; every other type gets the ring.
        const bool honeycomb = type == 1;
        const float e = honeycomb ? 0.02f : 0.015f;
        for (int32_t c = 0; c < kCells; ++c) {
            if (honeycomb) {
                x[c] = static_cast<float>(kHoneycomb[c][0]) * 0.099992f;
                y[c] = static_cast<float>(kHoneycomb[c][1]) * 0.05769556f;
            } else {
                // The 80 cells step 4.5 degrees round the full circle, alternating between two
                // radii: cell 0 sits at 85.5 degrees with radius 0.60, cell 1 at 90 degrees with
                // radius 0.67.
                const float angle = (85.5f + 4.5f * static_cast<float>(c)) * 3.1415927f / 180.0f;
                const float r = c % 2 == 0 ? 0.60f : 0.67f;
                x[c] = r * sx_cos_f32(angle);
                y[c] = r * sx_sin_f32(angle);
            }
        }
        // Ring: +x, -y, -x, +y. Honeycomb: -x, +y, +x, -y.
        const float ring[4][2] = {{e, 0}, {0, -e}, {-e, 0}, {0, e}};
        const float comb[4][2] = {{-e, 0}, {0, e}, {e, 0}, {0, -e}};
        // The two layouts visit the same four directions in a different order; group g of samples
        // then sits at offsets[g] from its cell.
        const float (*offsets)[2] = honeycomb ? comb : ring;
        for (int32_t g = 0; g < 4; ++g) {
            for (int32_t c = 0; c < kCells; ++c) {
                x[(g + 1) * kCells + c] = x[c] + offsets[g][0];
                y[(g + 1) * kCells + c] = y[c] + offsets[g][1];
            }
        }
    }
};

// Both layouts are built once, on the first call, and live until exit.
const Layout& layout(int32_t type) {
    static const Layout ring(0);
    static const Layout honeycomb(1);
    return type == 1 ? honeycomb : ring;
}

// Ascending three-way comparison of floats for sx_qsort.
int compare_floats(const void* a, const void* b) {
    const float x = *static_cast<const float*>(a);
    const float y = *static_cast<const float*>(b);
    return (x > y) - (x < y);
}

int32_t sign(int32_t v) { return v > 0 ? 1 : (v < 0 ? -1 : 0); }

// Pair p compares cell p / 4 with the cell p % 4 + 1 places after it.
int32_t first_cell(int32_t p) { return p / 4; }
// For example p = 7 compares cell 1 with cell 6, and p = 319 compares cell 79 with cell 3,
// wrapping round the ring.
int32_t second_cell(int32_t p) { return (p / 4 + p % 4 + 1) % kCells; }

// Cell colours from the cell means: bit c is 1 for a dark cell. Returns 0 or
// the status of the first test that fails.
int32_t demodulate(const float* mean, const sx_demod_options* options, std::array<int32_t, kCells>& bits) {
    // d[p] is positive when the second cell of the pair is brighter than the first.
    std::array<float, kPairs> d, ad;
    for (int32_t p = 0; p < kPairs; ++p) {
        d[p] = mean[second_cell(p)] - mean[first_cell(p)];
        ad[p] = sx_abs_f32(d[p]);
    }

    // Two classes of pair differences: nearly equal cells and different ones.
    auto* sorted = static_cast<float*>(sx_malloc(static_cast<int32_t>(sizeof(float)) * kPairs));
    // Nothing has been written to bits when this allocation fails.
    if (sorted == nullptr) return SX_ERR_ALLOCATION;
    for (int32_t p = 0; p < kPairs; ++p) sorted[p] = ad[p];
    sx_qsort(sorted, kPairs, static_cast<int32_t>(sizeof(float)), compare_floats);
    // The centroids start as the means of the 40 smallest and the 40 largest of the 320 absolute
    // differences.
    float m0 = 0.0f, m1 = 0.0f;
    for (int32_t i = 0; i < 40; ++i) {
        m0 += sorted[i];
        m1 += sorted[kPairs - 1 - i];
    }
    sx_free(sorted);
    m0 /= 40.0f;
    m1 /= 40.0f;
    std::array<int32_t, kPairs> cls;
    cls.fill(-1);
    // Two-means clustering of the absolute differences for at most four passes. Because cls starts
    // at -1, the first pass always counts as a change, and a value equally far from both centroids
    // joins class 1.
    for (int32_t pass = 0; pass < 4; ++pass) {
        bool changed = false;
        for (int32_t p = 0; p < kPairs; ++p) {
            const int32_t k = sx_abs_f32(ad[p] - m1) <= sx_abs_f32(ad[p] - m0) ? 1 : 0;
            changed = changed || k != cls[p];
            cls[p] = k;
        }
        if (!changed) break;
        float sum[2] = {0.0f, 0.0f};
        int32_t n[2] = {0, 0};
        for (int32_t p = 0; p < kPairs; ++p) {
            sum[cls[p]] += ad[p];
            ++n[cls[p]];
        }
        // An empty class would make its centroid a division by zero.
        if (n[0] == 0 || n[1] == 0) return kStatusClassEmpty;
        m0 = sum[0] / static_cast<float>(n[0]);
        m1 = sum[1] / static_cast<float>(n[1]);
    }

    // Votes from the pairs of different cells, then signs spread over pairs of
    // equal cells.
    const int32_t different = m0 <= m1 ? 1 : 0;
    // vote[c] falls when cell c is darker than its partner, so a negative total means a dark cell.
    std::array<int32_t, kCells> vote{};
    for (int32_t p = 0; p < kPairs; ++p) {
        if (cls[p] != different) continue;
        // Example: mean[3] = 40 and mean[5] = 200 give d = 160 and s = 1, so cell 3's vote drops
        // by one and cell 5's rises by one.
        const int32_t s = d[p] > 0.0f ? 1 : (d[p] < 0.0f ? -1 : 0);
        vote[first_cell(p)] -= s;
        vote[second_cell(p)] += s;
    }
    auto has_zero = [&] {
        for (int32_t v : vote)
            if (v == 0) return true;
        return false;
    };
    // A cell that no strong pair decided copies the sign of a decided partner in a near-equal
    // pair. Updates take effect at once, so a sign can travel along several pairs within one pass;
    // two passes are tried at most.
    for (int32_t pass = 0; pass < 2 && has_zero(); ++pass) {
        for (int32_t p = 0; p < kPairs; ++p) {
            if (cls[p] == different) continue;
            int32_t& a = vote[first_cell(p)];
            int32_t& b = vote[second_cell(p)];
            if (a == 0 && b != 0) a = sign(b);
            if (b == 0 && a != 0) b = sign(a);
        }
    }
    if (has_zero()) return kStatusNoColour;

    int32_t ones = 0;
    for (int32_t c = 0; c < kCells; ++c) {
        bits[c] = vote[c] < 0 ? 1 : 0;
        ones += bits[c];
    }
    // Requiring 3 to 77 dark cells also guarantees that both classes are non-empty, so the
    // extremes computed below are always set.
    if (ones < 3 || ones > 77) return kStatusDarkCount;

    int32_t contradictions = 0;
    for (int32_t p = 0; p < kPairs; ++p) {
        const int32_t product = vote[first_cell(p)] * vote[second_cell(p)];
        // A contradiction is a strong pair whose cells do not have opposite vote signs, or a
        // near-equal pair whose cells do not share a sign.
        if (cls[p] == different ? product >= 0 : product <= 0) ++contradictions;
    }

    // These start at plus and minus the largest float, so the first cell of each class replaces
    // them.
    float dark_lo = 3.4028235e38f, dark_hi = -3.4028235e38f, bright_lo = 3.4028235e38f, bright_hi = -3.4028235e38f;
    for (int32_t c = 0; c < kCells; ++c) {
        float& lo = bits[c] != 0 ? dark_lo : bright_lo;
        float& hi = bits[c] != 0 ? dark_hi : bright_hi;
        lo = mean[c] < lo ? mean[c] : lo;
        hi = mean[c] > hi ? mean[c] : hi;
    }
    // Each brightness test runs only when its option flag is set; every failure reports the same
    // status.
    if (options->test_delta_class != 0) {
        if (sx_abs_f32(bright_lo - dark_hi) < options->min_delta_inter_class) return kStatusBrightness;
        if (dark_hi - dark_lo > options->max_delta_intra_class || bright_hi - bright_lo > options->max_delta_intra_class)
            return kStatusBrightness;
    }
    if (options->test_delta_centroid != 0 && sx_abs_f32(m0 - m1) < options->min_delta_centroid)
        return kStatusBrightness;
    // Up to 50 of the 320 pairs may disagree with the chosen colours.
    if (contradictions > 50) return kStatusInconsistent;
    return SX_OK;
}

// GF(2^m) by powers and logarithms; log_of[0] is -1.
struct Field {
    // n is 2^m - 1; power has entries 0 to n with power[n] equal to power[0], and log_of is
    // indexed by field elements 0 to n.
    int32_t n;
    int32_t* power; // n + 1 entries
    int32_t* log_of;

    int32_t mul(int32_t a, int32_t b) const {
        // The product is found by adding the logarithms modulo n; a zero factor is handled first
        // because log_of[0] is -1.
        return a == 0 || b == 0 ? 0 : power[(log_of[a] + log_of[b]) % n];
    }
    // The quotient subtracts the logarithms, adding n to keep the exponent non-negative; the
    // divisor has to be non-zero.
    int32_t div(int32_t a, int32_t b) const { return a == 0 ? 0 : power[(log_of[a] - log_of[b] + n) % n]; }
    // a(x) at x = alpha^e, coefficients from x^0.
    int32_t eval(const int32_t* a, int32_t degree, int32_t e) const {
        int32_t v = 0;
        // Horner's rule from the highest coefficient down: for a = {3, 1} and e = 0 the result is
        // 1 · 1 XOR 3, which is 2.
        for (int32_t i = degree; i >= 0; --i) v = mul(v, power[e % n]) ^ a[i];
        return v;
    }
};

// The k data symbols follow the parity symbols, and each symbol gives m bits, most significant
// first.
void write_data_bits(const int32_t* symbols, int32_t m, int32_t k, int32_t parity, int32_t* data_bits) {
    for (int32_t i = 0; i < k; ++i)
        for (int32_t b = 0; b < m; ++b) data_bits[i * m + b] = (symbols[parity + i] >> (m - 1 - b)) & 1;
}

}  // namespace

extern "C" {

// Decodes n = 2^m - 1 symbols of m bits; it fills data_bits with k · m bits even when it fails,
// and n_corrected holds the error count, or t + 1 on failure.
int32_t decode_rs(const int32_t* bits, int32_t m, int32_t k, const int32_t* primitive, int32_t* data_bits,
                  int32_t* n_corrected) {
    // For m = 5 and k = 25: n = 31, two_t = 6 syndromes, and at most t = 3 symbol errors can be
    // corrected.
    const int32_t n = (1 << m) - 1;
    const int32_t two_t = n - k;
    const int32_t t = two_t / 2;

    // Field tables, the received symbols and the syndromes.
    auto* field_tables = static_cast<int32_t*>(sx_malloc(static_cast<int32_t>(sizeof(int32_t)) * 2 * (n + 1)));
    // The n received symbols are followed by the two_t syndromes.
    auto* symbols = static_cast<int32_t*>(sx_malloc(static_cast<int32_t>(sizeof(int32_t)) * (n + two_t + 1)));
    if (field_tables == nullptr || symbols == nullptr) {
        sx_free(field_tables);
        sx_free(symbols);
        return SX_ERR_ALLOCATION;
    }
    Field gf{n, field_tables, field_tables + n + 1};
    int32_t* syndrome = symbols + n;  // syndrome[j - 1] = r(alpha^j)
    {
        // Powers of alpha come from repeated doubling reduced by the primitive polynomial: with
        // x^5 + x^2 + 1, doubling 16 gives 32, and the reduction turns it into 5, so power[5] = 5.
        int32_t v = 1;
        for (int32_t i = 0; i < n; ++i) {
            gf.power[i] = v;
            gf.log_of[v] = i;
            v <<= 1;
            if (v & (1 << m)) {
                int32_t poly = 0;
                for (int32_t b = 0; b <= m; ++b) poly |= (primitive[b] & 1) << b;
                v ^= poly;
            }
        }
        gf.power[n] = gf.power[0];
        gf.log_of[0] = -1;
    }
    for (int32_t s = 0; s < n; ++s) {
        int32_t v = 0;
        // Symbol s is the coefficient of x^s and is read from bits s · m onward, most significant
        // first.
        for (int32_t b = 0; b < m; ++b) v = (v << 1) | (bits[s * m + b] & 1);
        symbols[s] = v;
    }
    bool clean = true;
    for (int32_t j = 1; j <= two_t; ++j) {
        syndrome[j - 1] = gf.eval(symbols, n - 1, j);
        clean = clean && syndrome[j - 1] == 0;
    }
    // With all syndromes zero the word is already valid, so its data is copied out unchanged.
    if (clean) {
        write_data_bits(symbols, m, k, two_t, data_bits);
        *n_corrected = 0;
        sx_free(field_tables);
        sx_free(symbols);
        return SX_OK;
    }

    // Berlekamp-Massey: the error locator C(x) with its previous form B(x).
    auto* rows = static_cast<int32_t*>(sx_calloc(3 * (two_t + 1), static_cast<int32_t>(sizeof(int32_t))));
    if (rows == nullptr) {
        sx_free(field_tables);
        sx_free(symbols);
        return kStatusLocatorDegree;
    }
    auto* scratch = static_cast<int32_t*>(sx_calloc(2 * (two_t + 1), static_cast<int32_t>(sizeof(int32_t))));
    if (scratch == nullptr) {
        sx_free(rows);
        sx_free(field_tables);
        sx_free(symbols);
        return SX_ERR_ALLOCATION;
    }
    int32_t* C = rows;
    int32_t* B = rows + (two_t + 1);
    int32_t* T = rows + 2 * (two_t + 1);
    // C is the current locator, B a copy saved at its last length change, shift the power of x
    // applied to B, and L the current locator length.
    C[0] = 1;
    B[0] = 1;
    int32_t L = 0;
    int32_t shift = 1;
    int32_t last = 1;  // discrepancy when B was last updated
    for (int32_t r = 0; r < two_t; ++r) {
        // delta is the discrepancy between syndrome r and the value the current C predicts from
        // the earlier syndromes.
        int32_t delta = syndrome[r];
        for (int32_t i = 1; i <= L; ++i) delta ^= gf.mul(C[i], syndrome[r - i]);
        if (delta == 0) {
            ++shift;
            continue;
        }
        const int32_t factor = gf.div(delta, last);
        for (int32_t i = 0; i <= two_t; ++i) T[i] = C[i];
        for (int32_t i = 0; i + shift <= two_t; ++i) C[i + shift] ^= gf.mul(factor, B[i]);
        // When 2L is at most r, the locator must grow: L becomes r + 1 - L, and the copy of C
        // taken before the update becomes the new B.
        if (2 * L <= r) {
            L = r + 1 - L;
            for (int32_t i = 0; i <= two_t; ++i) B[i] = T[i];
            last = delta;
            shift = 1;
        } else {
            ++shift;
        }
    }

    int32_t status = SX_OK;
    // A locator longer than t means more errors than the code can correct.
    if (L > t) {
        status = kStatusLocatorDegree;
    } else {
        // Chien search over alpha^1 .. alpha^n; a root alpha^i marks an error in
        // the coefficient of x^(n - i).
        int32_t* location = scratch;
        int32_t roots = 0;
        // A root at alpha^i puts an error at position n - i: with n = 31, a root at alpha^29 marks
        // symbol 2, and alpha^31 marks symbol 0. The search stops as soon as more than L roots are
        // found.
        for (int32_t i = 1; i <= n && roots <= L; ++i) {
            if (gf.eval(C, L, i) == 0) {
                if (roots < L) location[roots] = (n - i) % n;
                ++roots;
            }
        }
        // The locator has to split into exactly L distinct roots, or the errors cannot be located.
        if (roots != L) {
            status = kStatusUncorrectable;
        } else {
            // Forney: e = Omega(X^-1) / C'(X^-1), Omega = S(x) C(x) mod x^2t.
            int32_t* omega = scratch + (two_t + 1);
            // omega[i] is the coefficient of x^i in S(x)C(x) with i below 2t, where S has
            // syndrome[j] as its coefficient of x^j.
            for (int32_t i = 0; i < two_t; ++i) {
                int32_t v = 0;
                for (int32_t j = 0; j <= i && j <= L; ++j) v ^= gf.mul(C[j], syndrome[i - j]);
                omega[i] = v;
            }
            for (int32_t e = 0; e < roots; ++e) {
                const int32_t inverse = (n - location[e]) % n;  // exponent of X^-1
                const int32_t numerator = gf.eval(omega, two_t - 1, inverse);
                int32_t denominator = 0;
                // The formal derivative in characteristic 2 keeps only the odd terms: C_i x^i
                // contributes C_i x^(i-1) for odd i.
                for (int32_t i = 1; i <= L; i += 2)
                    denominator ^= gf.mul(C[i], gf.power[(inverse * (i - 1)) % n]);
                if (denominator == 0) {
                    status = kStatusUncorrectable;
                    break;
                }
                symbols[location[e]] ^= gf.div(numerator, denominator);
            }
        }
    }
    // Data bits are written on every path, including failure, and then hold the partly corrected
    // symbols.
    write_data_bits(symbols, m, k, two_t, data_bits);
    *n_corrected = status == SX_OK ? L : t + 1;
    sx_free(scratch);
    sx_free(rows);
    sx_free(field_tables);
    sx_free(symbols);
    return status;
}

// Packs the alphabet indexes of nine characters into 54 bits, six per character with the first
// character most significant; for example "00000000a" gives 10.
uint64_t sx_vxcode_str9_to_num54(const char* code) {
    uint64_t value = 0;
    for (int32_t i = 0; i < 9; ++i) {
        uint64_t v = 0;
        while (kAlphabet[v] != '\0' && kAlphabet[v] != code[i]) ++v;
        value = (value << 6) | (kAlphabet[v] != '\0' ? v : 255u);
    }
    return value;
}

int32_t vx_demod_decode(const sx_image_u8* level0, const sx_matrix_f64* full_homog, int32_t polarity,
                        int32_t quorb_type, char code[10], const sx_demod_options* options) {
    const Layout& points = layout(quorb_type);
    std::array<float, kSamples> px, py, v;
    // The sample points are in tag coordinates; the full homography maps them into level 0, where
    // they are read by bilinear interpolation.
    sx_apply_homog_f32(full_homog, points.x.data(), points.y.data(), kSamples, px.data(), py.data());
    sx_img_interp_bilin_u8(level0, px.data(), py.data(), kSamples, v.data(), 0.0f);
    std::array<float, kCells> mean;
    for (int32_t c = 0; c < kCells; ++c)
        mean[c] = (v[c] + v[c + 80] + v[c + 160] + v[c + 240] + v[c + 320]) / 5.0f;

    std::array<int32_t, kCells> cell_bits;
    const int32_t status = demodulate(mean.data(), options, cell_bits);
    if (status != SX_OK) return status;

    std::array<int32_t, kCodeBits> bits{};
    // With polarity 0 the bits are inverted, so bright cells read as 1; with any other polarity
    // dark cells read as 1.
    for (int32_t c = 0; c < kCells; ++c) bits[c] = polarity == 0 ? 1 - cell_bits[c] : cell_bits[c];
    auto* data = static_cast<int32_t*>(sx_malloc(static_cast<int32_t>(sizeof(int32_t)) * kDataSymbols * kSymbolBits));
    if (data == nullptr) return SX_ERR_ALLOCATION;
    int32_t corrected = 0;
    const int32_t rs = decode_rs(bits.data(), kSymbolBits, kDataSymbols, kPrimitive, data, &corrected);
    if (rs != SX_OK) {
        sx_free(data);
        return rs;
    }
    // The first character takes only 2 data bits, so it is always one of alphabet entries 4 to 7.
    code[0] = kAlphabet[4 + 2 * data[0] + data[1]];
    for (int32_t i = 1; i < 9; ++i) {
        int32_t value = 0;
        // Character i takes 6 bits, from 6i - 4 to 6i + 1, so the nine characters use data bits 0
        // to 49, the 50 payload bits.
        for (int32_t b = 6 * i - 4; b <= 6 * i + 1; ++b) value = (value << 1) | data[b];
        code[i] = kAlphabet[value <= 63 ? value : 0];
    }
    sx_free(data);
    // Three or more corrected symbols fail the decode, although the characters have already been
    // written.
    if (corrected >= 3) return kStatusTooManyCorrections;
    int32_t zeros = 0, brackets = 0;
    for (int32_t i = 0; i < 9; ++i) {
        zeros += code[i] == '0';
        brackets += code[i] == '(' || code[i] == ')';
    }
    // More than six zeros or more than six brackets among the nine characters makes the code
    // unlikely.
    if (zeros > 6 || brackets > 6) return kStatusUnlikelyCode;
    code[9] = '\0';
    return SX_OK;
}

void sx_demod_decode(const sx_image_u8* level0, sx_candidate* candidates, int32_t quorb_type, int32_t count,
                     const sx_demod_options* options) {
    // Only candidates at SX_STATE_FULL_HOMOG are decoded; a failed decode leaves the state
    // unchanged, and full_homog_m wraps the candidate's own full_homog array.
    for (int32_t i = 0; i < count; ++i) {
        sx_candidate& c = candidates[i];
        if (c.state != SX_STATE_FULL_HOMOG) continue;
        c.full_homog_m = sx_matrix_wrap_array_f64(c.full_homog, 3, 3);
        if (vx_demod_decode(level0, &c.full_homog_m, c.polarity, quorb_type, c.code, options) == SX_OK)
            c.state = SX_STATE_DECODED;
    }
}

}  // extern "C"
