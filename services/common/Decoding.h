#pragma once
// Strict readers of the members of a JSON object: a missing key or a value of
// another kind is a DecodingError, never a default.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "services/common/Error.h"

namespace plexa::decoding {

// The value when it is a JSON integer within 64 bits.
std::optional<std::int64_t> asInt64(const nlohmann::json& value);

// The member under `key` of an object.
std::expected<std::reference_wrapper<const nlohmann::json>, DecodingError> member(const nlohmann::json& object,
                                                                                  std::string_view key);
std::expected<std::string, DecodingError> string(const nlohmann::json& object, std::string_view key);
// Absent or null gives none; any other non-text value is an error.
std::expected<std::optional<std::string>, DecodingError> optionalString(const nlohmann::json& object,
                                                                        std::string_view key);
// A JSON integer within 64 bits; text and fractional numbers are errors.
std::expected<std::int64_t, DecodingError> int64(const nlohmann::json& object, std::string_view key);

} // namespace plexa::decoding
