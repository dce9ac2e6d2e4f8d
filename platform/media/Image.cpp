/*
 * Decodes PNG and JPEG bytes into RGBA Images and encodes them back, checking the size a header
 * declares before any pixel is decoded. Image::load reads the file, Image::decode picks the codec
 * by signature, and each codec path ends in Image::fromRGBA, which checks the sides, the byte
 * count and the scale once more. The JPEG path runs libjpeg with setjmp/longjmp error handling,
 * reads the EXIF orientation tag when decoding and writes it back when encoding. A process-wide
 * atomic pixel cap, set through setMaxImagePixels, is read by every size check.
 */
#include "platform/media/Image.h"

#include "platform/foundation/AtomicFile.h"
#include "platform/media/ImageLimits.h"

#include <lodepng.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <optional>

#include <jpeglib.h>
#include <jerror.h>

namespace platform {

namespace {

// Shared by every thread; each size check loads it afresh, so a change applies from the next
// decode on.
std::atomic<std::uint64_t> maxPixelsSetting{kDefaultMaxImagePixels};

bool acceptableSize(std::uint64_t width, std::uint64_t height, std::uint64_t cap = 0) { return !imageSizeError(width, height, cap); }

std::string sizeError(std::uint64_t width, std::uint64_t height, std::uint64_t cap = 0) {
  return imageSizeError(width, height, cap).value_or("unsupported image size");
}

// --- EXIF orientation -------------------------------------------------------

constexpr unsigned char kExifHeader[] = {'E', 'x', 'i', 'f', 0, 0};
constexpr std::uint16_t kOrientationTag = 0x0112;

// The orientation tag of IFD0 in an APP1 "Exif" payload; 0 when absent or
// malformed. Every offset is checked against the payload.
int exifOrientationIn(std::span<const std::uint8_t> payload) {
  // Needs the six header bytes plus the eight-byte TIFF header, so the reads of the byte-order
  // mark, the 42 and the IFD offset below stay inside the payload.
  if (payload.size() < sizeof kExifHeader + 8 || !std::equal(std::begin(kExifHeader), std::end(kExifHeader), payload.begin()))
    return 0;
  const auto tiff = payload.subspan(sizeof kExifHeader);
  bool bigEndian;
  if (tiff[0] == 'M' && tiff[1] == 'M') bigEndian = true;
  else if (tiff[0] == 'I' && tiff[1] == 'I') bigEndian = false;
  else return 0;
  // Offsets count from the TIFF header, as EXIF offsets do; the byte order comes from its MM or II
  // mark.
  auto u16 = [&](std::size_t at) -> std::uint32_t {
    return bigEndian ? (tiff[at] << 8 | tiff[at + 1]) : (tiff[at + 1] << 8 | tiff[at]);
  };
  auto u32 = [&](std::size_t at) -> std::uint32_t { return bigEndian ? (u16(at) << 16 | u16(at + 2)) : (u16(at + 2) << 16 | u16(at)); };
  if (u16(2) != 42) return 0;
  const std::size_t ifd = u32(4);
  // The IFD needs room for its two-byte entry count; each twelve-byte entry is then checked on its
  // own before it is read.
  if (ifd > tiff.size() || tiff.size() - ifd < 2) return 0;
  const std::size_t count = u16(ifd);
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t entry = ifd + 2 + 12 * i;
    if (entry + 12 > tiff.size()) return 0;
    if (u16(entry) != kOrientationTag) continue;
    constexpr std::uint32_t kShort = 3;
    // Only a SHORT value is taken; its two bytes sit first in the value field in either byte
    // order. For example, the entry exifPayload writes gives u16(entry + 8) equal to the
    // orientation.
    return u16(entry + 2) == kShort ? static_cast<int>(u16(entry + 8)) : 0;
  }
  return 0;
}

// An APP1 payload holding only the orientation tag, big-endian.
std::vector<std::uint8_t> exifPayload(int orientation) {
  std::vector<std::uint8_t> out(std::begin(kExifHeader), std::end(kExifHeader));
  // Built to be read back by exifOrientationIn: IFD0 right after the eight-byte TIFF header, one
  // SHORT entry holding the value in the first two bytes of its value field, then a zero next-IFD
  // offset. Orientations from exifOrientation (1 to 8) fit in the low byte.
  const std::uint8_t tiff[] = {'M', 'M', 0, 42, 0, 0, 0, 8,  // header, IFD0 at 8
                               0, 1,                         // one entry
                               0x01, 0x12, 0, 3, 0, 0, 0, 1,  // orientation, SHORT, count 1
                               0, static_cast<std::uint8_t>(orientation), 0, 0,
                               0, 0, 0, 0};  // no next IFD
  out.insert(out.end(), std::begin(tiff), std::end(tiff));
  return out;
}

// --- JPEG through libjpeg ---------------------------------------------------

// libjpeg reports fatal errors through error_exit, which must not return:
// jump back to the call that set up the codec. Only trivially destructible
// objects live between the setjmp and the jump.
struct JpegErrors {
  // First member, so the jpeg_error_mgr pointer libjpeg holds can be cast back to the whole struct
  // in the callbacks.
  jpeg_error_mgr manager;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

void jpegErrorExit(j_common_ptr codec) {
  auto* errors = reinterpret_cast<JpegErrors*>(codec->err);
  codec->err->format_message(codec, errors->message);
  std::longjmp(errors->jump, 1);
}

void jpegSilent(j_common_ptr, int) {}

// Ends a decode whose file holds more scans than kMaxJpegScans, the way a
// fatal error does. libjpeg calls it at least once for every row of blocks
// it reads, so the scans beyond the limit are never worked through.
void jpegCountScans(j_common_ptr codec) {
  const auto* decoder = reinterpret_cast<j_decompress_ptr>(codec);
  // Scans up to kMaxJpegScans pass; the first scan beyond it stops the decode with a message
  // giving the picture's size, instead of libjpeg's own.
  if (decoder->input_scan_number <= kMaxJpegScans) return;
  auto* errors = reinterpret_cast<JpegErrors*>(codec->err);
  std::snprintf(errors->message, sizeof errors->message, "image of %ux%u pixels has more than %d scans",
                static_cast<unsigned>(decoder->image_width), static_cast<unsigned>(decoder->image_height), kMaxJpegScans);
  std::longjmp(errors->jump, 1);
}

// Fatal errors jump back; warnings are not printed.
jpeg_error_mgr* errorManager(JpegErrors& errors) {
  jpeg_error_mgr* manager = jpeg_std_error(&errors.manager);
  manager->error_exit = jpegErrorExit;
  manager->emit_message = jpegSilent;
  return manager;
}

// The decoded picture, owned by the caller so that nothing the codec jumps
// over needs destroying.
struct JpegPicture {
  std::vector<std::uint8_t> rgba;
  int width = 0;
  int height = 0;
  int exifOrientation = 0;
};

// The least DCT reduction (1, 2, 4 or 8) that brings a picture within the
// working size; 8 when none does.
unsigned jpegReduction(std::uint64_t width, std::uint64_t height) {
  unsigned denominator = 1;
  // Each side rounds up at reduction d, as libjpeg's scaled output does; for example, 4001x3001 at
  // d = 2 counts as 2001x1501.
  auto pixels = [&](unsigned d) { return ((width + d - 1) / d) * ((height + d - 1) / d); };
  while (denominator < 8 && pixels(denominator) > kWorkingImagePixels) denominator *= 2;
  return denominator;
}

std::optional<std::string> readJpeg(std::span<const std::uint8_t> bytes, JpegPicture& picture, std::uint64_t cap = 0) {
  jpeg_decompress_struct codec{};
  JpegErrors errors{};
  jpeg_progress_mgr progress{};
  progress.progress_monitor = jpegCountScans;
  codec.err = errorManager(errors);
  // Reached a second time when a callback jumps: the codec is torn down here, and only the message
  // leaves.
  if (setjmp(errors.jump)) {
    // This failure is told apart by its message code so that the message can name the memory
    // budget.
    const bool outOfMemory = errors.manager.msg_code == JERR_NO_BACKING_STORE;
    const std::string size = std::to_string(codec.image_width) + "x" + std::to_string(codec.image_height);
    jpeg_destroy_decompress(&codec);
    if (outOfMemory)
      return "JPEG: image of " + size + " pixels needs more than " + std::to_string(kMaxJpegDecoderBytes >> 20) + " MiB to decode";
    return std::string("JPEG: ") + errors.message;
  }
  jpeg_create_decompress(&codec);
  codec.progress = &progress;
  // Beyond this, libjpeg asks for a backing store it does not have and fails.
  codec.mem->max_memory_to_use = kMaxJpegDecoderBytes;
  jpeg_mem_src(&codec, bytes.data(), static_cast<unsigned long>(bytes.size()));
  // Keeps APP1 markers whole, up to the largest marker length, so the EXIF block can be read once
  // the header is in.
  jpeg_save_markers(&codec, JPEG_APP0 + 1, 0xFFFF);
  jpeg_read_header(&codec, TRUE);
  // Stops at the first APP1 that yields a non-zero orientation; other APP1 payloads give 0 and the
  // search goes on.
  for (auto* marker = codec.marker_list; marker && !picture.exifOrientation; marker = marker->next)
    if (marker->marker == JPEG_APP0 + 1) picture.exifOrientation = exifOrientationIn({marker->data, marker->data_length});
  // Decoded at 1/8 at most, so no larger than 64 working sizes.
  const std::uint64_t reducible = kWorkingImagePixels * 64;
  // A caller's cap of 0 adds no cap of its own; imageSizeError then still applies the global cap
  // and kMaxImageSide.
  const std::uint64_t limit = cap == 0 ? reducible : std::min(cap, reducible);
  const bool sizeOk = acceptableSize(codec.image_width, codec.image_height, limit);
  const bool colourOk =
      codec.jpeg_color_space == JCS_GRAYSCALE || codec.jpeg_color_space == JCS_YCbCr || codec.jpeg_color_space == JCS_RGB;
  if (!sizeOk || !colourOk) {
    const JDIMENSION width = codec.image_width, height = codec.image_height;
    jpeg_destroy_decompress(&codec);
    return sizeOk ? std::string("JPEG: unsupported colour space (only grey and colour pictures)") : sizeError(width, height, limit);
  }
  // libjpeg-turbo's RGBA output gives four bytes per pixel, matching Image's layout, with alpha
  // fully opaque.
  codec.out_color_space = JCS_EXT_RGBA;
  codec.scale_num = 1;
  // The reduction is chosen only after the full size has passed the check against 64 working
  // sizes.
  codec.scale_denom = jpegReduction(codec.image_width, codec.image_height);
  jpeg_start_decompress(&codec);
  // output_width and output_height are the reduced sizes, known once jpeg_start_decompress has
  // run.
  const std::size_t stride = std::size_t{codec.output_width} * 4;
  picture.rgba.resize(stride * codec.output_height);
  while (codec.output_scanline < codec.output_height) {
    JSAMPROW row = picture.rgba.data() + stride * codec.output_scanline;
    // One row per call, written straight into its place in the caller's buffer; output_scanline
    // advances with each read.
    jpeg_read_scanlines(&codec, &row, 1);
  }
  jpeg_finish_decompress(&codec);
  picture.width = static_cast<int>(codec.output_width);
  picture.height = static_cast<int>(codec.output_height);
  jpeg_destroy_decompress(&codec);
  return std::nullopt;
}

std::expected<Image, std::string> decodeJpeg(std::span<const std::uint8_t> bytes, std::uint64_t cap) {
  JpegPicture picture;
  if (auto error = readJpeg(bytes, picture, cap)) return std::unexpected(std::move(*error));
  // Scale 1 and the EXIF orientation; a JPEG without the tag comes out up.
  return Image::fromRGBA(picture.width, picture.height, std::move(picture.rgba), 1,
                         imageOrientationFromExif(picture.exifOrientation));
}

// The compressed bytes land in a buffer that libjpeg allocates with malloc;
// the caller owns it whatever happens.
struct JpegOutput {
  unsigned char* buffer = nullptr;
  unsigned long length = 0;
  // Lives in the caller's frame, so a longjmp inside writeJpeg does not skip the free.
  ~JpegOutput() { std::free(buffer); }
};

std::optional<std::string> writeJpeg(const Image& image, int quality, std::span<const std::uint8_t> exif, JpegOutput& output) {
  jpeg_compress_struct codec{};
  JpegErrors errors{};
  codec.err = errorManager(errors);
  if (setjmp(errors.jump)) {
    jpeg_destroy_compress(&codec);
    return std::string("JPEG: ") + errors.message;
  }
  jpeg_create_compress(&codec);
  // libjpeg allocates and grows output.buffer as it compresses and sets output.length when it
  // finishes.
  jpeg_mem_dest(&codec, &output.buffer, &output.length);
  codec.image_width = static_cast<JDIMENSION>(image.pixelWidth());
  codec.image_height = static_cast<JDIMENSION>(image.pixelHeight());
  codec.input_components = 4;
  codec.in_color_space = JCS_EXT_RGBA;
  jpeg_set_defaults(&codec);
  jpeg_set_quality(&codec, quality, TRUE);
  jpeg_start_compress(&codec, TRUE);
  // Written after jpeg_start_compress and before any scanline, where libjpeg accepts extra
  // markers.
  if (!exif.empty()) jpeg_write_marker(&codec, JPEG_APP0 + 1, exif.data(), static_cast<unsigned>(exif.size()));
  const auto pixels = image.pixels();
  // The stored pixels are written unturned; the EXIF tag carries the orientation.
  while (codec.next_scanline < codec.image_height) {
    // libjpeg takes non-const rows but only reads them.
    auto* row = const_cast<JSAMPLE*>(pixels.data() + std::size_t{codec.next_scanline} * image.bytesPerRow());
    jpeg_write_scanlines(&codec, &row, 1);
  }
  jpeg_finish_compress(&codec);
  jpeg_destroy_compress(&codec);
  return std::nullopt;
}

std::expected<std::vector<std::uint8_t>, std::string> encodeJpeg(const Image& image, int quality) {
  std::vector<std::uint8_t> exif;
  // An upright image gets no EXIF block at all.
  if (image.orientation() != ImageOrientation::up) exif = exifPayload(exifOrientation(image.orientation()));
  JpegOutput output;
  if (auto error = writeJpeg(image, quality, exif, output)) return std::unexpected(std::move(*error));
  // Copied out before output's destructor frees libjpeg's buffer.
  return std::vector<std::uint8_t>(output.buffer, output.buffer + output.length);
}

// --- PNG through LodePNG ----------------------------------------------------

std::expected<Image, std::string> decodePng(std::span<const std::uint8_t> bytes, std::uint64_t cap) {
  unsigned width = 0, height = 0;
  lodepng::State state;
  // lodepng_inspect reads only the header, so the size is checked before any pixel memory is
  // taken.
  if (unsigned error = lodepng_inspect(&width, &height, &state, bytes.data(), bytes.size()))
    return std::unexpected(std::string("PNG: ") + lodepng_error_text(error));
  // A cap of 0 means kMaxPngPixels; a caller's cap can only lower it.
  cap = cap == 0 ? kMaxPngPixels : std::min(cap, kMaxPngPixels);
  if (!acceptableSize(width, height, cap)) return std::unexpected(sizeError(width, height, cap));
  std::vector<unsigned char> rgba;
  // Asks for 8-bit RGBA whatever the file's colour type, so the buffer matches fromRGBA's layout.
  if (unsigned error = lodepng::decode(rgba, width, height, bytes.data(), bytes.size(), LCT_RGBA, 8))
    return std::unexpected(std::string("PNG: ") + lodepng_error_text(error));
  return Image::fromRGBA(static_cast<int>(width), static_cast<int>(height), std::move(rgba));
}

bool startsWith(std::span<const std::uint8_t> bytes, std::span<const std::uint8_t> prefix) {
  return bytes.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), bytes.begin());
}

}  // namespace

