/*
 * Maps each sign-in mode to the strings-table key of its segment title, and to that title
 * localized.
 */
#include "Application/Account/ProfilType.h"

#include "Application/Account/AccountTexts.h"
#include "modules/common/ErrorTexts.h"

namespace halvane {

std::string_view profilTypeTitleKey(ProfilType type) {
  return type == ProfilType::public_ ? "SIGNIN_PUBLIC_BUTTON" : "SIGNIN_BUSINESS_BUTTON";
}

std::string description(ProfilType type) { return localized(profilTypeTitleKey(type)); }

}  // namespace halvane
