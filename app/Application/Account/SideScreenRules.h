#pragma once
// The decisions of the sign-up, upgrade, about and tutorial screens, as
// plain functions: the user a sign-up form makes, the country choices, the
// version text, links made from texts, and the tutorial's pages and
// buttons.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace plexa {
class User;
}

namespace halvane {

// --- Customer sign-up
// The values read back from the sign-up form.
struct SignUpValues {
  std::string email;
  std::optional<std::string> firstName;
  std::optional<std::string> lastName;
  std::optional<std::string> company;
  std::optional<std::string> phone;
  std::optional<std::string> country;
};
// The label every registration carries.
inline constexpr std::string_view kSignUpLabel = "VALIDE";
// The account to register: names and phone as given, the company as the
// one additional property (empty when absent), the label "VALIDE" and the
// country code.
std::shared_ptr<plexa::User> signUpUser(const SignUpValues& values);

// A country choice: the shown name and the two-letter code.
struct CountryChoice {
  std::string title;
  std::string code;
  friend bool operator==(const CountryChoice&, const CountryChoice&) = default;
};
// Each code in the given order with its display name; codes without one
// are left out.
std::vector<CountryChoice> countryChoices(const std::vector<std::string>& codes,
                                          const std::function<std::optional<std::string>(const std::string& code)>& displayName);
// The platform's ISO country codes named in the current locale.
std::vector<CountryChoice> countryChoices();

// --- Links
// The text when it forms a link: a scheme, then only printable ASCII
// without blanks or the characters a link cannot hold; an http or https
// text must also be a valid web address. Nothing otherwise.
std::optional<std::string> linkFromText(std::string_view text);
// "mailto:" and the percent-encoded address; nothing for an empty address
// or one that is not UTF-8.
std::optional<std::string> mailLink(std::string_view address);

// --- About
// "<short version>(<build>)"; an absent value gives an empty part.
std::string appVersionText(const std::optional<std::string>& shortVersion, const std::optional<std::string>& build);
// The about screen's version line: the "ABOUT_VERSION" format filled with
// the app version and the engine version.
std::string aboutVersionText(std::string_view format, std::string_view appVersion, std::string_view engineVersion);

// --- Tutorial
struct TutorialPage {
  std::string image;
  std::string title;
  std::string text;
  friend bool operator==(const TutorialPage&, const TutorialPage&) = default;
};
// The four pages, texts looked up with `lookup`; `languageCode` completes
// the image names of pages 1, 2 and 4.
std::vector<TutorialPage> tutorialPages(std::string_view languageCode,
                                        const std::function<std::string(std::string_view key)>& lookup);
// The page a settled scroll shows: whole offset divided by whole width for
// a positive offset, else 0; a width below one point gives page 0.
int tutorialPageAt(double offsetX, double width);
// What the buttons show on a page.
struct TutorialButtons {
  bool nextShown;        // next button and icon; the next button's leading constraint active
  bool startTitle;       // the skip button reads the start text; its trailing constraint active
  friend bool operator==(const TutorialButtons&, const TutorialButtons&) = default;
};
TutorialButtons tutorialButtons(int currentPage, int pageCount);
// Whether the next button moves on from `currentPage`.
bool canShowNextPage(int currentPage, int pageCount);

}  // namespace halvane
