/*
 * Makes random version-4 identifiers and reads and writes their 36-character text, with dashes at
 * offsets 8, 13, 18 and 23 and hexadecimal digits everywhere else.
 */
#include "platform/foundation/UUID.h"

#include <random>

namespace platform {

namespace {

constexpr std::array<std::size_t, 4> kDashes{8, 13, 18, 23};

bool isDash(std::size_t position) {
  for (auto dash : kDashes)
    if (dash == position) return true;
  return false;
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

UUID::UUID() {
  // Each thread seeds its own generator once from std::random_device, so threads share no
  // generator state.
  thread_local std::mt19937_64 generator{std::random_device{}()};
  for (std::size_t i = 0; i < bytes_.size(); i += 8) {
    std::uint64_t v = generator();
    for (std::size_t j = 0; j < 8; ++j) bytes_[i + j] = static_cast<std::uint8_t>(v >> (8 * j));
  }
  bytes_[6] = static_cast<std::uint8_t>((bytes_[6] & 0x0F) | 0x40);  // version 4
  bytes_[8] = static_cast<std::uint8_t>((bytes_[8] & 0x3F) | 0x80);  // RFC 4122 variant
}

std::optional<UUID> UUID::fromString(std::string_view text) {
  if (text.size() != 36) return std::nullopt;
  std::array<std::uint8_t, 16> bytes{};
  std::size_t nibble = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (isDash(i)) {
      if (text[i] != '-') return std::nullopt;
      continue;
    }
    int v = hexValue(text[i]);
    if (v < 0) return std::nullopt;
    // Two digits fill one byte, high digit first: "ab" gives 0xA, then 0xAB. Either case is
    // accepted and the version bits go unchecked.
    bytes[nibble / 2] = static_cast<std::uint8_t>(bytes[nibble / 2] << 4 | v);
    ++nibble;
  }
  return UUID(bytes);
}

std::string UUID::uuidString() const {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string text;
  text.reserve(36);
  for (std::size_t i = 0; i < bytes_.size(); ++i) {
    // The check uses the output length, so dashes land before bytes 4, 6, 8 and 10.
    if (isDash(text.size())) text += '-';
    text += kHex[bytes_[i] >> 4];
    text += kHex[bytes_[i] & 0x0F];
  }
  return text;
}

}  // namespace platform
