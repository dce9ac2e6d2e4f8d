/*
 * Reads texts from the main bundle's "Halvane" strings table, and builds button titles by
 * upper-casing main-table texts.
 */
#include "Application/Account/AccountTexts.h"

#include "modules/common/ErrorTexts.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/TextCase.h"

namespace halvane {

std::string halvaneText(std::string_view key) { return platform::Bundle::main()->localizedString(key, {}, "Halvane"); }

std::string buttonTitle(std::string_view key) { return platform::uppercased(localized(key)); }

}  // namespace halvane
