#pragma once
// Numbers as text in a locale, by the Unicode rules: the current locale
// (Locale) unless one is named. A new formatter is made for every
// conversion, so a change of the current locale applies at once.
//
// Styles: `none` writes whole numbers; `decimal` writes at most three
// fraction digits. Neither groups thousands. Parsing accepts the locale's
// decimal separator and sign and must consume the whole text.

#include <optional>
#include <string>
#include <string_view>

namespace platform {

class NumberFormatter {
 public:
  enum class Style { none, decimal };

  explicit NumberFormatter(Style style = Style::none, std::optional<std::string> localeIdentifier = std::nullopt)
      : style_(style), localeIdentifier_(std::move(localeIdentifier)) {}

  // None for empty text, text that is not a number, or text with anything
  // after the number.
  std::optional<double> number(std::string_view text) const;
  std::string string(double number) const;

 private:
  Style style_;
  std::optional<std::string> localeIdentifier_;
};

}  // namespace platform
