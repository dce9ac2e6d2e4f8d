/*
 * Reads country codes and names from ICU's locale data. isoCountryCodes copies ICU's code list,
 * and countryDisplayName names a region in a display locale.
 */
#include "platform/foundation/Regions.h"

#include <unicode/locid.h>
#include <unicode/unistr.h>

namespace platform {

std::vector<std::string> isoCountryCodes() {
  std::vector<std::string> codes;
  // ICU's list ends at its first null entry.
  for (const char* const* code = icu::Locale::getISOCountries(); code != nullptr && *code != nullptr; ++code)
    codes.emplace_back(*code);
  return codes;
}

std::optional<std::string> countryDisplayName(std::string_view code, std::string_view localeIdentifier) {
  if (code.empty()) return std::nullopt;
  const std::string region(code);
  // A locale with an empty language and only the region, so getDisplayCountry has a region to
  // name.
  const icu::Locale regionLocale("", region.c_str());
  const icu::Locale displayLocale(std::string(localeIdentifier).c_str());
  icu::UnicodeString name;
  regionLocale.getDisplayCountry(displayLocale, name);
  std::string text;
  name.toUTF8String(text);
  // ICU answers the code itself when it knows no name.
  if (text.empty() || text == region) return std::nullopt;
  return text;
}

}  // namespace platform
