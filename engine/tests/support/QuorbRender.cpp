/*
 * Rasterises a quorb tag through the pose's homography into a grey image, and reads and writes
 * such images as PNG. renderTag validates the options, builds the view, inverts its homography,
 * then for each pixel inside drawnBox averages n×n samples mapped back to tag coordinates and
 * classified by isDarkAt, which relies on cell tables built once per type. The float image, 0 to
 * 1, then goes through the optional blur, and last through the seeded noise and rounding to 8
 * bits. Pixels outside the box keep the surround or the stretched background.
 */
#include "support/QuorbRender.h"

#include <lodepng.h>

#include "platform/foundation/AtomicFile.h"
#include "platform/media/ImageLimits.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace quorbtest {
namespace {

constexpr double kDegree = std::numbers::pi / 180.0;
// 80 steps of 4.5 degrees make the full turn, so cell c sits at 85.5 + 4.5 c degrees: cell 1 at 90
// and cell 61 at 360.
constexpr double kRingCellStepDeg = 4.5;
constexpr double kRingCellFirstDeg = 85.5;
constexpr double kIslandCentreDeg = 270;  // the tag point (0, -0.875)

using CellTable = std::array<std::array<double, 2>, kCellCount>;

// Honeycomb grid positions (i, j) of the 80 cells; a cell sits at (i * dx, j * dy).
constexpr int kHoneycombGrid[kCellCount][2] = {
    {-1, 9},  {-1, 7},  {-2, 8},  {-2, 6},  {-3, 7},  {-3, 5},  {-4, 6},  {-4, 4},  {-5, 3},  {-4, 2},
    {-5, 1},  {-4, 0},  {-5, -1}, {-4, -2}, {-5, -3}, {-4, -4}, {-4, -6}, {-3, -5}, {-3, -7}, {-2, -6},
    {-2, -8}, {-1, -7}, {-1, -9}, {0, -8},  {1, -9},  {1, -7},  {2, -8},  {2, -6},  {3, -7},  {3, -5},
    {4, -6},  {4, -4},  {5, -3},  {4, -2},  {5, -1},  {4, 0},   {5, 1},   {4, 2},   {5, 3},   {4, 4},
    {4, 6},   {3, 5},   {3, 7},   {2, 6},   {2, 8},   {1, 7},   {1, 9},   {0, 8},   {0, 6},   {1, 5},
    {1, 3},   {2, 4},   {2, 2},   {3, 3},   {3, 1},   {2, 0},   {3, -1},  {2, -2},  {3, -3},  {2, -4},
    {1, -3},  {1, -5},  {0, -4},  {0, -6},  {-1, -5}, {-1, -3}, {-2, -4}, {-2, -2}, {-3, -3}, {-3, -1},
    {-2, 0},  {-3, 1},  {-2, 2},  {-3, 3},  {-2, 4},  {-1, 3},  {-1, 5},  {0, 4},   {0, 2},   {-1, 1},
};
constexpr double kHoneycombDx = 0.099992;
constexpr double kHoneycombDy = 0.05769556;

// Ring cells alternate between radius 0.60 (even cells) and 0.67 (odd cells); cell 1, for
// instance, lands at about (0, 0.67).
CellTable makeCells(TagType type) {
    CellTable t{};
    for (int c = 0; c < kCellCount; ++c) {
        if (type == TagType::Honeycomb) {
            t[c] = {kHoneycombGrid[c][0] * kHoneycombDx, kHoneycombGrid[c][1] * kHoneycombDy};
        } else {
            const double angle = (kRingCellFirstDeg + kRingCellStepDeg * c) * kDegree;
            const double r = (c % 2 == 0) ? 0.60 : 0.67;
            t[c] = {r * std::cos(angle), r * std::sin(angle)};
        }
    }
    return t;
}

// Both tables are built once, on the first call, as function-local statics; any type other than
// Honeycomb gets the ring table.
const CellTable& cells(TagType type) {
    static const CellTable ring = makeCells(TagType::Ring);
    static const CellTable honeycomb = makeCells(TagType::Honeycomb);
    return type == TagType::Honeycomb ? honeycomb : ring;
}

// Angle of a tag point in degrees, in [0, 360).
double angleDeg(double u, double v) {
    const double a = std::atan2(v, u) / kDegree;
    // atan2 gives (-180, 180]; negative angles are moved up by a full turn.
    return a < 0 ? a + 360 : a;
}

// Smallest angular distance in degrees.
double angleGap(double a, double b) {
    // fmod folds differences beyond a turn; 350 and 10 give 340 one way, so the answer is the 20
    // the other way round.
    const double d = std::fmod(std::abs(a - b), 360.0);
    return std::min(d, 360 - d);
}

bool inDisc(const std::array<double, 2>& centre, double radius, double u, double v) {
    const double du = u - centre[0], dv = v - centre[1];
    // Points on the rim count as inside.
    return du * du + dv * dv <= radius * radius;
}

// Classifies by radius from the outside in: beyond the unit circle is the light surround, the
// outer ring from 0.75 is dark, and only the inner disc reaches the cell tests.
bool darkOnPositive(const Tag& tag, double u, double v) {
    const double r = std::hypot(u, v);
    if (r > 1) return false;
    const auto& centres = cells(tag.type);
    if (tag.type == TagType::Honeycomb) {
        if (r >= kInnerRadius) return true;
        // The order of tests sets the bands: marks only within [0.60, 0.69], light between 0.69
        // and 0.75, and the cells only at radius 0.60 or less, where all 80 discs are tested.
        if (r >= kMarkInner && r <= kMarkOuter) {
            const double a = angleDeg(u, v);
            for (double mark : kMarkCentresDeg)
                if (angleGap(a, mark) <= kMarkWidthDeg / 2) return true;
            return false;
        }
        if (r > kMarkInner) return false;
        for (int c = 0; c < kCellCount; ++c)
            if (tag.cells[c] && inDisc(centres[c], kHoneycombCellRadius, u, v)) return true;
        return false;
    }
    // Inside the dark ring only the island band, within 6.75 degrees of 270, is light.
    if (r >= kInnerRadius) {
        const bool island = r >= kIslandInner && r <= kIslandOuter &&
                            angleGap(angleDeg(u, v), kIslandCentreDeg) <= kIslandWidthDeg / 2;
        return !island;
    }
    // Cells lie between radius 0.57 and 0.70: test the three nearest by angle.
    if (r < 0.60 - kRingCellRadius || r > 0.67 + kRingCellRadius) return false;
    // Rounds to the cell of closest angle: 1 degree gives (1 - 85.5) / 4.5 ≈ -18.8, so -19, and
    // the loop tests -20 to -18, cells 60, 61 and 62. The neighbours are needed because a disc of
    // radius 0.03 at radius 0.60 spans about 2.9 degrees each way, more than the half step of
    // 2.25.
    const int nearest = static_cast<int>(std::lround((angleDeg(u, v) - kRingCellFirstDeg) / kRingCellStepDeg));
    for (int k = nearest - 1; k <= nearest + 1; ++k) {
        // C++ % keeps the sign of k, so adding 80 before the second % maps -19 to 61.
        const int c = ((k % kCellCount) + kCellCount) % kCellCount;
        if (tag.cells[c] && inDisc(centres[c], kRingCellRadius, u, v)) return true;
    }
    return false;
}

struct PixelBox {
    int x0, y0, x1, y1;  // inclusive
};

// Pixels that may see anything but the plain surround (or the background): the projection of
// a polygon around the drawn part of the tag, or the whole image when some of it is behind the
// camera.
PixelBox drawnBox(const Mat3& h, bool onLabel, int width, int height) {
    std::vector<std::array<double, 2>> outline;
    if (onLabel) {
        for (double sx : {-1.0, 1.0})
            for (double sy : {-1.0, 1.0}) outline.push_back({sx * kLabelHalfSide, sy * kLabelHalfSide});
    } else {
        constexpr int kSides = 64;
        // 1 / cos(pi/64) is the circumradius of a 64-gon whose edges touch the unit circle, so the
        // circle lies wholly inside it.
        const double r = 1 / std::cos(std::numbers::pi / kSides);  // the polygon encloses the circle
        for (int i = 0; i < kSides; ++i) {
            const double a = 2 * std::numbers::pi * i / kSides;
            outline.push_back({r * std::cos(a), r * std::sin(a)});
        }
    }
    double xmin = INFINITY, ymin = INFINITY, xmax = -INFINITY, ymax = -INFINITY;
    for (const auto& [u, v] : outline) {
        // A vertex on or behind the camera's plane (w <= 0) gives no usable bound, so every pixel
        // is sampled.
        if (!(h[6] * u + h[7] * v + h[8] > 0)) return {0, 0, width - 1, height - 1};
        const auto [x, y] = mapPoint(h, u, v);
        xmin = std::min(xmin, x), xmax = std::max(xmax, x);
        ymin = std::min(ymin, y), ymax = std::max(ymax, y);
    }
    // One pixel of margin for the pixel squares; clamped in floating point before converting.
    auto toPixel = [](double v, int size) { return static_cast<int>(std::clamp(v, 0.0, size - 1.0)); };
    return {toPixel(std::floor(xmin) - 1, width), toPixel(std::floor(ymin) - 1, height),
            toPixel(std::ceil(xmax) + 1, width), toPixel(std::ceil(ymax) + 1, height)};
}

// The background stretched over the image, bilinear, as brightness 0 to 1.
std::vector<float> stretch(const GreyImage& bg, int width, int height) {
    std::vector<float> out(static_cast<std::size_t>(width) * height);
    auto coord = [](int i, int from, int to) {
        // Maps pixel centres onto pixel centres: spreading a 100-wide picture over 200 pixels puts
        // x = 1 at 1.5 * 100 / 200 - 0.5 = 0.25, and x = 0 at -0.25, clamped to 0.
        return std::clamp((i + 0.5) * from / to - 0.5, 0.0, static_cast<double>(from - 1));
    };
    for (int y = 0; y < height; ++y) {
        const double fy = coord(y, bg.height, height);
        // y1 is held at the last row, so the bottom row blends with itself.
        const int y0 = static_cast<int>(fy), y1 = std::min(y0 + 1, bg.height - 1);
        const double ty = fy - y0;
        for (int x = 0; x < width; ++x) {
            const double fx = coord(x, bg.width, width);
            const int x0 = static_cast<int>(fx), x1 = std::min(x0 + 1, bg.width - 1);
            const double tx = fx - x0;
            const double top = bg.at(x0, y0) * (1 - tx) + bg.at(x1, y0) * tx;
            const double bottom = bg.at(x0, y1) * (1 - tx) + bg.at(x1, y1) * tx;
            out[static_cast<std::size_t>(y) * width + x] = static_cast<float>((top * (1 - ty) + bottom * ty) / 255);
        }
    }
    return out;
}

// Separable Gaussian, edges repeated.
void blur(std::vector<float>& img, int width, int height, double sigma) {
    // Three sigmas each side: sigma 1 gives 7 taps. The kernel is normalised to sum 1 so flat
    // areas keep their brightness.
    const int radius = static_cast<int>(std::ceil(3 * sigma));
    std::vector<double> kernel(2 * radius + 1);
    double sum = 0;
    for (int k = -radius; k <= radius; ++k) sum += kernel[k + radius] = std::exp(-0.5 * k * k / (sigma * sigma));
    for (double& k : kernel) k /= sum;
    std::vector<float> tmp(img.size());
    auto pass = [&](const std::vector<float>& src, std::vector<float>& dst, bool alongX) {
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                double acc = 0;
                for (int k = -radius; k <= radius; ++k) {
                    const int sx = alongX ? std::clamp(x + k, 0, width - 1) : x;
                    const int sy = alongX ? y : std::clamp(y + k, 0, height - 1);
                    acc += kernel[k + radius] * src[static_cast<std::size_t>(sy) * width + sx];
                }
                dst[static_cast<std::size_t>(y) * width + x] = static_cast<float>(acc);
            }
    };
    // Horizontal pass into tmp, then vertical back into img, so the result lands in the caller's
    // buffer.
    pass(img, tmp, true);
    pass(tmp, img, false);
}

