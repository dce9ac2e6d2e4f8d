// The decisions of the side screens as tables: the user a sign-up makes,
// the country choices, the sign-up form's e-mail and phone rules, links
// made from texts, the version text, the tutorial's pages and buttons, and
// the settings sections with what their rows do.

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Application/Account/SideScreenRules.h"
#include "Application/Settings/SettingsSections.h"
#include "modules/common/ErrorTexts.h"
#include "platform/foundation/Regions.h"
#include "services/common/User.h"
#include "tindra/Rules.h"

namespace side_rules_tests {

using namespace halvane;

// A sign-up always carries the "VALIDE" label and no language, external id or id. A missing
// company is stored as an empty text in the additional properties.
TEST(SideScreenRules, SignUpUserCarriesTheLabelTheCompanyAndTheCountryCode) {
  struct Case {
    SignUpValues values;
    nlohmann::json properties;
  };
  const std::vector<Case> cases{
      {{"ada@halvane.test", "Ada", "Lovelace", "Engines Ltd", "0612345678", "GB"}, {{"company", "Engines Ltd"}}},
      {{"bob@halvane.test", std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt}, {{"company", ""}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.values.email);
    const auto user = signUpUser(c.values);
    ASSERT_TRUE(user);
    EXPECT_EQ(user->email(), c.values.email);
    EXPECT_EQ(user->firstName(), c.values.firstName);
    EXPECT_EQ(user->lastName(), c.values.lastName);
    EXPECT_EQ(user->phoneNumber(), c.values.phone);
    EXPECT_EQ(user->country(), c.values.country);
    // Bob's values give {"company": ""}, not an absent key.
    EXPECT_EQ(user->additionalProperties(), c.properties);
    EXPECT_EQ(user->labels(), std::vector<std::string>{"VALIDE"});
    EXPECT_EQ(user->language(), std::nullopt);
    EXPECT_EQ(user->externalId(), std::nullopt);
    EXPECT_FALSE(user->id());
  }
}

TEST(SideScreenRules, CountryChoicesKeepTheOrderAndSkipCodesWithoutAName) {
  const std::map<std::string, std::string> names{{"FR", "France"}, {"DE", "Germany"}};
  const auto lookup = [&](const std::string& code) -> std::optional<std::string> {
    const auto found = names.find(code);
    return found == names.end() ? std::nullopt : std::optional(found->second);
  };
  // Codes keep their input order, and a code the lookup cannot name, such as "QQ", is dropped.
  EXPECT_EQ(countryChoices({"FR", "QQ", "DE"}, lookup), (std::vector<CountryChoice>{{"France", "FR"}, {"Germany", "DE"}}));
  EXPECT_TRUE(countryChoices({}, lookup).empty());

  // The platform's list, named in two languages.
  const auto codes = platform::isoCountryCodes();
  EXPECT_GT(codes.size(), 200u);
  EXPECT_NE(std::find(codes.begin(), codes.end(), "FR"), codes.end());
  EXPECT_EQ(platform::countryDisplayName("FR", "en_US"), "France");
  EXPECT_EQ(platform::countryDisplayName("DE", "fr_FR"), "Allemagne");
  // An empty code has no display name.
  EXPECT_EQ(platform::countryDisplayName("", "en_US"), std::nullopt);
  // Without arguments, countryChoices uses the platform's codes; every choice keeps a two-letter
  // code.
  for (const auto& choice : countryChoices()) EXPECT_EQ(choice.code.size(), 2u) << choice.title;
}

TEST(SideScreenRules, SignUpEmailAndPhoneRules) {
  const tindra::PatternRule email(tindra::PatternType::email{}, "Enter a valid email", false);
  const tindra::PatternRule phone(tindra::PatternType::phone{}, "Enter a valid phone number", false);
  struct Case {
    const tindra::PatternRule* rule;
    std::optional<std::string> value;
    bool passes;
  };
  // E-mail needs a last part of at least two characters with no invisible characters, and missing,
  // empty or dotless addresses fail. Phone accepts spaces, dashes and a leading plus, but "06123"
  // is too short.
  const std::vector<Case> cases{
      {&email, "ada@halvane.example", true},
      {&email, "ada.lovelace+news@halvane-eu.fr", true},
      {&email, "ada@halvane.e", false},
      // A zero-width space in the last part does not make it a valid part.
      {&email, "ada@halvane.fr\u200B", false},
      {&email, "ada@halvane", false},
      {&email, "", false},
      {&email, std::nullopt, false},
      {&phone, "0612345678", true},
      {&phone, "06 12 34 56 78", true},
      {&phone, "06-12-34-56-78", true},
      {&phone, "+33 6 12 34 56 78", true},
      {&phone, "06123", false},
      {&phone, "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value.value_or("<none>"));
    // validate returns an error only on failure, and that error carries the rule's own message.
    const auto error = c.rule->validate(c.value);
    EXPECT_EQ(!error.has_value(), c.passes);
    if (error) {
      EXPECT_EQ(error->message(), c.rule == &email ? "Enter a valid email" : "Enter a valid phone number");
    }
  }
}

TEST(SideScreenRules, LinksFromTexts) {
  struct Case {
    std::string text;
    std::optional<std::string> link;
  };
  const std::vector<Case> cases{
      {"https://www.halvane.example/about", "https://www.halvane.example/about"},
      {"mailto:upgrade@vextra.example", "mailto:upgrade@vextra.example"},
      {"mailto:up grade@vextra.example", std::nullopt},
      {"mailto:", "mailto:"},
      {"www.halvane.example", std::nullopt},
      {"https://", std::nullopt},
      {"mailto:%zz@x.example", std::nullopt},
      {"mailto:caf\xC3\xA9@x.example", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(linkFromText(c.text), c.link) << c.text;

  // A mail link puts the address in the path, encoded.
  EXPECT_EQ(mailLink("contact@halvane.example"), "mailto:contact@halvane.example");
  // The space is percent-encoded as %20. An empty address and a byte that is not valid UTF-8 give
  // no link.
  EXPECT_EQ(mailLink("a b@halvane.example"), "mailto:a%20b@halvane.example");
  EXPECT_EQ(mailLink(""), std::nullopt);
  EXPECT_EQ(mailLink("\xFF"), std::nullopt);
  ASSERT_TRUE(mailLink("a b@halvane.example"));
  // A link made by mailLink always passes linkFromText.
  EXPECT_TRUE(linkFromText(*mailLink("a b@halvane.example")));
}

TEST(SideScreenRules, VersionText) {
  // The version and build are joined as version(build), and a missing part becomes empty text.
  EXPECT_EQ(appVersionText("1.4.0", "12"), "1.4.0(12)");
  EXPECT_EQ(appVersionText(std::nullopt, "12"), "(12)");
  EXPECT_EQ(appVersionText("1.4.0", std::nullopt), "1.4.0()");
  EXPECT_EQ(appVersionText(std::nullopt, std::nullopt), "()");
  // The about text fills positional %1$@ and %2$@, or plain %@ markers in order.
  EXPECT_EQ(aboutVersionText("Version %1$@ - engine %2$@", "1.4.0(12)", "1.1.3"), "Version 1.4.0(12) - engine 1.1.3");
  EXPECT_EQ(aboutVersionText("%@ / %@", "1.4.0(12)", "1.1.3"), "1.4.0(12) / 1.1.3");
}

TEST(SideScreenRules, TutorialPagesAndButtons) {
  // The localizer wraps each key in angle brackets, which shows which keys each page asks for.
  const auto pages = tutorialPages("fr", [](std::string_view key) { return "<" + std::string(key) + ">"; });
  ASSERT_EQ(pages.size(), 4u);
  // Image names carry the language suffix, except page 3, which has one image for all languages.
  EXPECT_EQ(pages[0], (TutorialPage{"tutorial_page1_fr", "<TUTORIAL_PAGE1_TITLE>", "<TUTORIAL_PAGE1_SUMMARY>"}));
  EXPECT_EQ(pages[1].image, "tutorial_page2_fr");
  EXPECT_EQ(pages[2], (TutorialPage{"tutorial_page3", "<TUTORIAL_PAGE3_TITLE>", "<TUTORIAL_PAGE3_SUMMARY>"}));
  EXPECT_EQ(pages[3].image, "tutorial_page4_fr");

  struct Offset {
    double x;
    double width;
    int page;
  };
  // The page is x divided by width, rounded down: 562.5 / 375 = 1.5 gives 1, and 374.9 gives 0.
  // Negative offsets and widths of 0 or 0.5 give 0, and 1e300 is capped at the largest int.
  for (const auto& c : std::vector<Offset>{{562.5, 375, 1}, {375, 375, 1}, {374.9, 375, 0}, {1125, 375, 3}, {0, 375, 0},
                                           {-40, 375, 0}, {200, 0, 0}, {200, 0.5, 0}, {1e300, 375, std::numeric_limits<int>::max()}})
    EXPECT_EQ(tutorialPageAt(c.x, c.width), c.page) << c.x << " / " << c.width;

  for (int page = 0; page < 3; ++page) {
    // Before the last page the buttons are {true, false}; on the last of 4 they are {false, true}.
    EXPECT_EQ(tutorialButtons(page, 4), (TutorialButtons{true, false})) << page;
    EXPECT_TRUE(canShowNextPage(page, 4)) << page;
  }
  EXPECT_EQ(tutorialButtons(3, 4), (TutorialButtons{false, true}));
  EXPECT_FALSE(canShowNextPage(3, 4));
  // A negative page cannot show a next page either.
  EXPECT_FALSE(canShowNextPage(-1, 4));
}

TEST(SideScreenRules, SettingsSectionsAndWhatTheirRowsDo) {
  for (const bool vibration : {true, false}) {
    // The two base sections have the same shape whatever the vibration value; only the switch's
    // checked state follows it.
    const auto sections = generalAndSupportSections(vibration);
    ASSERT_EQ(sections.size(), 2u);
    EXPECT_EQ(sections[0].header, localized("SETTINGS_CATEGORY_GENERAL"));
    ASSERT_EQ(sections[0].items.size(), 1u);
    const auto& vibrationRow = *sections[0].items[0];
    EXPECT_EQ(vibrationRow.identifier, "settings_vibration");
    EXPECT_EQ(vibrationRow.title, localized("SETTINGS_VIBRATION_TITLE"));
    EXPECT_EQ(vibrationRow.description, localized("SETTINGS_VIBRATION_SUMMARY"));
    EXPECT_EQ(vibrationRow.checked, vibration);
    EXPECT_EQ(vibrationRow.destination, std::nullopt);
    EXPECT_EQ(sections[1].header, localized("SETTINGS_CATEGORY_SUPPORT"));
    ASSERT_EQ(sections[1].items.size(), 2u);
    EXPECT_EQ(sections[1].items[0]->destination, "TutorialSegue");
    EXPECT_EQ(sections[1].items[1]->destination, "AboutSegue");
    EXPECT_EQ(sections[1].items[1]->identifier, "SETTINGS_ABOUT_TITLE");
    // hasDebuggingSection is false until the debugging section is appended to the list.
    EXPECT_FALSE(hasDebuggingSection(sections));
  }
  const auto debugging = debuggingSection(true);
  EXPECT_EQ(debugging.header, "Debugging");
  ASSERT_EQ(debugging.items.size(), 2u);
  EXPECT_EQ(debugging.items[0]->title, "Debug");
  EXPECT_EQ(debugging.items[0]->description, "Activate debugging mode");
  EXPECT_EQ(debugging.items[0]->checked, true);
  // The debug switch's checked state follows the argument, and the report row has no switch at
  // all.
  EXPECT_EQ(debuggingSection(false).items[0]->checked, false);
  EXPECT_EQ(debugging.items[1]->title, "Report");
  EXPECT_EQ(debugging.items[1]->description, "Send report");
  EXPECT_EQ(debugging.items[1]->checked, std::nullopt);
  auto all = generalAndSupportSections(true);
  all.push_back(debugging);
  EXPECT_TRUE(hasDebuggingSection(all));

  struct Row {
    SettingItem item;
    SwitchEffect onSwitch;
    RowSelection onSelect;
  };
  // Switch effects go by identifier alone. A destination turns any row into a segue, even one
  // identified as "DEBUG_SEND". Without a destination, "DEBUG_SEND" shares the log, and unknown
  // identifiers do nothing.
  const std::vector<Row> rows{
      {SettingItem("settings_vibration", "V", std::nullopt, true), SwitchEffect::vibration, RowSelection::nothing},
      {SettingItem("DEBUG_ACTIVATE", "Debug", std::nullopt, false), SwitchEffect::fileLogging, RowSelection::nothing},
      {SettingItem("DEBUG_SEND", "Report"), SwitchEffect::nothing, RowSelection::shareLog},
      {SettingItem("SETTINGS_TUTORIAL_TITLE", "T", std::nullopt, std::nullopt, "TutorialSegue"), SwitchEffect::nothing,
       RowSelection::performSegue},
      {SettingItem("DEBUG_SEND", "Report", std::nullopt, std::nullopt, "AboutSegue"), SwitchEffect::nothing,
       RowSelection::performSegue},
      {SettingItem("other", "O"), SwitchEffect::nothing, RowSelection::nothing},
  };
  for (const auto& row : rows) {
    // Each failure names the row by its identifier.
    EXPECT_EQ(switchEffect(row.item), row.onSwitch) << row.item.identifier;
    EXPECT_EQ(rowSelection(row.item), row.onSelect) << row.item.identifier;
  }
}

}  // namespace side_rules_tests
