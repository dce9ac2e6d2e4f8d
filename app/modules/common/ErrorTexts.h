#pragma once
// The application's alert texts for the services' errors: one closure per
// error type, mapping each case to localization keys of the main strings
// table. A case without texts of its own gets the fallback pair, whose
// message carries the error's description.

#include "services/common/ServerError.h"

#include <functional>

namespace plexa {
class AuthError;
class ScenarioError;
class StoreError;
class ThingError;
}  // namespace plexa

namespace halvane {

template <class E>
using ErrorTexts = std::function<plexa::AlertMessages(const E&)>;

// Each is built on first use (thread-safe) and kept for the process.
const ErrorTexts<plexa::ServerError>& serverErrorTexts();
const ErrorTexts<plexa::StoreError>& storeErrorTexts();
const ErrorTexts<plexa::AuthError>& authErrorTexts();
// The change-password screen's: a bad credential is the wrong old password.
const ErrorTexts<plexa::AuthError>& changePasswordErrorTexts();
const ErrorTexts<plexa::ThingError>& thingErrorTexts();
const ErrorTexts<plexa::ScenarioError>& scenarioErrorTexts();

// The text of `key` in the application's main strings table.
std::string localized(std::string_view key);

}  // namespace halvane