std::uint64_t maxImagePixels() { return maxPixelsSetting.load(); }

// 0 restores kDefaultMaxImagePixels rather than lifting the cap.
void setMaxImagePixels(std::uint64_t pixels) { maxPixelsSetting.store(pixels == 0 ? kDefaultMaxImagePixels : pixels); }

std::optional<std::string> imageSizeError(std::uint64_t width, std::uint64_t height, std::uint64_t maximumPixels) {
  // A non-zero maximumPixels can only lower the global cap; for example, 1000 with a larger global
  // cap gives 1000.
  const std::uint64_t cap = maximumPixels == 0 ? maxImagePixels() : std::min(maximumPixels, maxImagePixels());
  const std::string size = std::to_string(width) + "x" + std::to_string(height);
  if (width == 0 || height == 0) return "image of " + size + " pixels has no pixels";
  if (width > kMaxImageSide || height > kMaxImageSide || width * height > cap)
    return "image of " + size + " pixels is larger than the limit of " + std::to_string(cap) + " pixels";
  return std::nullopt;
}

std::expected<std::string, std::string> readImageFile(const std::filesystem::path& path) {
  return readRegularFile(path, kMaxImageFileBytes);
}

ImageOrientation imageOrientationFromExif(int value) {
  switch (value) {
    case 2: return ImageOrientation::upMirrored;
    case 3: return ImageOrientation::down;
    case 4: return ImageOrientation::downMirrored;
    case 5: return ImageOrientation::leftMirrored;
    case 6: return ImageOrientation::right;
    case 7: return ImageOrientation::rightMirrored;
    case 8: return ImageOrientation::left;
    default: return ImageOrientation::up;
  }
}

