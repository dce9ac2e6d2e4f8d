/*
 * Tests the tindra validation rules: required, inclusive range, numeric text in the current
 * locale, fixed and custom patterns, and the type-erased AnyRule. Every check goes through
 * passes(), which turns the optional error from validate into a yes or no. LocaleScope switches
 * the process locale for one block and puts the old one back when the block ends. Pattern checks
 * are tables of named cases, so a failing row reports its name.
 */
#include "platform/foundation/Locale.h"
#include "platform/media/Image.h"
#include "tindra/Rules.h"
#include "LogCapture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace {

using tindra::NumericRule;
using tindra::PatternRule;
using tindra::PatternType;
using tindra::RangeRule;
using tindra::RequiredRule;

template <class R, class V>
bool passes(const R& rule, const std::optional<V>& value) {
  // validate returns an optional error, and an empty optional means the rule accepted the value.
  return !rule.validate(value).has_value();
}

// The result of fromRGBA is dereferenced without a check, so building a 1x1 RGBA picture must
// succeed; the picture only serves as the one element of a non-empty list.
platform::Image onePixel() { return *platform::Image::fromRGBA(1, 1, {0, 0, 0, 255}); }

// Restores the current locale after a test that changes it.
class LocaleScope {
 public:
  // The identifier in force is read before the switch, so the destructor can restore it even when
  // the block is left early.
  explicit LocaleScope(const std::string& identifier) : saved_(platform::Locale::currentIdentifier()) {
    platform::Locale::setCurrent(identifier);
  }
  ~LocaleScope() { platform::Locale::setCurrent(saved_); }

 private:
  std::string saved_;
};

// Required is judged per type. Absence fails for every type, while an empty string, false and an
// empty list also fail. A single space, the default time point and the integer 0 all count as
// present.
TEST(RequiredRuleTest, FailsForAbsentEmptyFalseAndEmptyListOnly) {
  const RequiredRule<std::string> text("required");
  EXPECT_FALSE(passes(text, std::optional<std::string>()));
  EXPECT_FALSE(passes(text, std::optional<std::string>("")));
  EXPECT_TRUE(passes(text, std::optional<std::string>(" ")));
  // On failure the error carries the message given to the constructor.
  EXPECT_EQ(text.validate(std::nullopt)->message(), "required");

  const RequiredRule<bool> flag("required");
  EXPECT_FALSE(passes(flag, std::optional(false)));
  EXPECT_TRUE(passes(flag, std::optional(true)));

  const RequiredRule<std::vector<platform::Image>> pictures("required");
  EXPECT_FALSE(passes(pictures, std::optional(std::vector<platform::Image>{})));
  EXPECT_TRUE(passes(pictures, std::optional(std::vector<platform::Image>{onePixel()})));

  const RequiredRule<std::chrono::system_clock::time_point> date("required");
  // A default-constructed time point is the clock's epoch, and the rule still counts it as a
  // value.
  EXPECT_TRUE(passes(date, std::optional(std::chrono::system_clock::time_point{})));
  EXPECT_FALSE(passes(date, std::optional<std::chrono::system_clock::time_point>()));

  const RequiredRule<int> number("required");
  EXPECT_TRUE(passes(number, std::optional(0)));
}

TEST(RangeRuleTest, BoundsIncludedAndAbsentPasses) {
  const RangeRule<int> rule("range", 1, 10);
  const struct {
    std::optional<int> value;
    bool passes;
  } cases[] = {{0, false}, {1, true}, {5, true}, {10, true}, {11, false}, {std::nullopt, true}};
  // value_or(-999) only labels the failing row in the output, and -999 marks the absent case.
  for (const auto& c : cases) EXPECT_EQ(passes(rule, c.value), c.passes) << c.value.value_or(-999);
  EXPECT_EQ(rule.validate(11)->message(), "range");
}

TEST(NumericRuleTest, ParsesInTheCurrentLocale) {
  // The second argument decides whether an empty or absent text passes, as the last four checks
  // show.
  const NumericRule strict("numeric", false);
  const NumericRule lenient("numeric", true);
  {
    // The decimal separator follows the locale: "1.5" is accepted under en_US and "1,5" under
    // fr_FR.
    LocaleScope locale("en_US");
    for (const char* text : {"12", "1.5", "-3"}) EXPECT_TRUE(passes(strict, std::optional<std::string>(text))) << text;
    // The whole text must parse, so trailing letters or an inner space make it fail.
    for (const char* text : {"12a", "abc", "1 2"}) EXPECT_FALSE(passes(strict, std::optional<std::string>(text))) << text;
  }
  {
    LocaleScope locale("fr_FR");
    EXPECT_TRUE(passes(strict, std::optional<std::string>("1,5")));
    EXPECT_FALSE(passes(strict, std::optional<std::string>("12a")));
  }
  // These run after both scopes have closed, so they use the restored locale, where empty and
  // absent fail only for the strict rule.
  EXPECT_FALSE(passes(strict, std::optional<std::string>("")));
  EXPECT_FALSE(passes(strict, std::optional<std::string>()));
  EXPECT_TRUE(passes(lenient, std::optional<std::string>("")));
  EXPECT_TRUE(passes(lenient, std::optional<std::string>()));
}

// One row of a pattern table, and name is streamed into the failure message.
struct PatternCase {
  const char* name;
  PatternType type;
  std::string text;
  bool passes;
};

