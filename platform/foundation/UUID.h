#pragma once
// Universally unique identifiers: random (version 4) ones and their canonical
// text, 36 characters of upper-case hexadecimal in 8-4-4-4-12 groups.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

class UUID {
 public:
  // A new random version-4 identifier.
  UUID();
  explicit UUID(const std::array<std::uint8_t, 16>& bytes) : bytes_(bytes) {}

  // Parses the canonical form in either case; nothing for any other text.
  static std::optional<UUID> fromString(std::string_view text);

  std::string uuidString() const;
  const std::array<std::uint8_t, 16>& bytes() const { return bytes_; }

  friend bool operator==(const UUID&, const UUID&) = default;

 private:
  std::array<std::uint8_t, 16> bytes_;
};

}  // namespace platform
