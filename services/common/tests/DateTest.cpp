/*
 * Tests the Date helpers: writing instants in the two request formats, reading both formats with
 * zone offsets, and clamping versus refusing instants past what the time point holds. It also
 * checks the single log line written for each value that is not a date. The log test runs in a
 * logging home so that each failure's line can be checked.
 */
#include <optional>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "services/common/Date.h"
#include "services/common/Log.h"
#include "services/common/tests/TestHome.h"

namespace plexa {
namespace {

using namespace std::chrono;

TimePoint at(sys_days day, milliseconds time)
{
    // Adds the time of day to midnight of the given day to build an instant in UTC.
    return TimePoint(day + time);
}

TEST(DateTest, WritesThreeFractionDigitsInGMT)
{
    struct Case {
        TimePoint date;
        std::string text;
    };
    const std::vector<Case> cases = {
        {TimePoint{}, "1970-01-01T00:00:00.000Z"},
        {at(2021y / 3 / 4, 5h + 6min + 7s + 89ms), "2021-03-04T05:06:07.089Z"},
        {at(2021y / 3 / 4, 5h + 6min + 7s) + microseconds(999), "2021-03-04T05:06:07.000Z"},
        {TimePoint{} - milliseconds(1), "1969-12-31T23:59:59.999Z"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Date::rqFormat().string(c.date), c.text);
        EXPECT_EQ(Date::jsonValue(c.date), nlohmann::json(c.text));
    }
    EXPECT_EQ(Date::rqFormatWithoutMilli().string(cases[1].date), "2021-03-04T05:06:07Z");
    EXPECT_EQ(Date::rqFormat().dateFormat(), "yyyy-MM-dd'T'HH:mm:ss.SSSXXXXX");
    EXPECT_EQ(Date::rqFormatWithoutMilli().dateFormat(), "yyyy-MM-dd'T'HH:mm:ssXXXXX");
}

TEST(DateTest, ReadsBothFormatsAndOffsets)
{
    const TimePoint instant = at(2021y / 3 / 4, 5h + 6min + 7s);
    struct Case {
        std::string text;
        TimePoint expected;
    };
    // Offsets are taken off the written time. So 07:06:07+02:00 is 05:06:07Z, and an offset with
    // seconds, +00:30:30, turns 05:36:37.250 into 05:06:07.250.
    const std::vector<Case> cases = {
        {"2021-03-04T05:06:07.000Z", instant},
        {"2021-03-04T05:06:07Z", instant},
        {"2021-03-04T07:06:07.000+02:00", instant},
        {"2021-03-04T01:06:07-04:00", instant},
        {"2021-03-04T05:36:37.250+00:30:30", instant + 250ms},
        {"2020-02-29T23:59:59.999Z", at(2020y / 2 / 29, 23h + 59min + 59s + 999ms)},
        // The ends of what the time point holds.
        {"2262-04-11T23:47:16.854Z", at(2262y / 4 / 11, 23h + 47min + 16s + 854ms)},
        {"1677-09-21T00:12:43.146Z", at(1677y / 9 / 21, 12min + 43s + 146ms)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // Date::init reads both patterns, unlike either formatter alone.
        const auto date = Date::init(c.text);
        ASSERT_TRUE(date.has_value()) << date.error().description();
        EXPECT_EQ(*date, c.expected);
    }
    // Each formatter reads only its own pattern.
    EXPECT_FALSE(Date::rqFormat().date("2021-03-04T05:06:07Z"));
    EXPECT_FALSE(Date::rqFormatWithoutMilli().date("2021-03-04T05:06:07.000Z"));
}

// A date kept to be compared with the clock reads, past either end of the
// clock, as that end; one shown or sent on is none there. Years past 9999 or
// before 0 read after a sign, on the calendar that repeats every 400 years.
TEST(DateTest, DatesPastTheClockReadAsItsEndsOnlyWhereCompared)
{
    // date() clamps an instant outside the time point's range to the nearest end,
    // dateWithinRange() refuses it, and text that is no valid date gives nothing from either.
    const auto first = TimePoint::min(), last = TimePoint::max();
    // The boundary cases differ by one millisecond: .145 on the first day lies below the range and
    // clamps, while .146 is its first instant and reads as itself. Year -0004 is a leap year on
    // that calendar, so its February 29 exists; -0001 is not, so it is no date. Unsigned years
    // take exactly four digits, so 10000 is refused; a signed year needs at least four, so -001 is
    // refused. Signed years take up to six digits, so -1000000 is refused, and two signs in a row
    // are refused.
    const struct {
        std::string text;
        std::optional<TimePoint> compared; // date()
        std::optional<TimePoint> kept;     // dateWithinRange()
    } cases[] = {
        {"0001-01-01T00:00:00.000Z", first, std::nullopt},
        {"1677-09-21T00:12:43.145Z", first, std::nullopt},
        {"1677-09-21T00:12:43.146Z", at(1677y / 9 / 21, 12min + 43s + 146ms), at(1677y / 9 / 21, 12min + 43s + 146ms)},
        {"-0004-02-29T00:00:00.000Z", first, std::nullopt},
        {"-999999-12-31T23:59:59.999-23:59", first, std::nullopt},
        {"1970-01-01T00:00:00.000Z", TimePoint{}, TimePoint{}},
        {"+2021-03-04T05:06:07.000Z", at(2021y / 3 / 4, 5h + 6min + 7s), at(2021y / 3 / 4, 5h + 6min + 7s)},
        {"2262-04-11T23:47:16.855Z", last, std::nullopt},
        {"9999-12-31T23:59:59.999Z", last, std::nullopt},
        {"+999999-12-31T23:59:59.999+23:59", last, std::nullopt},
        // No date at all.
        {"-0001-02-29T00:00:00.000Z", std::nullopt, std::nullopt},
        {"-1000000-01-01T00:00:00.000Z", std::nullopt, std::nullopt},
        {"10000-01-01T00:00:00.000Z", std::nullopt, std::nullopt},
        {"-001-01-01T00:00:00.000Z", std::nullopt, std::nullopt},
        {"+-0001-01-01T00:00:00.000Z", std::nullopt, std::nullopt},
        {"9999-13-01T00:00:00.000Z", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Date::rqFormat().date(c.text), c.compared);
        EXPECT_EQ(Date::rqFormat().dateWithinRange(c.text), c.kept);
        // Date::init agrees with dateWithinRange, not with date: a value past either end is no
        // date to it.
        EXPECT_EQ(Date::init(c.text).value_or(TimePoint{}), c.kept.value_or(TimePoint{}));
    }
}

class DateLogTest : public testing::LoggingHome {
protected:
    void SetUp() override
    {
        LoggingHome::SetUp();
        LogConfig::default_()->setWriteToFile(true);
    }
};

TEST_F(DateLogTest, RejectsWhatIsNoDateAndLogsWhy)
{
    struct Case {
        nlohmann::json value;
        std::string logged;
    };
    // Values that are not JSON text fail before any date parsing and log an "into string" line;
    // texts that do not parse log "into date". Rejected texts include a one-digit fraction, a
    // missing zone, a day or hour that does not exist, a trailing space and a one-digit offset
    // hour. For the array, the quoted text is its JSON form, whose opening [" uses two of the 80
    // bytes and leaves 78 x.
    const std::vector<Case> cases = {
        {12, "Failed convert '12' into string. Needed to convert next to date."},
        {nullptr, "Failed convert 'null' into string. Needed to convert next to date."},
        {"2021-03-04", "Failed convert '2021-03-04' into date."},
        {"2021-03-04T05:06:07.1Z", "Failed convert '2021-03-04T05:06:07.1Z' into date."},
        {"2021-03-04T05:06:07.000", "Failed convert '2021-03-04T05:06:07.000' into date."},
        {"2021-02-30T05:06:07.000Z", "Failed convert '2021-02-30T05:06:07.000Z' into date."},
        {"2021-03-04T24:06:07.000Z", "Failed convert '2021-03-04T24:06:07.000Z' into date."},
        {"2021-03-04T05:06:07.000Z ", "Failed convert '2021-03-04T05:06:07.000Z ' into date."},
        {"2021-03-04T05:06:07+2:00", "Failed convert '2021-03-04T05:06:07+2:00' into date."},
        // Instants the time point cannot hold (from 1677-09-21 to 2262-04-11).
        {"9999-12-31T23:59:59Z", "Failed convert '9999-12-31T23:59:59Z' into date."},
        {"2262-04-12T00:00:00.000Z", "Failed convert '2262-04-12T00:00:00.000Z' into date."},
        {"2262-04-11T23:47:17.000+00:00", "Failed convert '2262-04-11T23:47:17.000+00:00' into date."},
        {"1677-09-21T00:12:43.000Z", "Failed convert '1677-09-21T00:12:43.000Z' into date."},
        {"0000-01-01T00:00:00Z", "Failed convert '0000-01-01T00:00:00Z' into date."},
        // Long values are quoted by their first 80 bytes.
        {std::string(100'000, '7'), "Failed convert '" + std::string(80, '7') + "...' into date."},
        {nlohmann::json::array({std::string(100'000, 'x')}),
         "Failed convert '[\"" + std::string(78, 'x') + "...' into string. Needed to convert next to date."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.logged);
        // Clearing before each value makes the count below mean lines from this one call only.
        systemLines.clear();
        const auto date = Date::init(c.value);
        ASSERT_FALSE(date.has_value());
        // The error's description must name Date and stay short, even for the 100,000-byte inputs.
        EXPECT_NE(date.error().description().find("Date"), std::string::npos);
        EXPECT_LT(date.error().description().size(), 200u);
        ASSERT_EQ(systemLines.size(), 1u);
        EXPECT_TRUE(systemLines[0].ends_with(" - " + c.logged)) << systemLines[0];
        // Each failure line begins with the ❌ mark, U+274C, before its prefix.
        EXPECT_TRUE(systemLines[0].starts_with("\u274C")) << systemLines[0];
    }
}

} // namespace
} // namespace plexa
