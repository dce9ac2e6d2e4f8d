#pragma once
// Standard base64 (RFC 4648, with padding) for storing bytes in JSON files.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

using Bytes = std::vector<std::uint8_t>;

std::string base64Encode(const Bytes& bytes);
// Nothing when the text is not valid padded base64.
std::optional<Bytes> base64Decode(std::string_view text);

}  // namespace platform
