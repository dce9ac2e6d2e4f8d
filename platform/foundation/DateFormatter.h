#pragma once
// Dates as text in a locale's short or long date and time styles, or by a
// date pattern ("HH:mm", "EEEE", "dd MMMM"), by the Unicode rules: the
// current locale (Locale) unless one is named, in the process's time zone
// unless one is named ("UTC", "Europe/Paris"). A new formatter is made for
// every conversion.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

class DateFormatter {
 public:
  enum class Style { none, short_, long_ };

  DateFormatter(Style dateStyle, Style timeStyle, std::optional<std::string> localeIdentifier = std::nullopt,
                std::optional<std::string> timeZone = std::nullopt)
      : dateStyle_(dateStyle), timeStyle_(timeStyle), localeIdentifier_(std::move(localeIdentifier)), timeZone_(std::move(timeZone)) {}

  // A formatter of the pattern `dateFormat`; the styles take no part.
  static DateFormatter withDateFormat(std::string dateFormat, std::optional<std::string> localeIdentifier = std::nullopt,
                                      std::optional<std::string> timeZone = std::nullopt);

  std::string string(std::chrono::system_clock::time_point date) const;
  // None unless the whole text reads as a date in these styles.
  std::optional<std::chrono::system_clock::time_point> date(std::string_view text) const;

 private:
  Style dateStyle_;
  Style timeStyle_;
  std::optional<std::string> localeIdentifier_;
  std::optional<std::string> timeZone_;
  std::optional<std::string> dateFormat_;
};

}  // namespace platform
