/*
 * Tests regular expressions, number and date formatting, calendar arithmetic and image identity.
 * Most cases pin a locale and time zone so that the expected texts do not depend on the machine.
 * The one test that changes the current locale restores it afterwards.
 */
#include "platform/foundation/Calendar.h"
#include "platform/foundation/DateFormatter.h"
#include "platform/foundation/Locale.h"
#include "platform/foundation/NumberFormatter.h"
#include "platform/foundation/RegularExpression.h"
#include "platform/media/Image.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <limits>
#include <string>

namespace {

using platform::DateFormatter;
using platform::NumberFormatter;
using platform::RegularExpression;

TEST(RegularExpressionTest, CompileErrorsAreValues) {
  const auto broken = RegularExpression::make("([a-z");
  ASSERT_FALSE(broken.has_value());
  // A bad pattern gives an error message rather than an exception; the message mentions an offset.
  // An empty pattern still compiles.
  EXPECT_NE(broken.error().find("offset"), std::string::npos);
  EXPECT_TRUE(RegularExpression::make("").has_value());
}

TEST(RegularExpressionTest, ReplacesEveryMatchLiterally) {
  const auto digits = RegularExpression::make(R"(\d+)");
  ASSERT_TRUE(digits.has_value());
  EXPECT_EQ(digits->stringByReplacingMatches("a1b22c333", ""), "abc");
  // The replacement is inserted literally, so "$0\" is copied as typed for each digit run rather
  // than read as a group reference.
  EXPECT_EQ(digits->stringByReplacingMatches("a1b2", "$0\\"), "a$0\\b$0\\");
  EXPECT_EQ(digits->stringByReplacingMatches("été", "x"), "été");
}

TEST(RegularExpressionTest, MatchesTheWholeTextWithUnicodeClasses) {
  // matches needs the whole text to match, and \w also covers accented letters such as é.
  const auto word = RegularExpression::make(R"(\w+)");
  ASSERT_TRUE(word.has_value());
  const struct {
    std::string text;
    bool matches;
  } cases[] = {{"été", true}, {"abc", true}, {"abc def", false}, {"", false}, {"x!", false}};
  for (const auto& c : cases) EXPECT_EQ(word->matches(c.text), c.matches) << c.text;
  // A text made for the call, long enough to leave any small-string buffer.
  EXPECT_TRUE(word->matches(std::string(60, 'a') + std::string(60, 'b')));
  EXPECT_FALSE(word->matches(std::string(60, 'a') + " " + std::string(60, 'b')));
}

TEST(NumberFormatterTest, ParsesWholeTextsInTheLocale) {
  const struct {
    const char* locale;
    const char* text;
    std::optional<double> number;
  } cases[] = {{"en_US", "12", 12},      {"en_US", "1.5", 1.5},        {"en_US", "-3", -3},  {"en_US", "12a", std::nullopt},
               {"en_US", "", std::nullopt}, {"fr_FR", "1,5", 1.5},     {"fr_FR", "abc", std::nullopt}};
  // Parsing takes the whole text: "12a" and "" give no number, and fr_FR reads the comma as the
  // decimal mark.
  for (const auto& c : cases) EXPECT_EQ(NumberFormatter(NumberFormatter::Style::none, c.locale).number(c.text), c.number) << c.locale << " " << c.text;
}

TEST(NumberFormatterTest, DecimalStyleWithoutGroupingAndThreeFractionDigits) {
  // Rounded to three fraction digits, with no grouping separators.
  EXPECT_EQ(NumberFormatter(NumberFormatter::Style::decimal, "en_US").string(12345.6789), "12345.679");
  EXPECT_EQ(NumberFormatter(NumberFormatter::Style::decimal, "fr_FR").string(12345.5), "12345,5");
  EXPECT_EQ(NumberFormatter(NumberFormatter::Style::none, "en_US").string(7), "7");
}

TEST(NumberFormatterTest, FollowsTheCurrentLocale) {
  const std::string saved = platform::Locale::currentIdentifier();
  platform::Locale::setCurrent("fr_FR");
  // With no locale given, the formatter follows the current locale; fr_FR reads "2,25" and en_US
  // reads "2.25".
  EXPECT_EQ(NumberFormatter().number("2,25"), 2.25);
  platform::Locale::setCurrent("en_US");
  EXPECT_EQ(NumberFormatter().number("2.25"), 2.25);
  // Restores the locale that was current before the test.
  platform::Locale::setCurrent(saved);
}

TEST(DateFormatterTest, ShortStylesRoundTrip) {
  using namespace std::chrono;
  // 6 May 2024, 07:08 UTC.
  const auto date = sys_days(year(2024) / 5 / 6) + hours(7) + minutes(8);
  EXPECT_EQ(DateFormatter(DateFormatter::Style::short_, DateFormatter::Style::none, "fr_FR", "UTC").string(date), "06/05/2024");
  // fr_FR writes day/month/four-digit year; en_US writes month/day/two-digit year.
  EXPECT_EQ(DateFormatter(DateFormatter::Style::short_, DateFormatter::Style::none, "en_US", "UTC").string(date), "5/6/24");
  const DateFormatter both(DateFormatter::Style::short_, DateFormatter::Style::short_, "en_US", "UTC");
  const std::string text = both.string(date);
  // The seconds are zero, so the short date-and-time text parses back to the exact same instant.
  EXPECT_EQ(both.date(text), date) << text;
  // Trailing text makes the parse fail rather than being ignored.
  EXPECT_EQ(both.date(text + "x"), std::nullopt);
  EXPECT_EQ(both.date(""), std::nullopt);
}

TEST(DateFormatterTest, PatternsAndLongStyleInTheirZone) {
  using namespace std::chrono;
  const auto date = sys_days(year(2024) / 5 / 6) + hours(22) + minutes(5);
  EXPECT_EQ(DateFormatter::withDateFormat("HH:mm", "en_US", "UTC").string(date), "22:05");
  // The same instant is already the next day in Paris.
  EXPECT_EQ(DateFormatter::withDateFormat("HH:mm", "en_US", "Europe/Paris").string(date), "00:05");
  // 6 May 2024 is a Monday.
  EXPECT_EQ(DateFormatter::withDateFormat("EEEE", "fr_FR", "UTC").string(date), "lundi");
  EXPECT_EQ(DateFormatter::withDateFormat("dd MMMM", "en_US", "UTC").string(date), "06 May");
  EXPECT_EQ(DateFormatter(DateFormatter::Style::long_, DateFormatter::Style::none, "en_US", "UTC").string(date), "May 6, 2024");
}

TEST(CalendarTest, ComponentsDaysAndWeeksFollowLocaleAndZone) {
  using namespace std::chrono;
  const platform::Calendar utc("en_US", "UTC");
  const platform::Calendar paris("fr_FR", "Europe/Paris");
  const auto sunday = sys_days(year(2024) / 6 / 2) + hours(23);  // Sunday 2 June, 23:00 UTC
  // The last field is the week of the month. In en_US weeks begin on Sunday, so Saturday 1 June is
  // week 1 and Sunday 2 June starts week 2.
  EXPECT_EQ(utc.components(sunday), (platform::Calendar::DateComponents{2024, 6, 2, 2}));
  // Monday 3 June at 01:00 in Paris, where weeks start on Monday and a first
  // week needs four days: the first full week of June.
  EXPECT_EQ(paris.components(sunday), (platform::Calendar::DateComponents{2024, 6, 3, 1}));
  EXPECT_TRUE(utc.isDate(sunday, sys_days(year(2024) / 6 / 2)));
  // In Paris this instant falls on 3 June, so it is not the same day as noon on 2 June.
  EXPECT_FALSE(paris.isDate(sunday, sys_days(year(2024) / 6 / 2) + hours(12)));
  EXPECT_EQ(utc.date(-1, sunday), sunday - hours(24));
  // Moving back three days from 2 January crosses into the previous year: 30 December 2023.
  EXPECT_EQ(utc.date(-3, sys_days(year(2024) / 1 / 2)), sys_days(year(2023) / 12 / 30));
}

// Seconds added to a date from anywhere (a server's lifetime, a file): past
// either end of the clock the date is the last whole second it holds there;
// within, the sum is exact, the fraction of a second kept.
TEST(CalendarTest, AddingSecondsIsHeldAtTheClocksEnds) {
  using namespace std::chrono;
  using Date = platform::Calendar::Date;
  constexpr auto most = std::numeric_limits<std::int64_t>::max(), least = std::numeric_limits<std::int64_t>::min();
  const auto now = sys_days(year(2024) / 5 / 6) + hours(7) + milliseconds(250);
  // The whole-second limits that sums are held at. Adding 1 to latest, or subtracting 1 from
  // earliest, stays put.
  const auto latest = Date(floor<seconds>(Date::max()) - seconds(1)), earliest = Date(ceil<seconds>(Date::min()));
  const struct {
    std::int64_t seconds;
    Date from;
    Date expected;
  } rows[] = {
      {0, now, now},
      {-60, now, now - minutes(1)},
      {86'400, now, now + days(1)},
      {most, now, latest},
      {10'000'000'000, now, latest},
      {least, now, earliest},
      {-20'000'000'000, now, earliest},
      {most, Date::max(), latest},
      {least, Date::min(), earliest},
      {1, Date::min(), Date::min() + seconds(1)},
      {-1, Date::max(), Date::max() - seconds(1)},
      {1, latest, latest},
      {-1, earliest, earliest},
      {-most, Date::max(), earliest},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.seconds);
    EXPECT_EQ(platform::Calendar::adding(seconds(row.seconds), row.from), row.expected);
  }
}

// A date text or a day count that lands past the clock's ends is no date,
// never one wrapped around to another.
TEST(CalendarTest, DatesPastTheClockAreNone) {
  using namespace std::chrono;
  const DateFormatter day = DateFormatter::withDateFormat("yyyy-MM-dd", "en_US", "UTC");
  // 11 April 2262 and 22 September 1677 are the last and first days that parse.
  EXPECT_EQ(day.date("2262-04-11"), sys_days(year(2262) / 4 / 11));
  EXPECT_EQ(day.date("1677-09-22"), sys_days(year(1677) / 9 / 22));
  for (const auto* text : {"2262-04-12", "3000-01-01", "99999-01-01", "1677-09-21", "1000-01-01"}) {
    SCOPED_TRACE(text);
    EXPECT_EQ(day.date(text), std::nullopt);
  }
  const platform::Calendar utc("en_US", "UTC");
  const auto lastDay = sys_days(year(2262) / 4 / 10);
  // One day past 10 April 2262 is still valid; two days go past the end and give no date.
  EXPECT_EQ(utc.date(1, lastDay), sys_days(year(2262) / 4 / 11));
  EXPECT_EQ(utc.date(2, lastDay), std::nullopt);
  EXPECT_EQ(utc.date(1'000'000, lastDay), std::nullopt);
  EXPECT_EQ(utc.date(-1'000'000, sys_days(year(1677) / 9 / 22)), std::nullopt);
}

TEST(ImageIdentityTest, ImagesAreEqualWhenTheyShareOneBitmap) {
  const auto a = *platform::Image::fromRGBA(1, 1, {1, 2, 3, 4});
  const auto b = *platform::Image::fromRGBA(1, 1, {1, 2, 3, 4});
  // withScale shares a's bitmap, so the two compare equal; b has the same pixels in its own
  // bitmap, so it is not equal to a.
  EXPECT_EQ(a, a.withScale(2, platform::ImageOrientation::up));
  EXPECT_NE(a, b);
}

}  // namespace