// The inverse of imageOrientationFromExif; a value outside the enumeration gives 1, upright.
int exifOrientation(ImageOrientation orientation) {
  switch (orientation) {
    case ImageOrientation::up: return 1;
    case ImageOrientation::upMirrored: return 2;
    case ImageOrientation::down: return 3;
    case ImageOrientation::downMirrored: return 4;
    case ImageOrientation::leftMirrored: return 5;
    case ImageOrientation::right: return 6;
    case ImageOrientation::rightMirrored: return 7;
    case ImageOrientation::left: return 8;
  }
  return 1;
}

std::expected<Image, std::string> Image::fromRGBA(int width, int height, std::vector<std::uint8_t> rgba, double scale,
                                                  ImageOrientation orientation) {
  // Negative sides are reported as 0 so that the message says the image has no pixels;
  // acceptableSize here applies the global cap.
  if (width <= 0 || height <= 0 || !acceptableSize(width, height)) return std::unexpected(sizeError(std::max(width, 0), std::max(height, 0)));
  if (rgba.size() != std::size_t(width) * std::size_t(height) * 4)
    return std::unexpected("RGBA bitmap of " + std::to_string(rgba.size()) + " bytes for " + std::to_string(width) + "x" +
                           std::to_string(height) + " pixels");
  if (!std::isfinite(scale) || scale <= 0) return std::unexpected(std::string("image scale must be positive"));
  Image image;
  image.width_ = width;
  image.height_ = height;
  // Held as shared const, so copies made by withScale and withRenderingMode share the bitmap and
  // operator== can compare pointers.
  image.pixels_ = std::make_shared<const std::vector<std::uint8_t>>(std::move(rgba));
  image.scale_ = scale;
  image.orientation_ = orientation;
  return image;
}

