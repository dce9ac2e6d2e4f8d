#pragma once
// One attribute value of a stored record.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

namespace platform {

using StoreData = std::vector<std::uint8_t>;

// `std::monostate` is "no value" (SQL NULL). Integers, Booleans included, are
// `std::int64_t`; dates are seconds since 1970 as `double`; transformable
// values are JSON.
using StoreValue = std::variant<std::monostate, std::int64_t, double, std::string, StoreData, nlohmann::json>;

inline StoreValue storeValue(std::chrono::system_clock::time_point date) {
  return std::chrono::duration<double>(date.time_since_epoch()).count();
}

// The text, or no value when there is none.
inline StoreValue storeValue(const std::optional<std::string>& text) {
  return text ? StoreValue(*text) : StoreValue();
}

}  // namespace platform
