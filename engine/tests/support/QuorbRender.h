#pragma once
// Draws synthetic quorb tags into 8-bit grey images: anti-aliased by supersampling, with
// optional blur, deterministic noise and a background picture.
//
// The tag in tag coordinates (outer radius 1, see QuorbGeometry.h), on a positive print: a dark
// ring from radius 0.75 to 1 around a light inner disc, on a light surround.
// - Ring tags (type 0): 80 cells on two radii, a dark disc for each cell whose bit is 1, and a
//   light island inside the ring centred on (0, -0.875) that gives the tag's rotation.
// - Honeycomb tags (type 1): 80 cells on a hexagonal grid and three dark marks just inside the
//   ring at 30, 90 and 270 degrees.
// A negative print swaps dark and light everywhere on the label.

#include "support/QuorbCode.h"
#include "support/QuorbGeometry.h"

#include <cstdint>
#include <expected>
#include <string>
#include <vector>

namespace quorbtest {

enum class TagType { Ring = 0, Honeycomb = 1 };

struct Tag {
    CellBits cells{};
    TagType type = TagType::Ring;
    bool negative = false;
};

// Layout, in tag units and degrees (angles from +x towards +y).
inline constexpr double kInnerRadius = 0.75;
inline constexpr double kRingCellRadius = 0.03;
inline constexpr double kIslandInner = 0.82;
inline constexpr double kIslandOuter = 0.93;
inline constexpr double kIslandWidthDeg = 13.5;
inline constexpr double kHoneycombCellRadius = 0.045;
inline constexpr double kMarkInner = 0.60;
inline constexpr double kMarkOuter = 0.69;
inline constexpr double kMarkWidthDeg = 10.5;
inline constexpr double kMarkCentresDeg[] = {30, 90, 270};
// With a background picture the tag sits on a square label of this half side.
inline constexpr double kLabelHalfSide = 1.5;

// Centre of a cell (0 to 79) in tag coordinates.
std::array<double, 2> cellCentre(TagType type, int cell);

// Whether the tag point is dark on this tag's print (the label is taken to extend without end).
bool isDarkAt(const Tag& tag, double u, double v);

// Row-major 8-bit grey pixels; the row step equals the width.
struct GreyImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;

    std::uint8_t at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

struct RenderOptions {
    int width = 640;
    int height = 480;
    int supersample = 4;     // samples per pixel along each axis, 1 to 16
    double light = 0.85;     // brightness of the print's light parts, 0 to 1
    double dark = 0.15;      // and of its dark parts
    double blurSigma = 0;    // Gaussian blur in pixels, 0 for none
    double noiseSigma = 0;   // Gaussian noise in grey levels, 0 for none
    std::uint64_t seed = 1;  // noise generator seed: same seed, same image
    // Stretched to the image size behind the label; without one the label fills the image.
    const GreyImage* background = nullptr;
};

inline constexpr int kMaxImageSide = 16384;

// Pixel centres sit at integer coordinates; each pixel is the mean over its square.
std::expected<GreyImage, std::string> renderTag(const Tag& tag, const TagPose& pose, const RenderOptions& options);

// PNG files through LodePNG. Colour pictures are read as their luma.
std::expected<GreyImage, std::string> readPng(const std::string& path);
std::expected<void, std::string> writePng(const GreyImage& image, const std::string& path);

}  // namespace quorbtest
