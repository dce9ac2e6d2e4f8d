#include "platform/foundation/DateFormatter.h"
#include "platform/foundation/Locale.h"
#include "platform/foundation/NumberFormatter.h"

#include <unicode/datefmt.h>
#include <unicode/fmtable.h>
#include <unicode/locid.h>
#include <unicode/numfmt.h>
#include <unicode/parsepos.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <cmath>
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
  format->setGroupingUsed(false);
  format->setMaximumFractionDigits(style == NumberFormatter::Style::decimal ? 3 : 0);
  return format;
}

icu::DateFormat::EStyle icuDateStyle(DateFormatter::Style style) {
  return style == DateFormatter::Style::short_ ? icu::DateFormat::kShort : icu::DateFormat::kNone;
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
  if (position.getErrorIndex() >= 0 || position.getIndex() != input.length()) return std::nullopt;
  UErrorCode status = U_ZERO_ERROR;
  const double value = result.getDouble(status);
  if (U_FAILURE(status)) return std::nullopt;
  return value;
}

std::string NumberFormatter::string(double number) const {
  const auto format = makeNumberFormat(style_, localeIdentifier_);
  if (!format) return {};
  icu::UnicodeString out;
  format->format(number, out);
  return utf8Text(out);
}

namespace {

std::unique_ptr<icu::DateFormat> makeDateFormat(DateFormatter::Style dateStyle, DateFormatter::Style timeStyle,
                                                const std::optional<std::string>& identifier,
                                                const std::optional<std::string>& timeZone) {
  std::unique_ptr<icu::DateFormat> format(
      icu::DateFormat::createDateTimeInstance(icuDateStyle(dateStyle), icuDateStyle(timeStyle), icuLocale(identifier)));
  if (!format) return nullptr;
  if (timeZone) format->adoptTimeZone(icu::TimeZone::createTimeZone(unicodeText(*timeZone)));
  return format;
}

}  // namespace

std::string DateFormatter::string(std::chrono::system_clock::time_point date) const {
  const auto format = makeDateFormat(dateStyle_, timeStyle_, localeIdentifier_, timeZone_);
  if (!format) return {};
  const auto milliseconds = std::chrono::duration_cast<std::chrono::milliseconds>(date.time_since_epoch()).count();
  icu::UnicodeString out;
  format->format(static_cast<UDate>(milliseconds), out);
  return utf8Text(out);
}

std::optional<std::chrono::system_clock::time_point> DateFormatter::date(std::string_view text) const {
  if (text.empty() || text.size() > kLongestParsedText) return std::nullopt;
  const auto format = makeDateFormat(dateStyle_, timeStyle_, localeIdentifier_, timeZone_);
  if (!format) return std::nullopt;
  const icu::UnicodeString input = unicodeText(text);
  icu::ParsePosition position(0);
  const UDate parsed = format->parse(input, position);
  if (position.getErrorIndex() >= 0 || position.getIndex() != input.length() || !std::isfinite(parsed)) return std::nullopt;
  return std::chrono::system_clock::time_point(
      std::chrono::duration_cast<std::chrono::system_clock::duration>(std::chrono::milliseconds(static_cast<long long>(parsed))));
}

}  // namespace platform

#include "platform/foundation/TextCase.h"

namespace platform {

std::string lowercased(std::string_view text) {
  // Beyond what ICU can index the text is left as it is.
  if (text.size() > kLongestParsedText) return std::string(text);
  auto unicode = unicodeText(text);
  return utf8Text(unicode.toLower(icu::Locale::getRoot()));
}

}  // namespace platform
