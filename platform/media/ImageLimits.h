#pragma once
// How large a picture file and its bitmap may be. Every reader of picture
// files checks a file's kind and length before reading it, and the size its
// header declares before decoding it, so that a small hostile file cannot
// make the process allocate gigabytes or wait forever.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>

namespace platform {

// The default pixel cap on the size a header declares: 200 megapixels, above
// the largest picture a phone camera takes (16320x12240 from 200-megapixel
// sensors) and far below what a header can declare (65535x65535). Set with
// `setMaxImagePixels`.
inline constexpr std::uint64_t kDefaultMaxImagePixels = 200'000'000;
// The size pictures are worked on (scanning, form pictures, the camera
// stand-in): a JPEG declaring more pixels is decoded at 1/2, 1/4 or 1/8 of
// its sides, the least reduction that brings it within this size, and
// refused when even 1/8 is larger.
inline constexpr std::uint64_t kWorkingImagePixels = 16'000'000;
// A PNG cannot be scaled while decoding, and decoding one holds several
// bytes a pixel (16 for 16-bit RGBA): one declaring more is refused.
inline constexpr std::uint64_t kMaxPngPixels = 24'000'000;
// The memory libjpeg may take for a whole-picture buffer (a progressive
// JPEG keeps every coefficient of the picture whatever size it is decoded
// at): 256 MiB.
inline constexpr long kMaxJpegDecoderBytes = long{256} << 20;
// The most scans a JPEG may hold. Each scan of a progressive JPEG is a pass
// over the coefficients of the whole picture, so a small file repeating one
// scan thousands of times keeps the decoder busy for minutes; cameras and
// encoders write about ten.
inline constexpr int kMaxJpegScans = 100;
// Neither side of a bitmap may be longer (the longest a JPEG can declare).
inline constexpr std::uint64_t kMaxImageSide = 65535;
// Picture files longer than this are not read (256 MiB).
inline constexpr std::uintmax_t kMaxImageFileBytes = std::uintmax_t{256} << 20;

// The pixel cap in force, for the whole process.
std::uint64_t maxImagePixels();
// 0 restores the default.
void setMaxImagePixels(std::uint64_t pixels);

// Why a width x height bitmap is refused ("image of WxH pixels is larger
// than the limit of N pixels"), or nothing when it is within the limits.
// A non-zero `maximumPixels` lowers the cap for this check.
std::optional<std::string> imageSizeError(std::uint64_t width, std::uint64_t height, std::uint64_t maximumPixels = 0);

// The bytes of a picture file: a regular file of at most kMaxImageFileBytes,
// else "PATH: cannot open" (missing, unreadable, a folder, FIFO or device)
// or "PATH: file too large (...)".
std::expected<std::string, std::string> readImageFile(const std::filesystem::path& path);

}  // namespace platform
