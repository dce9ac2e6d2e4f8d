/*
 * Scans a format once, copying plain bytes and replacing each recognized directive with one
 * argument. The argument is turned to text by asText, asWhole or asDecimal, according to the
 * conversion. Non-positional directives take arguments in order through a counter that positional
 * ones leave alone, so "%1$@ %@" fills both from the first argument.
 */
#include "platform/foundation/StringFormat.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <optional>

namespace platform {

namespace {

// A double is written in the shortest form that reads back the same, so 2.5 gives "2.5". If
// to_chars fails, the text is empty.
std::string asText(const FormatArgument& argument) {
  if (const auto* text = std::get_if<std::string>(&argument)) return *text;
  if (const auto* whole = std::get_if<std::int64_t>(&argument)) return std::to_string(*whole);
  const double value = std::get<double>(argument);
  char buffer[64];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  return ec == std::errc() ? std::string(buffer, end) : std::string();
}

std::string asWhole(const FormatArgument& argument) {
  if (const auto* whole = std::get_if<std::int64_t>(&argument)) return std::to_string(*whole);
  if (const auto* value = std::get_if<double>(&argument))
    return std::isfinite(*value) ? std::to_string(static_cast<std::int64_t>(*value)) : std::string("0");
  return std::get<std::string>(argument);
}

// With six fixed decimals, 2.5 gives "2.500000" and 3 gives "3.000000". A text argument comes back
// unchanged.
std::string asDecimal(const FormatArgument& argument) {
  double value = 0;
  if (const auto* whole = std::get_if<std::int64_t>(&argument)) value = static_cast<double>(*whole);
  else if (const auto* real = std::get_if<double>(&argument)) value = *real;
  else return std::get<std::string>(argument);
  char buffer[64];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 6);
  return ec == std::errc() ? std::string(buffer, end) : std::string();
}

}  // namespace

std::string formatString(std::string_view format, std::span<const FormatArgument> arguments) {
  std::string out;
  out.reserve(format.size());
  std::size_t next = 0;  // the argument of the next non-positional directive
  std::size_t i = 0;
  while (i < format.size()) {
    if (format[i] != '%') {
      out += format[i++];
      continue;
    }
    const std::size_t start = i++;
    if (i < format.size() && format[i] == '%') {
      out += '%';
      ++i;
      continue;
    }
    // Optional position: digits followed by '$'.
    std::optional<std::size_t> position;
    bool badPosition = false;
    std::size_t j = i;
    while (j < format.size() && format[j] >= '0' && format[j] <= '9') ++j;
    // Digits with no '$' after them are no position: i stays, so a digit becomes the conversion
    // and the directive is copied as written.
    if (j > i && j < format.size() && format[j] == '$') {
      std::size_t value = 0;
      auto [ptr, ec] = std::from_chars(format.data() + i, format.data() + j, value);
      // "%0$d" has no argument zero; it and an unreadable number mark the position bad.
      if (ec == std::errc() && ptr == format.data() + j && value > 0) position = value - 1;
      else badPosition = true;
      i = j + 1;
    }
    // Length modifiers, then the conversion.
    std::size_t k = i;
    while (k < format.size() && format[k] == 'l' && k - i < 2) ++k;
    const char conversion = k < format.size() ? format[k] : '\0';
    const bool known = conversion == '@' || conversion == 'd' || conversion == 'i' || conversion == 'u' || conversion == 'f';
    const bool lengthAllowed = k == i || conversion != '@';
    // A '%' at the very end has no conversion byte, so only the '%' is copied.
    const std::size_t end = k < format.size() ? k + 1 : k;
    const std::size_t index = position.value_or(next);
    if (!known || !lengthAllowed || badPosition || index >= arguments.size()) {
      out.append(format.substr(start, end - start));
      i = end;
      // A known directive that is copied still uses up its slot: with one argument, "%d %d %@"
      // leaves the second "%d" as written and gives the "%@" the third argument.
      if (known && !position && !badPosition) ++next;
      continue;
    }
    const FormatArgument& argument = arguments[index];
    if (conversion == '@') out += asText(argument);
    else if (conversion == 'f') out += asDecimal(argument);
    else out += asWhole(argument);
    if (!position) ++next;
    i = end;
  }
  return out;
}

}  // namespace platform
