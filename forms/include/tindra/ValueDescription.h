#pragma once
// How a value reads in the validation trace: text quoted (quotes and
// backslashes escaped), numbers and Booleans as written, a date as
// "2024-05-06 07:08:09 +0000" (UTC), a picture as "<Image 640x480>", a
// list as "[a, b]"; an optional value as "Optional(...)" or "nil".

#include <chrono>
#include <concepts>
#include <optional>
#include <string>
#include <vector>

namespace platform {
class Image;
}

namespace tindra {

std::string valueDescription(const std::string& text);
std::string valueDescription(bool value);
std::string valueDescription(float value);
std::string valueDescription(double value);
std::string valueDescription(std::chrono::system_clock::time_point date);
std::string valueDescription(const platform::Image& image);

template <std::integral T>
  requires(!std::same_as<T, bool>)
std::string valueDescription(T value) {
  return std::to_string(value);
}

template <class T>
std::string valueDescription(const std::vector<T>& values) {
  std::string out = "[";
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i > 0) out += ", ";
    out += valueDescription(values[i]);
  }
  return out + "]";
}

template <class T>
std::string optionalDescription(const std::optional<T>& value) {
  return value ? "Optional(" + valueDescription(*value) + ")" : std::string("nil");
}

}  // namespace tindra
