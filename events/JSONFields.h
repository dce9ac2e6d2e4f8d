/*
 * Converts values in an nlohmann JSON object to strings, unsigned integers, numbers and Booleans,
 * and writes them back under keys that fields::key builds from a prefix. Reader keeps only the
 * first error and makes every later read empty, so a caller can read all fields in a row and check
 * error() once at the end. Writer assigns each value through nlohmann's own conversion. Both keep
 * a reference to the object and a view of the prefix, which must outlive them.
 */
#pragma once
// Reading and writing the fields of a record in a JSON object, under
// "<prefix><Field>" keys (or the bare field name without a prefix).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "events/DecodingError.h"

namespace pellam::fields {

std::string key(std::string_view prefix, std::string_view field);

template <typename T>
std::optional<T> convert(const nlohmann::json& value);

template <>
inline std::optional<std::string> convert(const nlohmann::json& value) {
  if (!value.is_string()) return std::nullopt;
  return value.get<std::string>();
}

template <>
inline std::optional<std::uint64_t> convert(const nlohmann::json& value) {
  if (value.is_number_unsigned()) return value.get<std::uint64_t>();
  // A signed integer is accepted only when it is not negative, so -1 becomes a type mismatch
  // instead of wrapping to a huge unsigned value.
  if (value.is_number_integer() && value.get<std::int64_t>() >= 0) return value.get<std::uint64_t>();
  return std::nullopt;
}

template <>
inline std::optional<double> convert(const nlohmann::json& value) {
  if (!value.is_number()) return std::nullopt;
  return value.get<double>();
}

template <>
inline std::optional<bool> convert(const nlohmann::json& value) {
  if (!value.is_boolean()) return std::nullopt;
  return value.get<bool>();
}

template <typename T>
constexpr std::string_view typeName() {
  if constexpr (std::is_same_v<T, std::string>) return "a string";
  if constexpr (std::is_same_v<T, std::uint64_t>) return "an unsigned integer";
  if constexpr (std::is_same_v<T, double>) return "a number";
  if constexpr (std::is_same_v<T, bool>) return "a Boolean";
}

// Reads fields in order; the first failure is kept and later reads give
// empty values.
class Reader {
 public:
  Reader(const nlohmann::json& object, std::string_view prefix) : object_(object), prefix_(prefix) {
    // A value that is not an object sets the error at once, so every read afterwards returns
    // empty.
    if (!object.is_object()) error_ = DecodingError::typeMismatch({}, "an object");
  }

  template <typename T>
  std::optional<T> optional(std::string_view field) {
    if (error_) return std::nullopt;
    const std::string name = key(prefix_, field);
    const auto found = object_.find(name);
    // A missing key and a JSON null both count as absent rather than as errors.
    if (found == object_.end() || found->is_null()) return std::nullopt;
    auto value = convert<T>(*found);
    if (!value) error_ = DecodingError::typeMismatch(name, typeName<T>());
    return value;
  }

  template <typename T>
  T required(std::string_view field) {
    if (error_) return T{};
    auto value = optional<T>(field);
    // Absence becomes keyNotFound, but a type mismatch already set by optional is kept.
    if (!value && !error_) error_ = DecodingError::keyNotFound(key(prefix_, field));
    return value.value_or(T{});
  }

  const std::optional<DecodingError>& error() const { return error_; }

 private:
  const nlohmann::json& object_;
  std::string_view prefix_;
  std::optional<DecodingError> error_;
};

class Writer {
 public:
  Writer(nlohmann::json& object, std::string_view prefix) : object_(object), prefix_(prefix) {}

  template <typename T>
  void set(std::string_view field, const T& value) {
    object_[key(prefix_, field)] = value;
  }
  template <typename T>
  void setIfPresent(std::string_view field, const std::optional<T>& value) {
    if (value) set(field, *value);
  }

 private:
  nlohmann::json& object_;
  std::string_view prefix_;
};

}  // namespace pellam::fields
