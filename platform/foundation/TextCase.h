#pragma once
// Case mapping of UTF-8 text by the Unicode rules, independent of locale.

#include <string>
#include <string_view>

namespace platform {

std::string lowercased(std::string_view text);
std::string uppercased(std::string_view text);

}  // namespace platform