// splitmix64: a small generator of our own so the noise is the same on every machine.
class Noise {
public:
    explicit Noise(std::uint64_t seed) : state_(seed) {}

    // Standard normal deviate (Box-Muller).
    double gaussian() {
        // The top 53 bits form the double; adding 1 before scaling keeps u1 above 0 so the log
        // stays finite. Each deviate draws two outputs and uses only the cosine branch.
        const double u1 = (static_cast<double>(next() >> 11) + 1) * 0x1.0p-53;  // (0, 1]
        const double u2 = static_cast<double>(next() >> 11) * 0x1.0p-53;        // [0, 1)
        return std::sqrt(-2 * std::log(u1)) * std::cos(2 * std::numbers::pi * u2);
    }

private:
    std::uint64_t next() {
        // The seed alone fixes the whole sequence, since each call only adds the fixed increment
        // to the state and mixes it.
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }

    std::uint64_t state_;
};

std::expected<void, std::string> checkOptions(const RenderOptions& o) {
    if (o.width < 1 || o.height < 1 || o.width > kMaxImageSide || o.height > kMaxImageSide)
        return std::unexpected("the image size must lie between 1 and " + std::to_string(kMaxImageSide));
    if (o.supersample < 1 || o.supersample > 16) return std::unexpected("the supersampling must lie between 1 and 16");
    // The negated comparisons reject NaN as well, since any comparison with NaN is false.
    for (double level : {o.light, o.dark})
        if (!(level >= 0 && level <= 1)) return std::unexpected("the light and dark levels must lie between 0 and 1");
    if (!(o.blurSigma >= 0 && o.blurSigma <= 100)) return std::unexpected("the blur must lie between 0 and 100 pixels");
    if (!(o.noiseSigma >= 0 && o.noiseSigma <= 255)) return std::unexpected("the noise must lie between 0 and 255 grey levels");
    // A background must hold exactly width × height pixels, as stretch reads it by index.
    if (o.background && (o.background->width < 1 || o.background->height < 1 ||
                         o.background->pixels.size() != static_cast<std::size_t>(o.background->width) * o.background->height))
        return std::unexpected("the background picture is empty or malformed");
    return {};
}

}  // namespace

