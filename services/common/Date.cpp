/*
 * Parses and writes the platform's ISO 8601 date-times by hand. Fixed-width fields are read from a
 * cursor that each helper advances only on success. instant chains the readers in order, rejects
 * any trailing text and checks field ranges. It counts the day in milliseconds with a 400-year
 * shift, so years beyond std::chrono's calendar still work. date and dateWithinRange differ only
 * in whether an instant outside the nanosecond clock is clamped or refused, and Date::init tries
 * both patterns in turn.
 */
#include "services/common/Date.h"

#include <cstdio>

#include <nlohmann/json.hpp>

#include "platform/net/AnswerJSON.h"
#include "services/common/Log.h"

namespace plexa {
namespace {

using namespace std::chrono;

// Reads exactly `width` decimal digits at `pos`.
std::optional<int> readNumber(std::string_view text, size_t& pos, size_t width)
{
    // Written as size minus pos so that a short text cannot overflow the sum; the readers keep pos
    // at most the size.
    if (text.size() - pos < width)
        return std::nullopt;
    int value = 0;
    for (size_t i = 0; i < width; ++i) {
        const char c = text[pos + i];
        if (c < '0' || c > '9')
            return std::nullopt;
        // At most four digits are read, so the value stays below 10,000.
        value = value * 10 + (c - '0');
    }
    pos += width;
    return value;
}

bool readChar(std::string_view text, size_t& pos, char expected)
{
    if (pos >= text.size() || text[pos] != expected)
        return false;
    ++pos;
    return true;
}

// Zone field: "Z", or "+HH:MM" / "-HH:MM" with optional ":SS". Gives the
// offset east of GMT.
std::optional<seconds> readZone(std::string_view text, size_t& pos)
{
    if (readChar(text, pos, 'Z'))
        return seconds(0);
    int sign = 0;
    if (readChar(text, pos, '+'))
        sign = 1;
    else if (readChar(text, pos, '-'))
        sign = -1;
    else
        return std::nullopt;
    const auto hours = readNumber(text, pos, 2);
    if (!hours || !readChar(text, pos, ':'))
        return std::nullopt;
    const auto minutes = readNumber(text, pos, 2);
    // Hours and minutes are range-checked only after both are read, so "+24:00" is refused.
    if (!minutes || *hours > 23 || *minutes > 59)
        return std::nullopt;
    int secs = 0;
    if (readChar(text, pos, ':')) {
        const auto s = readNumber(text, pos, 2);
        if (!s || *s > 59)
            return std::nullopt;
        secs = *s;
    }
    // "-02:30" gives -(7200 + 1800) = -9000 seconds.
    return seconds(sign * (*hours * 3600 + *minutes * 60 + secs));
}

// The year: four digits, or four to six after a sign (an expanded year, as
// ISO 8601 writes those before 0 or after 9999).
std::optional<int> readYear(std::string_view text, size_t& pos)
{
    int sign = 0;
    if (readChar(text, pos, '-'))
        sign = -1;
    else if (readChar(text, pos, '+'))
        sign = 1;
    auto year = readNumber(text, pos, 4);
    if (!year)
        return std::nullopt;
    // Extra digits are taken only after a sign, and at most two of them: "+10000" reads 1000, then
    // 10000, while "2021" stops at four.
    for (int extra = 0; sign != 0 && extra < 2 && pos < text.size() && text[pos] >= '0' && text[pos] <= '9'; ++extra)
        year = *year * 10 + (text[pos++] - '0');
    return sign < 0 ? -*year : *year;
}

// The first day of a month, in days since 1970, for any year readYear gives:
// the calendar repeats every 400 years (146,097 days), so a year past what
// std::chrono::year holds is counted from one within it. None when the day
// is not in that month.
std::optional<sys_days> dayOf(int y, unsigned m, unsigned d)
{
    // The % keeps the sign of y, so near lies in 1601..2399 and holds y's place in the 400-year
    // cycle, leap years included. For y = -1, near = 1999, and (-1 - 1999) / 400 = -5 cycles are
    // added.
    const int near = 2000 + y % 400;
    const year_month_day ymd{year(near), month(m), day(d)};
    if (!ymd.ok())
        return std::nullopt;
    return sys_days(ymd) + days((y - near) / 400 * 146'097);
}

} // namespace

std::optional<TimePoint> timePointWithinRange(sys_time<milliseconds> instant)
{
    // Rounded inward so that both bounds are whole milliseconds the clock still holds; the cast
    // below then loses nothing.
    constexpr auto earliest = ceil<milliseconds>(TimePoint::min());
    constexpr auto latest = floor<milliseconds>(TimePoint::max());
    if (instant < earliest || instant > latest)
        return std::nullopt;
    return time_point_cast<TimePoint::duration>(instant);
}

TimePoint timePointHeldInRange(sys_time<milliseconds> instant)
{
    if (instant < ceil<milliseconds>(TimePoint::min()))
        return TimePoint::min();
    if (instant > floor<milliseconds>(TimePoint::max()))
        return TimePoint::max();
    return time_point_cast<TimePoint::duration>(instant);
}

std::string_view DateFormatter::dateFormat() const
{
    return pattern_ == Pattern::withMilliseconds ? "yyyy-MM-dd'T'HH:mm:ss.SSSXXXXX" : "yyyy-MM-dd'T'HH:mm:ssXXXXX";
}

std::string DateFormatter::string(TimePoint date) const
{
    // floor, unlike a cast, keeps instants before 1970 on the right day: 1969-12-31T23:59:59.500
    // stays on the 31st instead of rounding toward zero.
    const auto millis = floor<milliseconds>(date);
    const auto day = floor<days>(millis);
    const year_month_day ymd(day);
    const hh_mm_ss<milliseconds> time(millis - day);

    char buffer[64];
    int length = std::snprintf(buffer, sizeof buffer, "%04d-%02u-%02uT%02d:%02d:%02d", static_cast<int>(ymd.year()),
                               static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                               static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
                               static_cast<int>(time.seconds().count()));
    if (pattern_ == Pattern::withMilliseconds)
        length += std::snprintf(buffer + length, sizeof buffer - static_cast<size_t>(length), ".%03d",
                                static_cast<int>(time.subseconds().count()));
    // The zone is always written as Z because the fields above are in GMT.
    return std::string(buffer, static_cast<size_t>(length)) + "Z";
}

std::optional<TimePoint> DateFormatter::date(std::string_view text) const
{
    const auto read = instant(text);
    if (!read)
        return std::nullopt;
    return timePointHeldInRange(*read);
}

std::optional<TimePoint> DateFormatter::dateWithinRange(std::string_view text) const
{
    const auto read = instant(text);
    if (!read)
        return std::nullopt;
    return timePointWithinRange(*read);
}

std::optional<sys_time<milliseconds>> DateFormatter::instant(std::string_view text) const
{
    size_t pos = 0;
    const auto y = readYear(text, pos);
    if (!y || !readChar(text, pos, '-'))
        return std::nullopt;
    const auto mo = readNumber(text, pos, 2);
    if (!mo || !readChar(text, pos, '-'))
        return std::nullopt;
    const auto d = readNumber(text, pos, 2);
    if (!d || !readChar(text, pos, 'T'))
        return std::nullopt;
    const auto h = readNumber(text, pos, 2);
    if (!h || !readChar(text, pos, ':'))
        return std::nullopt;
    const auto mi = readNumber(text, pos, 2);
    if (!mi || !readChar(text, pos, ':'))
        return std::nullopt;
    const auto s = readNumber(text, pos, 2);
    if (!s)
        return std::nullopt;
    int millis = 0;
    if (pattern_ == Pattern::withMilliseconds) {
        // In this pattern the fraction must be exactly three digits. In the other pattern a "."
        // makes readZone fail, so each pattern rejects the other's texts.
        const auto fraction = readChar(text, pos, '.') ? readNumber(text, pos, 3) : std::nullopt;
        if (!fraction)
            return std::nullopt;
        millis = *fraction;
    }
    const auto offset = readZone(text, pos);
    // Trailing text of any kind, such as a second zone, is refused.
    if (!offset || pos != text.size())
        return std::nullopt;

    const auto midnight = dayOf(*y, static_cast<unsigned>(*mo), static_cast<unsigned>(*d));
    // dayOf checks the month and day, including 29 February; the time fields are checked here.
    if (!midnight || *h > 23 || *mi > 59 || *s > 59)
        return std::nullopt;
    // The offset is subtracted to reach GMT: 05:06:07+02:00 becomes 03:06:07Z.
    return *midnight + hours(*h) + minutes(*mi) + seconds(*s) + milliseconds(millis) - *offset;
}

nlohmann::json Date::jsonValue(TimePoint date)
{
    // Always written with milliseconds.
    return rqFormat().string(date);
}

std::expected<TimePoint, DecodingError> Date::init(const nlohmann::json& jsonValue)
{
    if (!jsonValue.is_string()) {
        Log("Failed convert '" + platform::jsonPrefix(jsonValue) + "' into string. Needed to convert next to date.",
            LogLevel::error);
        return std::unexpected(DecodingError::couldNotConvert(jsonValue, "Date"));
    }
    const auto& text = jsonValue.get_ref<const std::string&>();
    // The two patterns accept disjoint texts, so the order only decides which one succeeds. A date
    // outside the clock's range fails both and is logged.
    if (auto date = rqFormat().dateWithinRange(text))
        return *date;
    if (auto date = rqFormatWithoutMilli().dateWithinRange(text))
        return *date;
    Log("Failed convert '" + platform::textPrefix(text) + "' into date.", LogLevel::error);
    return std::unexpected(DecodingError::couldNotConvert(jsonValue, "Date"));
}

} // namespace plexa
