/*
 * Turns a date into a short label relative to now: the time for today, a localized word for
 * yesterday, the weekday within the same week, a long date for another year, and otherwise the day
 * and month.
 */
#include "Application/History/RelativeDate.h"

#include "platform/dispatch/Clock.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/DateFormatter.h"

namespace halvane {

std::optional<std::string> getDateFormatFromDate(platform::Calendar::Date date, platform::Calendar::Date now,
                                                 const platform::Calendar& calendar) {
  using platform::DateFormatter;
  // Formats with the calendar's locale and time zone, and empty output gives no label.
  const auto pattern = [&](const char* format) -> std::optional<std::string> {
    auto text = DateFormatter::withDateFormat(format, calendar.localeIdentifier(), calendar.timeZone()).string(date);
    if (text.empty()) return std::nullopt;
    return text;
  };
  const auto day = calendar.components(date);
  const auto today = calendar.components(now);
  // When either date cannot be split into components, there is no label.
  if (!day || !today) return std::nullopt;

  if (calendar.isDate(date, now)) return pattern("HH:mm");
  if (const auto yesterday = calendar.date(-1, now); yesterday && calendar.isDate(date, *yesterday)) {
    return platform::Bundle::main()->localizedString("COMMON_DATE_YESTERDAY");
  }
  // Needs both the same week-of-month number and less than 604800 seconds (seven days) apart,
  // because week-of-month numbers repeat every month.
  if (day->weekOfMonth == today->weekOfMonth && platform::Calendar::distance(date, now) < std::chrono::seconds(604800))
    return pattern("EEEE");
  if (day->year != today->year) {
    auto text = DateFormatter(DateFormatter::Style::long_, DateFormatter::Style::none, calendar.localeIdentifier(),
                              calendar.timeZone())
                    .string(date);
    if (text.empty()) return std::nullopt;
    return text;
  }
  return pattern("dd MMMM");
}

std::optional<std::string> getDateFormatFromDate(platform::Calendar::Date date) {
  // Measures against the clock's current time.
  return getDateFormatFromDate(date, platform::Clock::current()->now());
}

}  // namespace halvane
