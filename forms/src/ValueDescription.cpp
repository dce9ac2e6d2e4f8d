/*
 * Renders field values as short text: strings quoted, booleans as words, floating numbers in
 * shortest round-trip form, times in UTC and images by pixel size.
 */
#include "tindra/ValueDescription.h"

#include "platform/media/Image.h"

#include <charconv>
#include <ctime>

namespace tindra {

namespace {

template <class Floating>
std::string shortestText(Floating value) {
  char buffer[64];
  // to_chars without a format gives the shortest text that reads back to the same value; for
  // example, 0.1f gives 0.1.
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, result.ptr);
}

}  // namespace

std::string valueDescription(const std::string& text) {
  std::string out = "\"";
  for (const char c : text) {
    // Quotes and backslashes are preceded by a backslash, so the text a"b comes out as "a\"b"
    // including the outer quotes.
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

std::string valueDescription(bool value) { return value ? "true" : "false"; }
std::string valueDescription(float value) { return shortestText(value); }
std::string valueDescription(double value) { return shortestText(value); }

std::string valueDescription(std::chrono::system_clock::time_point date) {
  // Fractions of a second are dropped by flooring, and a gmtime_r failure gives a placeholder.
  const std::time_t seconds = std::chrono::system_clock::to_time_t(std::chrono::floor<std::chrono::seconds>(date));
  std::tm parts{};
  if (::gmtime_r(&seconds, &parts) == nullptr) return "<invalid date>";
  char buffer[64];
  const std::size_t length = std::strftime(buffer, sizeof buffer, "%Y-%m-%d %H:%M:%S +0000", &parts);
  return std::string(buffer, length);
}

std::string valueDescription(const platform::Image& image) {
  return "<Image " + std::to_string(image.pixelWidth()) + "x" + std::to_string(image.pixelHeight()) + ">";
}

}  // namespace tindra
