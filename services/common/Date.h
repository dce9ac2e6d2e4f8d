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

// Writes and reads one of the platform's date patterns, always in GMT.
// Writing gives e.g. 2021-03-04T05:06:07.089Z; reading accepts "Z" or an
// offset such as +02:00 (or +02:00:00) in the zone field.
class DateFormatter {
public:
    enum class Pattern { withMilliseconds, withoutMilliseconds };

    explicit DateFormatter(Pattern pattern) : pattern_(pattern) {}

    // The pattern in date-format notation.
    std::string_view dateFormat() const;
    std::string string(TimePoint date) const;
    std::optional<TimePoint> date(std::string_view text) const;

private:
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
