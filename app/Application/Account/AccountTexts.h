#pragma once
// Texts of the account screens beyond the main table's (modules/common's
// `localized`): the customer table "Halvane", and button titles (their text
// in upper case).

#include <string>
#include <string_view>

namespace halvane {

// The customer table's text of `key`.
std::string halvaneText(std::string_view key);
// The main table's text of `key` in upper case.
std::string buttonTitle(std::string_view key);

}  // namespace halvane