TEST(PatternRuleTest, FixedPatternsAcceptAndRefuse) {
  const PatternCase cases[] = {
      {"email dotted local part and plus", PatternType::email{}, "ada.king+forms@my-host.fr", true},
      {"email no dot after at", PatternType::email{}, "ada@localhost", false},
      {"email one-letter last label", PatternType::email{}, "ada@example.c", false},
      {"email with a space", PatternType::email{}, "ada king@example.com", false},
      {"url https with path and query", PatternType::url{}, "https://www.example.com/path/page?x=1&y=2", true},
      {"url unicode host", PatternType::url{}, "https://été.com/x", true},
      {"url without scheme", PatternType::url{}, "www.example.com", false},
      {"url single label", PatternType::url{}, "https://localhost", false},
      {"phone ten digits", PatternType::phone{}, "0612345678", true},
      {"phone five pairs", PatternType::phone{}, "06 12 34 56 78", true},
      {"phone international", PatternType::phone{}, "+33 6 12 34 56 78", true},
      {"phone five digits", PatternType::phone{}, "12345", false},
      {"custom whole text only", PatternType::custom{"[a-z]+"}, "abc1", false},
      {"custom matching", PatternType::custom{"[a-z]+"}, "abc", true},
  };
  for (const auto& c : cases) {
    // allowsEmpty is false, so each text here is judged by the pattern alone.
    const PatternRule rule(c.type, "invalid", false);
    EXPECT_EQ(passes(rule, std::optional(c.text)), c.passes) << c.name;
  }
}

// Pins the exact expression strings. A custom type hands back its own text unchanged.
TEST(PatternRuleTest, FixedPatternsAreTheDocumentedOnes) {
  EXPECT_EQ(PatternType(PatternType::email{}).regularExpression(),
            "^[_A-Za-z0-9-+]+(\\.[_A-Za-z0-9-+]+)*@[A-Za-z0-9-]+(\\.[A-Za-z0-9-]+)*(\\.[A-Za-z]{2,})$");
  EXPECT_EQ(PatternType(PatternType::url{}).regularExpression(), "((https|http)://)((\\w|-)+)(([.]|[/])((\\w|-)+))+([/?#]\\S*)?");
  EXPECT_EQ(PatternType(PatternType::custom{"x+"}).regularExpression(), "x+");
}

// The one flag governs empty and absent text alike, in both directions.
TEST(PatternRuleTest, AllowsEmptyBothWays) {
  for (const bool allowsEmpty : {true, false}) {
    const PatternRule rule(PatternType::email{}, "invalid", allowsEmpty);
    EXPECT_EQ(passes(rule, std::optional<std::string>("")), allowsEmpty);
    EXPECT_EQ(passes(rule, std::optional<std::string>()), allowsEmpty);
  }
}

TEST(PatternRuleTest, LongPastedTextFailsWithoutCrashing) {
  // 100,000 letters with no '@', scheme or digits must be refused by each fixed type.
  const std::string pasted(100'000, 'a');
  for (const PatternType& type : {PatternType(PatternType::email{}), PatternType(PatternType::url{}),
                                   PatternType(PatternType::phone{})}) {
    const PatternRule rule(type, "invalid", false);
    EXPECT_FALSE(passes(rule, std::optional(pasted)));
  }
  // A text that makes the matcher backtrack through every character.
  const PatternRule url(PatternType::url{}, "invalid", false);
  EXPECT_FALSE(passes(url, std::optional("https://" + std::string(100'000, 'a') + " ")));
}

TEST(PatternRuleTest, TextsBuiltInPlaceAnswerLikeLiterals) {
  const PatternRule email(PatternType::email{}, "invalid", false);
  const std::string local(40, 'x');
  // A 40-letter local part and a 30-letter domain label pass with ".com", but fail with ".c"
  // below, because the last label needs at least two letters.
  EXPECT_TRUE(passes(email, std::optional(local + "@" + std::string(30, 'y') + ".com")));
  // A text joined from two temporaries gets the same answer a literal would.
  EXPECT_TRUE(email.validate(std::string("first.last+tag@") + "some-long-domain-name.example.org") == std::nullopt);
  EXPECT_FALSE(passes(email, std::optional(local + "@" + std::string(30, 'y') + ".c")));
}

// "([a-z" cannot compile. Every non-empty text then fails with the rule's own message, empty text
// still passes through allowsEmpty, and the problem is logged a single time.
TEST(PatternRuleTest, InvalidCustomPatternFailsWithItsMessageAndLogsOnce) {
  tindra::test_support::LogCapture log;
  const PatternRule rule(PatternType::custom{"([a-z"}, "bad pattern", true);
  const auto error = rule.validate(std::optional<std::string>("abc"));
  ASSERT_TRUE(error.has_value());
  EXPECT_EQ(error->message(), "bad pattern");
  // The pattern's own text fails as well, so the broken pattern is never matched literally.
  EXPECT_FALSE(passes(rule, std::optional<std::string>("([a-z")));
  EXPECT_TRUE(passes(rule, std::optional<std::string>("")));  // allowsEmpty still holds
  const auto lines = log.lines();
  // Three validations leave exactly one log line.
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("invalid pattern"), std::string::npos);
}

// AnyRule lets rules of different classes that check the same value type sit in one vector.
TEST(AnyRuleTest, WrapsAnyRuleOfTheValueType) {
  const std::vector<tindra::AnyRule<std::string>> rules{RequiredRule<std::string>("required"), NumericRule("numeric", true),
                                                        PatternRule(PatternType::custom{"[0-9]"}, "digit", true)};
  std::vector<std::string> messages;
  for (const auto& rule : rules)
    if (auto error = rule.validate(std::string("12"))) messages.push_back(error->message());
  // "12" is present and numeric. The custom "[0-9]" must match the whole text, as the custom rows
  // above show, and two digits do not, so only "digit" is reported.
  EXPECT_EQ(messages, std::vector<std::string>{"digit"});
}

}  // namespace
