/*
 * Converts numbers, dates and text case through ICU, and does Calendar's date components and day
 * arithmetic. Each call builds a new ICU formatter or calendar from the stored locale and zone, so
 * an unnamed locale follows Locale::currentIdentifier at that call. Text goes into ICU through
 * unicodeText and comes back through utf8Text. Instants go in as milliseconds since 1970 in a
 * UDate, and those coming back pass through Calendar::dateSince1970, so a year the clock cannot
 * hold gives none. Parsing succeeds only when ICU reads the whole text.
 */
#include "platform/foundation/DateFormatter.h"
#include "platform/foundation/Calendar.h"
#include "platform/foundation/Locale.h"
#include "platform/foundation/NumberFormatter.h"

#include <unicode/datefmt.h>
#include <unicode/fmtable.h>
#include <unicode/locid.h>
#include <unicode/numfmt.h>
#include <unicode/parsepos.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <cstdint>
#include <memory>

namespace platform {

namespace {

// What ICU can index; longer texts are not read.
constexpr std::size_t kLongestParsedText = static_cast<std::size_t>(INT32_MAX);

icu::Locale icuLocale(const std::optional<std::string>& identifier) {
  return icu::Locale(identifier.value_or(Locale::currentIdentifier()).c_str());
}

icu::UnicodeString unicodeText(std::string_view text) {
  // The length is narrowed to int32_t. number, date, lowercased and uppercased refuse or hand back
  // a longer text before they get here.
  return icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
}

std::string utf8Text(const icu::UnicodeString& text) {
  std::string out;
  text.toUTF8String(out);
  return out;
}

std::unique_ptr<icu::NumberFormat> makeNumberFormat(NumberFormatter::Style style, const std::optional<std::string>& identifier) {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::NumberFormat> format(icu::NumberFormat::createInstance(icuLocale(identifier), UNUM_DECIMAL, status));
  if (U_FAILURE(status) || !format) return nullptr;
  // Grouping is off, so in en_US the decimal style formats 1234.5678 as "1234.568", not
  // "1,234.568".
  format->setGroupingUsed(false);
  // Any style other than decimal keeps no fraction digits, so 2.5 becomes "2" under ICU's default
  // half-even rounding.
  format->setMaximumFractionDigits(style == NumberFormatter::Style::decimal ? 3 : 0);
  return format;
}

icu::DateFormat::EStyle icuDateStyle(DateFormatter::Style style) {
  switch (style) {
    case DateFormatter::Style::short_: return icu::DateFormat::kShort;
    case DateFormatter::Style::long_: return icu::DateFormat::kLong;
    case DateFormatter::Style::none: break;
  }
  // An out-of-range enumerator also ends up here as kNone.
  return icu::DateFormat::kNone;
}

}  // namespace

std::optional<double> NumberFormatter::number(std::string_view text) const {
  if (text.empty() || text.size() > kLongestParsedText) return std::nullopt;
  const auto format = makeNumberFormat(style_, localeIdentifier_);
  if (!format) return std::nullopt;
  const icu::UnicodeString input = unicodeText(text);
  icu::Formattable result;
  icu::ParsePosition position(0);
  format->parse(input, result, position);
  // ICU stops at the first character it cannot read. For "12abc" the index ends at 2, short of the
  // length 5, so the text is refused rather than read as 12.
  if (position.getErrorIndex() >= 0 || position.getIndex() != input.length()) return std::nullopt;
  UErrorCode status = U_ZERO_ERROR;
  const double value = result.getDouble(status);
  if (U_FAILURE(status)) return std::nullopt;
  return value;
}

std::string NumberFormatter::string(double number) const {
  const auto format = makeNumberFormat(style_, localeIdentifier_);
  // A formatter that cannot be made gives an empty string, not an error.
  if (!format) return {};
  icu::UnicodeString out;
  format->format(number, out);
  return utf8Text(out);
}

namespace {

std::unique_ptr<icu::DateFormat> makeDateFormat(DateFormatter::Style dateStyle, DateFormatter::Style timeStyle,
                                                const std::optional<std::string>& identifier,
                                                const std::optional<std::string>& timeZone,
                                                const std::optional<std::string>& pattern = std::nullopt) {
  std::unique_ptr<icu::DateFormat> format;
  // A pattern comes first and the styles are not consulted, which is how withDateFormat's none
  // styles take no part.
  if (pattern) {
    UErrorCode status = U_ZERO_ERROR;
    auto simple = std::make_unique<icu::SimpleDateFormat>(unicodeText(*pattern), icuLocale(identifier), status);
    if (U_FAILURE(status)) return nullptr;
    format = std::move(simple);
  } else {
    format.reset(icu::DateFormat::createDateTimeInstance(icuDateStyle(dateStyle), icuDateStyle(timeStyle), icuLocale(identifier)));
  }
  if (!format) return nullptr;
  // adoptTimeZone hands the zone to the formatter, which owns it from then on. Without a named
  // zone, ICU's default zone stays.
  if (timeZone) format->adoptTimeZone(icu::TimeZone::createTimeZone(unicodeText(*timeZone)));
  return format;
}

}  // namespace

DateFormatter DateFormatter::withDateFormat(std::string dateFormat, std::optional<std::string> localeIdentifier,
                                            std::optional<std::string> timeZone) {
  DateFormatter formatter(Style::none, Style::none, std::move(localeIdentifier), std::move(timeZone));
  // The constructor leaves dateFormat_ empty, so style formatters never take the pattern branch.
  formatter.dateFormat_ = std::move(dateFormat);
  return formatter;
}

std::string DateFormatter::string(std::chrono::system_clock::time_point date) const {
  const auto format = makeDateFormat(dateStyle_, timeStyle_, localeIdentifier_, timeZone_, dateFormat_);
  if (!format) return {};
  // duration_cast truncates toward zero: 1999999 ns becomes 1 ms, and -1500 µs becomes -1 ms.
  const auto milliseconds = std::chrono::duration_cast<std::chrono::milliseconds>(date.time_since_epoch()).count();
  icu::UnicodeString out;
  format->format(static_cast<UDate>(milliseconds), out);
  return utf8Text(out);
}

std::optional<std::chrono::system_clock::time_point> DateFormatter::date(std::string_view text) const {
  if (text.empty() || text.size() > kLongestParsedText) return std::nullopt;
  const auto format = makeDateFormat(dateStyle_, timeStyle_, localeIdentifier_, timeZone_, dateFormat_);
  if (!format) return std::nullopt;
  const icu::UnicodeString input = unicodeText(text);
  icu::ParsePosition position(0);
  // parse returns milliseconds since 1970. Only the position tells whether it succeeded, not the
  // value.
  const UDate parsed = format->parse(input, position);
  if (position.getErrorIndex() >= 0 || position.getIndex() != input.length()) return std::nullopt;
  // A text may name any year: one the clock cannot hold is no date.
  return Calendar::dateSince1970(std::chrono::duration<double, std::milli>(parsed));
}

}  // namespace platform

