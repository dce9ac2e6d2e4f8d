#pragma once
// The ISO country codes the locale services know, and their names in a
// language (through ICU).

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The two-letter ISO 3166 codes, in the locale services' order.
std::vector<std::string> isoCountryCodes();
// The display name of the region `code` in the locale `localeIdentifier`
// (like "en_US"); nothing when the locale services have no name for it.
std::optional<std::string> countryDisplayName(std::string_view code, std::string_view localeIdentifier);

}  // namespace platform
