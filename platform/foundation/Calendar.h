#pragma once
// The user's calendar over the Unicode rules: the date components of an
// instant (year, month, day, week of month) and day arithmetic, in the
// current locale (Locale) and the process's time zone unless a locale or a
// zone is named. The locale decides the first day of the week, and so the
// week of the month.

#include <algorithm>
#include <chrono>
#include <limits>
#include <optional>
#include <string>

namespace platform {

class Calendar {
 public:
  using Date = std::chrono::system_clock::time_point;

  struct DateComponents {
    int year = 0;  // extended year: continuous across eras
    int month = 0;  // 1 to 12
    int day = 0;
    int weekOfMonth = 0;
    friend bool operator==(const DateComponents&, const DateComponents&) = default;
  };

  // Unnamed locale and zone follow the current ones at each call.
  explicit Calendar(std::optional<std::string> localeIdentifier = std::nullopt, std::optional<std::string> timeZone = std::nullopt)
      : localeIdentifier_(std::move(localeIdentifier)), timeZone_(std::move(timeZone)) {}

  // None when the calendar cannot be made.
  std::optional<DateComponents> components(Date date) const;
  // Same year, month and day.
  bool isDate(Date date, Date inSameDayAs) const;
  // `days` calendar days later (earlier when negative), the time of day kept
  // where the zone allows; none when the calendar cannot be made.
  std::optional<Date> date(int byAddingDays, Date to) const;

  // The time between two dates, whichever comes first, in seconds counted in
  // a double: the clock's own count of nanoseconds holds dates about 292
  // years either side of 1970, not the distance between any two of them.
  static std::chrono::duration<double> distance(Date a, Date b) {
    const std::chrono::duration<double> from = a.time_since_epoch(), to = b.time_since_epoch();
    return from > to ? from - to : to - from;
  }
  // The date `seconds` after 1970 (before when negative); none when the clock
  // cannot hold it (about 1677 to 2262) or it is not a number.
  static std::optional<Date> dateSince1970(double seconds) {
    const std::chrono::duration<double, Date::period> counted = std::chrono::duration<double>(seconds);
    constexpr double kCountLimit = -static_cast<double>(std::numeric_limits<Date::rep>::min());
    if (!(counted.count() >= -kCountLimit && counted.count() < kCountLimit)) return std::nullopt;
    return Date(std::chrono::duration_cast<Date::duration>(counted));
  }

  // The date `by` after `to` (before when negative), for a count of seconds
  // that may come from anywhere: past either end of the clock (about 1677 to
  // 2262) it is held at a whole second just within that end. Counted in
  // whole seconds, first bounded by a count that takes any date out of the
  // clock, so that the sum cannot overflow, then with `to`'s fraction of a
  // second.
  static Date adding(std::chrono::seconds by, Date to) {
    using Seconds = std::chrono::seconds;
    constexpr auto earliest = std::chrono::ceil<Seconds>(Date::min().time_since_epoch());
    constexpr auto latest = std::chrono::floor<Seconds>(Date::max().time_since_epoch()) - Seconds(1);
    constexpr auto beyond = latest - earliest + Seconds(2);
    // Split without counting the whole seconds in the clock's own unit,
    // which cannot hold the whole second before its first date.
    auto whole = std::chrono::duration_cast<Seconds>(to.time_since_epoch());
    auto fraction = to.time_since_epoch() - whole;
    if (fraction < Date::duration::zero()) {
      whole -= Seconds(1);
      fraction += Seconds(1);
    }
    const auto at = whole + std::clamp(by, -beyond, beyond);
    if (at < earliest) return Date(earliest);
    if (at > latest) return Date(latest);
    return Date(at) + fraction;
  }
  // The date a count of milliseconds after 1970 names, counted in a double
  // as ICU counts time; none when the clock cannot hold it or it is not a
  // number. Whole milliseconds, as ICU gives them, stay exact.
  static std::optional<Date> dateSince1970(std::chrono::duration<double, std::milli> milliseconds) {
    using Milliseconds = std::chrono::milliseconds;
    constexpr auto earliest = std::chrono::ceil<Milliseconds>(Date::min().time_since_epoch());
    constexpr auto latest = std::chrono::floor<Milliseconds>(Date::max().time_since_epoch());
    const double count = milliseconds.count();
    // Both ends are below 2^53: exact in a double.
    if (!(count >= static_cast<double>(earliest.count()) && count <= static_cast<double>(latest.count()))) return std::nullopt;
    return Date(std::chrono::duration_cast<Date::duration>(Milliseconds(static_cast<Milliseconds::rep>(count))));
  }

  const std::optional<std::string>& localeIdentifier() const { return localeIdentifier_; }
  const std::optional<std::string>& timeZone() const { return timeZone_; }

 private:
  std::optional<std::string> localeIdentifier_;
  std::optional<std::string> timeZone_;
};

}  // namespace platform