#include "platform/foundation/TextCase.h"

namespace platform {

std::string lowercased(std::string_view text) {
  // Beyond what ICU can index the text is left as it is.
  if (text.size() > kLongestParsedText) return std::string(text);
  auto unicode = unicodeText(text);
  // The root locale gives the default Unicode case mappings, so the result does not change with
  // the current locale; there is no Turkish dotted-i rule.
  return utf8Text(unicode.toLower(icu::Locale::getRoot()));
}

std::string uppercased(std::string_view text) {
  if (text.size() > kLongestParsedText) return std::string(text);
  auto unicode = unicodeText(text);
  return utf8Text(unicode.toUpper(icu::Locale::getRoot()));
}

}  // namespace platform

#include "platform/foundation/Calendar.h"

#include <unicode/calendar.h>

namespace platform {

namespace {

// Moves `calendar` to `date`; false when ICU refuses the instant.
bool setCalendarDate(icu::Calendar& calendar, Calendar::Date date) {
  UErrorCode status = U_ZERO_ERROR;
  const auto milliseconds = std::chrono::duration_cast<std::chrono::milliseconds>(date.time_since_epoch()).count();
  calendar.setTime(static_cast<UDate>(milliseconds), status);
  return U_SUCCESS(status);
}

std::unique_ptr<icu::Calendar> makeCalendar(const std::optional<std::string>& identifier, const std::optional<std::string>& timeZone,
                                            Calendar::Date date) {
  UErrorCode status = U_ZERO_ERROR;
  // Without a named zone, ICU's default zone is used. createInstance takes ownership of the zone.
  icu::TimeZone* zone = timeZone ? icu::TimeZone::createTimeZone(unicodeText(*timeZone)) : icu::TimeZone::createDefault();
  std::unique_ptr<icu::Calendar> calendar(icu::Calendar::createInstance(zone, icuLocale(identifier), status));
  if (U_FAILURE(status) || !calendar) return nullptr;
  // The calendar starts at the present time and is moved to `date` before use. An instant ICU
  // refuses gives no calendar.
  if (!setCalendarDate(*calendar, date)) return nullptr;
  return calendar;
}

// The components of the instant `calendar` is at.
std::optional<Calendar::DateComponents> calendarComponents(icu::Calendar& calendar) {
  UErrorCode status = U_ZERO_ERROR;
  Calendar::DateComponents out;
  // The four reads share status, so the one check after them covers all four, since a failure
  // leaves it failing.
  out.year = calendar.get(UCAL_EXTENDED_YEAR, status);
  // UCAL_MONTH counts from 0, so March reads 2 and is stored as 3.
  out.month = calendar.get(UCAL_MONTH, status) + 1;
  out.day = calendar.get(UCAL_DATE, status);
  out.weekOfMonth = calendar.get(UCAL_WEEK_OF_MONTH, status);
  if (U_FAILURE(status)) return std::nullopt;
  return out;
}

}  // namespace

std::optional<Calendar::DateComponents> Calendar::components(Date date) const {
  const auto calendar = makeCalendar(localeIdentifier_, timeZone_, date);
  if (!calendar) return std::nullopt;
  return calendarComponents(*calendar);
}

bool Calendar::isDate(Date date, Date inSameDayAs) const {
  // One calendar, read at each instant in turn.
  const auto calendar = makeCalendar(localeIdentifier_, timeZone_, date);
  if (!calendar) return false;
  const auto a = calendarComponents(*calendar);
  // One calendar, locale and zone read both instants, so two instants on the same local day in
  // this zone match even when their UTC days differ.
  if (!a || !setCalendarDate(*calendar, inSameDayAs)) return false;
  const auto b = calendarComponents(*calendar);
  return b && a->year == b->year && a->month == b->month && a->day == b->day;
}

std::optional<Calendar::Date> Calendar::date(int byAddingDays, Date to) const {
  const auto calendar = makeCalendar(localeIdentifier_, timeZone_, to);
  if (!calendar) return std::nullopt;
  UErrorCode status = U_ZERO_ERROR;
  // Adding calendar days keeps the wall-clock time. One day after noon on the eve of a skipped
  // hour is noon the next day, 23 hours later.
  calendar->add(UCAL_DATE, byAddingDays, status);
  const UDate moved = calendar->getTime(status);
  if (U_FAILURE(status)) return std::nullopt;
  // A moved instant the clock cannot hold becomes none.
  return dateSince1970(std::chrono::duration<double, std::milli>(moved));
}

}  // namespace platform