// std::array::at throws std::out_of_range for a cell outside 0 to 79.
std::array<double, 2> cellCentre(TagType type, int cell) { return cells(type).at(cell); }

// A negative print inverts every answer, including the surround beyond the unit circle.
bool isDarkAt(const Tag& tag, double u, double v) { return darkOnPositive(tag, u, v) != tag.negative; }

std::expected<GreyImage, std::string> renderTag(const Tag& tag, const TagPose& pose, const RenderOptions& options) {
    if (auto ok = checkOptions(options); !ok) return std::unexpected(ok.error());
    const auto view = viewTag(pose);
    if (!view) return std::unexpected(view.error());
    // Rendering runs backwards: each sample point in the image goes through this inverse to find
    // where it falls on the tag.
    const auto toTag = inverse(view->homography);
    if (!toTag) return std::unexpected("the tag's homography cannot be inverted");
    const Mat3& g = *toTag;

    const int width = options.width, height = options.height;
    // Without a background the image starts as the print's surround: light on a positive print,
    // dark on a negative one.
    const double surround = tag.negative ? options.dark : options.light;
    const bool onLabel = options.background != nullptr;
    std::vector<float> img = onLabel ? stretch(*options.background, width, height)
                                     : std::vector<float>(static_cast<std::size_t>(width) * height, static_cast<float>(surround));

    const int n = options.supersample;
    // Pixels outside the box keep their first value, which is also what sampling would give there.
    const PixelBox box = drawnBox(view->homography, onLabel, width, height);
    for (int y = box.y0; y <= box.y1; ++y)
        for (int x = box.x0; x <= box.x1; ++x) {
            float& pixel = img[static_cast<std::size_t>(y) * width + x];
            const double behind = pixel;  // what shows off the label
            double sum = 0;
            for (int sy = 0; sy < n; ++sy)
                for (int sx = 0; sx < n; ++sx) {
                    // Sub-samples spread evenly over the pixel's square around its integer centre:
                    // with n = 4 the offsets are -0.375, -0.125, 0.125 and 0.375.
                    const double px = x + (sx + 0.5) / n - 0.5, py = y + (sy + 0.5) / n - 0.5;
                    const double w = g[6] * px + g[7] * py + g[8];
                    if (!(w > 0)) {  // the ray misses the tag's plane
                        sum += behind;
                        continue;
                    }
                    const double u = (g[0] * px + g[1] * py + g[2]) / w, v = (g[3] * px + g[4] * py + g[5]) / w;
                    // On a label, samples beyond the square show the background kept in behind.
                    if (onLabel && (std::abs(u) > kLabelHalfSide || std::abs(v) > kLabelHalfSide))
                        sum += behind;
                    else
                        sum += isDarkAt(tag, u, v) ? options.dark : options.light;
                }
            pixel = static_cast<float>(sum / (n * n));
        }

    // The blur works on the 0 to 1 floats, before noise and rounding.
    if (options.blurSigma > 0) blur(img, width, height, options.blurSigma);

    GreyImage out{width, height, std::vector<std::uint8_t>(img.size())};
    Noise noise(options.seed);
    // Noise is drawn in pixel index order from a fresh generator, so the same seed and size always
    // give the same noise field.
    for (std::size_t i = 0; i < img.size(); ++i) {
        double v = img[i] * 255.0;
        if (options.noiseSigma > 0) v += options.noiseSigma * noise.gaussian();
        // Clamping before rounding keeps the cast within 0 to 255.
        out.pixels[i] = static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0, 255.0)));
    }
    return out;
}