std::expected<Image, std::string> Image::decode(std::span<const std::uint8_t> bytes, std::uint64_t maximumPixels) {
  static constexpr std::uint8_t png[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  static constexpr std::uint8_t jpeg[] = {0xff, 0xd8, 0xff};
  // Signatures are tried in this order; anything else, including an empty span, fails without
  // decoding.
  if (startsWith(bytes, png)) return decodePng(bytes, maximumPixels);
  if (startsWith(bytes, jpeg)) return decodeJpeg(bytes, maximumPixels);
  return std::unexpected(std::string("not a PNG or JPEG picture"));
}

std::expected<Image, std::string> Image::load(const std::filesystem::path& path) {
  auto bytes = readImageFile(path);
  if (!bytes) return std::unexpected(std::move(bytes.error()));
  // No maximumPixels, so only the global cap and the codec's own caps apply.
  auto image = decode({reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size()});
  // Decode errors get the path in front; read errors pass through unchanged.
  if (!image) return std::unexpected(path.string() + ": " + image.error());
  return image;
}

Image Image::filledAndCircled(Size size) const {
  // Worked in stored pixels: a quarter-turn orientation exchanges the sides.
  const bool turned = orientation_ == ImageOrientation::left || orientation_ == ImageOrientation::right ||
                      orientation_ == ImageOrientation::leftMirrored || orientation_ == ImageOrientation::rightMirrored;
  // Swapped before scaling so that width and height below are in stored pixels.
  if (turned) std::swap(size.width, size.height);
  const int width = static_cast<int>(std::lround(size.width * scale_));
  const int height = static_cast<int>(std::lround(size.height * scale_));
  if (!std::isfinite(size.width) || !std::isfinite(size.height) || !hasBitmap() || width <= 0 || height <= 0 || static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) > maxImagePixels())
    return {};
  // Aspect fill: the larger of the two ratios, the source centred.
  const double ratio = std::max(static_cast<double>(width) / width_, static_cast<double>(height) / height_);
  const double offsetX = (width_ * ratio - width) / 2;
  const double offsetY = (height_ * ratio - height) / 2;
  std::vector<std::uint8_t> out(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4, 0);
  const double rx = width / 2.0, ry = height / 2.0;
  const auto& source = *pixels_;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const double dx = (x + 0.5 - rx) / rx, dy = (y + 0.5 - ry) / ry;
      // Outside the ellipse inscribed in the output, tested at pixel centres; those pixels keep
      // the zero fill, transparent black.
      if (dx * dx + dy * dy > 1) continue;
      // Nearest-neighbour sampling; the clamp keeps rounding at the edges inside the source.
      const int sx = std::clamp(static_cast<int>((x + 0.5 + offsetX) / ratio), 0, width_ - 1);
      const int sy = std::clamp(static_cast<int>((y + 0.5 + offsetY) / ratio), 0, height_ - 1);
      const std::size_t from = (static_cast<std::size_t>(sy) * static_cast<std::size_t>(width_) + static_cast<std::size_t>(sx)) * 4;
      const std::size_t to = (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * 4;
      std::copy_n(source.begin() + static_cast<std::ptrdiff_t>(from), 4, out.begin() + static_cast<std::ptrdiff_t>(to));
    }
  // The result keeps this image's scale and orientation; if fromRGBA fails, an image without a
  // bitmap comes back.
  auto made = fromRGBA(width, height, std::move(out), scale_, orientation_);
  return made ? std::move(*made) : Image();
}

