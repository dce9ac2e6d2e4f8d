#pragma once
// The platform's date-time texts: the two wire formats and the conversions of
// the GraphQL "DateTime" scalar.

#include <chrono>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "services/common/Error.h"

namespace plexa {

using TimePoint = std::chrono::system_clock::time_point;

// The instant as a time point, or none when it lies outside the range a time
// point holds: it counts nanoseconds, so about 1677 to 2262 only. Every date
// read from outside goes through it, so that none is wrapped around.
std::optional<TimePoint> timePointWithinRange(std::chrono::sys_time<std::chrono::milliseconds> instant);
// The instant as a time point, held at the clock's first instant when it
// lies before the clock's range and at its last when it lies after: still
// past, or still ahead, when compared with now.
TimePoint timePointHeldInRange(std::chrono::sys_time<std::chrono::milliseconds> instant);

// Writes and reads one of the platform's date patterns, always in GMT.
// Writing gives e.g. 2021-03-04T05:06:07.089Z; reading accepts "Z" or an
// offset such as +02:00 (or +02:00:00) in the zone field, and a year of four
// digits or, after a sign, of four to six (-0001, +10000).
class DateFormatter {
public:
    enum class Pattern { withMilliseconds, withoutMilliseconds };

    explicit DateFormatter(Pattern pattern) : pattern_(pattern) {}

    // The pattern in date-format notation.
    std::string_view dateFormat() const;
    std::string string(TimePoint date) const;
    // A date kept to be compared with the clock (an expiry): one before the
    // clock's range (about 1677 to 2262) reads as its first instant, one after
    // it as its last, so that it is still past or still ahead. None when the
    // text is no date in this pattern.
    std::optional<TimePoint> date(std::string_view text) const;
    // A date whose value is shown or sent on: none also when the clock cannot
    // hold it, rather than a date moved to its end.
    std::optional<TimePoint> dateWithinRange(std::string_view text) const;

private:
    // The instant the text names, in milliseconds (which hold every year it
    // can name); none when it is no date in this pattern.
    std::optional<std::chrono::sys_time<std::chrono::milliseconds>> instant(std::string_view text) const;

    Pattern pattern_;
};

// Date helpers of the services library.
struct Date {
    // "yyyy-MM-dd'T'HH:mm:ss.SSSXXXXX"
    static DateFormatter rqFormat() { return DateFormatter(DateFormatter::Pattern::withMilliseconds); }
    // "yyyy-MM-dd'T'HH:mm:ssXXXXX"
    static DateFormatter rqFormatWithoutMilli() { return DateFormatter(DateFormatter::Pattern::withoutMilliseconds); }

    // The date as a JSON text in rqFormat.
    static nlohmann::json jsonValue(TimePoint date);
    // A JSON text in either format; anything else is logged and rejected.
    static std::expected<TimePoint, DecodingError> init(const nlohmann::json& jsonValue);
};

} // namespace plexa