std::expected<GreyImage, std::string> readPng(const std::string& path) {
    // A regular file only: a FIFO or a device is refused, never waited on.
    const auto content = platform::readWholeFile(path);
    if (!content) return std::unexpected(content.error());
    const auto* bytes = reinterpret_cast<const unsigned char*>(content->data());
    unsigned w = 0, h = 0;
    // The size the header declares is checked before anything is decoded.
    lodepng::State state;
    // lodepng_inspect reads only the header, so the size limits apply before the decoder allocates
    // any pixels.
    if (const unsigned error = lodepng_inspect(&w, &h, &state, bytes, content->size()))
        return std::unexpected("cannot read " + path + ": " + lodepng_error_text(error));
    if (w < 1 || h < 1 || w > kMaxImageSide || h > kMaxImageSide ||
        std::uint64_t{w} * h > platform::kMaxPngPixels)
        return std::unexpected("the picture " + path + " is empty or too large");
    std::vector<unsigned char> rgba;
    if (const unsigned error = lodepng::decode(rgba, w, h, bytes, content->size(), LCT_RGBA, 8))
        return std::unexpected("cannot read " + path + ": " + lodepng_error_text(error));
    GreyImage img{static_cast<int>(w), static_cast<int>(h), std::vector<std::uint8_t>(static_cast<std::size_t>(w) * h)};
    for (std::size_t i = 0; i < img.pixels.size(); ++i) {
        const unsigned char* p = &rgba[4 * i];
        // Rec. 601 luma weights in thousandths, with 500 added to round; alpha is ignored. The
        // largest sum, 255 × 1000 + 500, still divides to 255.
        img.pixels[i] = static_cast<std::uint8_t>((299 * p[0] + 587 * p[1] + 114 * p[2] + 500) / 1000);
    }
    return img;
}

std::expected<void, std::string> writePng(const GreyImage& image, const std::string& path) {
    if (image.width < 1 || image.height < 1 ||
        image.pixels.size() != static_cast<std::size_t>(image.width) * image.height)
        return std::unexpected("the image is empty or malformed");
    std::vector<unsigned char> png;
    // Encoded as single-channel 8-bit grey, one byte per pixel as GreyImage holds them.
    if (const unsigned error = lodepng::encode(png, image.pixels, static_cast<unsigned>(image.width),
                                               static_cast<unsigned>(image.height), LCT_GREY, 8))
        return std::unexpected("cannot write " + path + ": " + lodepng_error_text(error));
    // A regular file only, and every byte of it written (a full disk says so).
    return platform::writeRegularFile(path, std::string_view(reinterpret_cast<const char*>(png.data()), png.size()),
                                      std::filesystem::perms(0644));
}

}  // namespace quorbtest
