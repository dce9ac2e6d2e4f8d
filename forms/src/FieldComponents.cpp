/*
 * Converts form values to and from text: 64-bit integers, floats and dates. Each type has a
 * format, and each number type has a parse that returns nothing for text it cannot turn into a
 * value of the target type. Numbers go through the platform number formatter, and dates through
 * the date formatter with styles chosen by the picker mode.
 */
#include "tindra/FieldComponents.h"

#include "platform/foundation/DateFormatter.h"
#include "platform/foundation/NumberFormatter.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace tindra {

std::optional<std::string> NumericFieldComponent::format(const std::int64_t& value) const { return std::to_string(value); }

std::optional<std::int64_t> NumericFieldComponent::parse(const std::string& text) const {
  // Plain digits are read exactly: a double cannot hold every 64-bit integer.
  const bool plain = !text.empty() && text.find_first_not_of("-0123456789") == std::string::npos;
  if (plain) {
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Text such as "-" or "1-2" is not fully read here and falls through to the number formatter
    // instead of failing.
    if (error == std::errc() && end == text.data() + text.size()) return value;
    if (error == std::errc::result_out_of_range) return std::nullopt;
  }
  const auto number = platform::NumberFormatter().number(text);
  if (!number || !std::isfinite(*number)) return std::nullopt;
  // Fractions are cut toward zero: 3.9 gives 3 and -3.9 gives -3.
  const double whole = std::trunc(*number);
  // 2^63 is the first value past the range; -2^63 is inside it.
  if (whole >= 9223372036854775808.0 || whole < -9223372036854775808.0) return std::nullopt;
  return static_cast<std::int64_t>(whole);
}

std::optional<std::string> DecimalFieldComponent::format(const float& value) const {
  return platform::NumberFormatter(platform::NumberFormatter::Style::decimal).string(static_cast<double>(value));
}

std::optional<float> DecimalFieldComponent::parse(const std::string& text) const {
  const auto number = platform::NumberFormatter().number(text);
  // Beyond the float range there is no 32-bit value to give.
  if (!number || !std::isfinite(*number) || std::fabs(*number) > static_cast<double>(std::numeric_limits<float>::max()))
    return std::nullopt;
  return static_cast<float>(*number);
}

std::optional<std::string> DateFieldComponent::format(const Date& value) const {
  using Style = platform::DateFormatter::Style;
  // Time mode shows only the time and date mode only the date; any other mode shows both, in short
  // style.
  const Style date = mode_ == platform::DatePickerMode::time ? Style::none : Style::short_;
  const Style time = mode_ == platform::DatePickerMode::date ? Style::none : Style::short_;
  return platform::DateFormatter(date, time).string(value);
}

}  // namespace tindra
