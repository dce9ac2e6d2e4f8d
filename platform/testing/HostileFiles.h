#pragma once
// Test helpers: the files a hostile user hands a picture reader, built in
// the test, and the process's peak memory, to show that refusing them
// allocated nothing large.

#include <sys/stat.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>

#include "platform/media/Image.h"

#include <jpeglib.h>

namespace platform::test {

namespace detail {

inline std::uint32_t crc32(std::string_view bytes) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (unsigned char byte : bytes) {
    crc ^= byte;
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

inline void appendBigEndian(std::string& out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((value >> shift) & 0xFF);
}

inline void appendChunk(std::string& png, std::string_view type, std::string_view data) {
  appendBigEndian(png, static_cast<std::uint32_t>(data.size()));
  const std::string body = std::string(type) + std::string(data);
  png += body;
  appendBigEndian(png, crc32(body));
}

// Deflate's fixed-code block, bits written least significant first.
class BitWriter {
 public:
  void bits(std::uint32_t value, int count) {  // extra bits and header fields
    for (int i = 0; i < count; ++i) put((value >> i) & 1u);
  }
  void code(std::uint32_t value, int count) {  // Huffman codes, most significant first
    for (int i = count - 1; i >= 0; --i) put((value >> i) & 1u);
  }
  std::string take() { return std::move(out_); }

 private:
  void put(std::uint32_t bit) {
    if (used_ == 0) out_ += '\0';
    out_.back() = static_cast<char>(static_cast<unsigned char>(out_.back()) | (bit << used_));
    used_ = (used_ + 1) % 8;
  }
  std::string out_;
  int used_ = 0;
};

}  // namespace detail

// A valid all-black 8-bit grey PNG of any declared size whose file stays
// small (about 13 bits per 258 pixels): what decodes into gigabytes.
inline std::string zeroPng(std::uint32_t width, std::uint32_t height) {
  using detail::appendBigEndian;
  std::string png = "\x89PNG\r\n\x1a\n";
  std::string header;
  appendBigEndian(header, width);
  appendBigEndian(header, height);
  header += std::string{'\x08', '\x00', '\x00', '\x00', '\x00'};  // grey, 8 bits
  detail::appendChunk(png, "IHDR", header);
  // Every row is a zero filter byte and zero pixels: one literal zero, then
  // copies of 258 bytes at distance 1, then the remainder as literals.
  const std::uint64_t total = std::uint64_t{height} * (std::uint64_t{width} + 1);
  detail::BitWriter deflate;
  deflate.bits(1, 1);  // last block
  deflate.bits(1, 2);  // fixed codes
  auto literalZero = [&] { deflate.code(0x30, 8); };
  literalZero();
  const std::uint64_t copies = (total - 1) / 258;
  for (std::uint64_t i = 0; i < copies; ++i) {
    deflate.code(0xC5, 8);  // length 258
    deflate.code(0, 5);     // distance 1
  }
  for (std::uint64_t i = 0; i < (total - 1) % 258; ++i) literalZero();
  deflate.code(0, 7);  // end of block
  std::string zlib = "\x78\x01" + deflate.take();
  appendBigEndian(zlib, static_cast<std::uint32_t>(total % 65521) << 16 | 1);  // Adler-32 of zeros
  detail::appendChunk(png, "IDAT", zlib);
  detail::appendChunk(png, "IEND", "");
  return png;
}

namespace detail {

// The bytes of a JPEG with its frame header (baseline or progressive)
// rewritten to declare width x height.
inline std::string jpegRedeclared(std::vector<std::uint8_t> bytes, std::uint16_t width, std::uint16_t height) {
  for (std::size_t i = 2; i + 9 < bytes.size(); ++i) {
    if (bytes[i] == 0xFF && (bytes[i + 1] == 0xC0 || bytes[i + 1] == 0xC2)) {
      bytes[i + 5] = static_cast<std::uint8_t>(height >> 8);
      bytes[i + 6] = static_cast<std::uint8_t>(height & 0xFF);
      bytes[i + 7] = static_cast<std::uint8_t>(width >> 8);
      bytes[i + 8] = static_cast<std::uint8_t>(width & 0xFF);
      break;
    }
  }
  return std::string(bytes.begin(), bytes.end());
}

}  // namespace detail

// A small real JPEG whose frame header is rewritten to declare width x
// height: what a 15 KB file claiming 16384x16384 looks like.
inline std::string jpegDeclaring(std::uint16_t width, std::uint16_t height) {
  std::vector<std::uint8_t> rgba(64 * 64 * 4, 128);
  return detail::jpegRedeclared(Image::fromRGBA(64, 64, std::move(rgba)).value().jpegData(0.9).value(), width, height);
}

// A JPEG of one level written by libjpeg: grey (1 component) or colour
// (3), baseline or progressive. Callers link libjpeg.
inline std::vector<std::uint8_t> flatJpeg(int width, int height, int components, std::uint8_t level, bool progressive = false) {
  jpeg_compress_struct codec{};
  jpeg_error_mgr errors{};
  codec.err = jpeg_std_error(&errors);
  jpeg_create_compress(&codec);
  unsigned char* buffer = nullptr;
  unsigned long length = 0;
  jpeg_mem_dest(&codec, &buffer, &length);
  codec.image_width = static_cast<JDIMENSION>(width);
  codec.image_height = static_cast<JDIMENSION>(height);
  codec.input_components = components;
  codec.in_color_space = components == 1 ? JCS_GRAYSCALE : JCS_RGB;
  jpeg_set_defaults(&codec);
  jpeg_set_quality(&codec, 95, TRUE);
  if (progressive) jpeg_simple_progression(&codec);
  jpeg_start_compress(&codec, TRUE);
  std::vector<std::uint8_t> row(static_cast<std::size_t>(width) * static_cast<std::size_t>(components), level);
  while (codec.next_scanline < codec.image_height) {
    JSAMPROW r = row.data();
    jpeg_write_scanlines(&codec, &r, 1);
  }
  jpeg_finish_compress(&codec);
  jpeg_destroy_compress(&codec);
  std::vector<std::uint8_t> bytes(buffer, buffer + length);
  std::free(buffer);
  return bytes;
}

// The same as a progressive JPEG: its decoder keeps every coefficient of
// the whole picture, whatever size it is decoded at.
inline std::string progressiveJpegDeclaring(std::uint16_t width, std::uint16_t height) {
  return detail::jpegRedeclared(flatJpeg(64, 64, 3, 128, true), width, height);
}

// A progressive JPEG of width x height whose first AC scan is followed by
// `repeats` copies of itself: each scan is a pass over the coefficients of
// the whole picture, so the work grows with the count however small the
// file (a 64x64 grey picture with 200 copies is a few KB).
inline std::string progressiveJpegWithRepeatedScan(int width, int height, int repeats) {
  const auto bytes = flatJpeg(width, height, 1, 128, true);
  // Walks the marker segments from the frame header on: a start of scan's
  // entropy-coded data runs to the next marker other than a stuffed zero or
  // a restart.
  std::size_t at = 2;
  while (at + 4 <= bytes.size() && bytes[at] == 0xFF) {
    const std::uint8_t marker = bytes[at + 1];
    const std::size_t length = std::size_t{bytes[at + 2]} << 8 | bytes[at + 3];
    std::size_t end = at + 2 + length;
    if (marker != 0xDA) {
      at = end;
      continue;
    }
    while (end + 1 < bytes.size() &&
           !(bytes[end] == 0xFF && bytes[end + 1] != 0 && (bytes[end + 1] < 0xD0 || bytes[end + 1] > 0xD7)))
      ++end;
    const std::size_t components = bytes[at + 4];
    const std::uint8_t spectralStart = bytes[at + 5 + 2 * components];
    const std::uint8_t approximationHigh = bytes[at + 7 + 2 * components] >> 4;
    if (spectralStart > 0 && approximationHigh == 0) {
      std::string out(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(end));
      const std::string scan(bytes.begin() + static_cast<std::ptrdiff_t>(at), bytes.begin() + static_cast<std::ptrdiff_t>(end));
      for (int i = 0; i < repeats; ++i) out += scan;
      out.append(bytes.begin() + static_cast<std::ptrdiff_t>(end), bytes.end());
      return out;
    }
    at = end;
  }
  return std::string(bytes.begin(), bytes.end());
}

inline void writeFile(const std::filesystem::path& path, std::string_view bytes) {
  std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The process's peak resident memory in KiB since the last reset, from
// /proc/self/status; nothing when it cannot be read.
inline std::optional<long> peakMemoryKiB() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.starts_with("VmHWM:")) return std::stol(line.substr(6));
  return std::nullopt;
}

// Starts a new peak at the current resident memory; false when the kernel
// does not allow it (the peak then keeps its earlier value).
inline bool resetPeakMemory() {
  std::ofstream clear("/proc/self/clear_refs");
  clear << "5";
  clear.flush();
  return static_cast<bool>(clear);
}

}  // namespace platform::test
