/*
 * Pure helpers for the side screens. They build the sign-up user, list countries by display name,
 * check link text and build mail links, and format version texts. They also list the tutorial
 * pages and work out which page is showing and which buttons apply.
 */
#include "Application/Account/SideScreenRules.h"

#include "platform/foundation/Locale.h"
#include "platform/foundation/Regions.h"
#include "platform/foundation/StringFormat.h"
#include "platform/foundation/URL.h"
#include "services/common/User.h"

#include <array>
#include <cctype>
#include <cmath>
#include <limits>

#include <nlohmann/json.hpp>

namespace halvane {

std::shared_ptr<plexa::User> signUpUser(const SignUpValues& values) {
  // The company goes into a JSON object under "company", as an empty string when none was given.
  auto user = plexa::User::init(values.email, values.firstName, values.lastName,
                                nlohmann::json{{"company", values.company.value_or("")}}, values.phone, std::nullopt,
                                std::nullopt, std::nullopt, std::nullopt);
  user->setLabels(std::vector<std::string>{std::string(kSignUpLabel)});
  user->setCountry(values.country);
  return user;
}

std::vector<CountryChoice> countryChoices(const std::vector<std::string>& codes,
                                          const std::function<std::optional<std::string>(const std::string& code)>& displayName) {
  std::vector<CountryChoice> choices;
  // Codes without a display name are dropped; a missing lookup function gives an empty list.
  for (const auto& code : codes)
    if (auto name = displayName ? displayName(code) : std::nullopt) choices.push_back({std::move(*name), code});
  return choices;
}

std::vector<CountryChoice> countryChoices() {
  const std::string locale = platform::Locale::currentIdentifier();
  return countryChoices(platform::isoCountryCodes(),
                        [&locale](const std::string& code) { return platform::countryDisplayName(code, locale); });
}

namespace {

bool isLinkCharacter(unsigned char c) {
  // Rejects control characters, the space, DEL and every non-ASCII byte.
  if (c <= 0x20 || c >= 0x7F) return false;
  constexpr std::string_view excluded = "\"<>\\^`{|}";
  return excluded.find(static_cast<char>(c)) == std::string_view::npos;
}

}  // namespace

std::optional<std::string> linkFromText(std::string_view text) {
  // Text that does not start with a scheme is never a link.
  if (platform::schemeLength(text) == 0) return std::nullopt;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (!isLinkCharacter(c)) return std::nullopt;
    // A percent sign starts an escape of two hexadecimal digits.
    if (c == '%' && (i + 2 >= text.size() || !std::isxdigit(static_cast<unsigned char>(text[i + 1])) ||
                     !std::isxdigit(static_cast<unsigned char>(text[i + 2]))))
      return std::nullopt;
  }
  const std::string scheme = platform::referenceScheme(text);
  // Only http and https must also parse as a URL; other schemes pass on the character checks
  // alone.
  if ((scheme == "http" || scheme == "https") && !platform::URL::parse(text)) return std::nullopt;
  return std::string(text);
}

std::optional<std::string> mailLink(std::string_view address) {
  if (address.empty()) return std::nullopt;
  const auto encoded = platform::percentEncodedPath(address);
  if (!encoded) return std::nullopt;
  return "mailto:" + *encoded;
}

std::string appVersionText(const std::optional<std::string>& shortVersion, const std::optional<std::string>& build) {
  // For example, "2.1" and "45" give "2.1(45)"; a missing short version gives "(45)".
  return shortVersion.value_or("") + "(" + build.value_or("") + ")";
}

std::string aboutVersionText(std::string_view format, std::string_view appVersion, std::string_view engineVersion) {
  // The format receives the app version first and the engine version second.
  const std::array<platform::FormatArgument, 2> arguments{std::string(appVersion), std::string(engineVersion)};
  return platform::formatString(format, arguments);
}

std::vector<TutorialPage> tutorialPages(std::string_view languageCode,
                                        const std::function<std::string(std::string_view key)>& lookup) {
  const std::string language(languageCode);
  // Page 3's image name has no language suffix; the others end in the code, as in
  // "tutorial_page1_fr".
  return {
      {"tutorial_page1_" + language, lookup("TUTORIAL_PAGE1_TITLE"), lookup("TUTORIAL_PAGE1_SUMMARY")},
      {"tutorial_page2_" + language, lookup("TUTORIAL_PAGE2_TITLE"), lookup("TUTORIAL_PAGE2_SUMMARY")},
      {"tutorial_page3", lookup("TUTORIAL_PAGE3_TITLE"), lookup("TUTORIAL_PAGE3_SUMMARY")},
      {"tutorial_page4_" + language, lookup("TUTORIAL_PAGE4_TITLE"), lookup("TUTORIAL_PAGE4_SUMMARY")},
  };
}

int tutorialPageAt(double offsetX, double width) {
  // Width 320.6 floors to 320; offset 650.9 floors to 650, and 650 / 320 floors to page 2. A
  // non-positive or NaN offset, or a width below 1, gives page 0; huge results are capped at the
  // largest int.
  const double wholeWidth = std::floor(width);
  if (!(offsetX > 0) || !(wholeWidth >= 1)) return 0;
  const double page = std::floor(std::floor(offsetX) / wholeWidth);
  return page < static_cast<double>(std::numeric_limits<int>::max()) ? static_cast<int>(page) : std::numeric_limits<int>::max();
}

TutorialButtons tutorialButtons(int currentPage, int pageCount) {
  // With 4 pages, page 3 gives the first flag false and the second true; every other page gives
  // the reverse.
  const bool last = currentPage + 1 == pageCount;
  return {!last, last};
}

// With 4 pages, pages 0 to 2 can advance; negative pages and the last page cannot.
bool canShowNextPage(int currentPage, int pageCount) { return currentPage >= 0 && currentPage < pageCount - 1; }

}  // namespace halvane