Image Image::withScale(double scale, ImageOrientation orientation) const {
  Image copy = *this;
  // An invalid scale leaves the old one, but the orientation is replaced in every case.
  if (std::isfinite(scale) && scale > 0) copy.scale_ = scale;
  copy.orientation_ = orientation;
  return copy;
}

std::span<const std::uint8_t> Image::pixels() const {
  if (!pixels_) return {};
  return *pixels_;
}

Size Image::size() const {
  // Points are pixels divided by the scale; for example, 200x100 pixels at scale 2 oriented right
  // give {50, 100}.
  const double width = width_ / scale_;
  const double height = height_ / scale_;
  switch (orientation_) {
    case ImageOrientation::left:
    case ImageOrientation::right:
    case ImageOrientation::leftMirrored:
    case ImageOrientation::rightMirrored: return {height, width};
    default: return {width, height};
  }
}

std::expected<std::vector<std::uint8_t>, std::string> Image::pngData() const {
  if (!hasBitmap()) return std::unexpected(std::string("image without a bitmap"));
  std::vector<unsigned char> out;
  // Only the pixels are written, as 8-bit RGBA; the scale and the orientation are not stored in
  // the PNG.
  if (unsigned error = lodepng::encode(out, pixels_->data(), static_cast<unsigned>(width_), static_cast<unsigned>(height_)))
    return std::unexpected(std::string("PNG: ") + lodepng_error_text(error));
  return out;
}

std::expected<std::vector<std::uint8_t>, std::string> Image::jpegData(double quality) const {
  if (!hasBitmap()) return std::unexpected(std::string("image without a bitmap"));
  // For example, 0.755 gives lround(75.5) = 76, and 0 gives 1 since the result is never below 1; a
  // non-finite quality is taken as best.
  const double clamped = std::isfinite(quality) ? std::clamp(quality, 0.0, 1.0) : 1.0;
  return encodeJpeg(*this, std::max(1, static_cast<int>(std::lround(clamped * 100))));
}

}  // namespace platform
