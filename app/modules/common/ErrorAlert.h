#pragma once
// The one way screens show a services error: an alert with the texts the
// given closure picks, a cancel action, and, when the session was refused or
// has expired, an action that leads to the sign-in screens.

#include "modules/common/ErrorTexts.h"

#include <functional>

namespace platform {
class AlertAction;
class ViewController;
}  // namespace platform

namespace halvane {

// For ServerError, StoreError, AuthError, ThingError and ScenarioError.
// `completion` gets the cancel action when it is touched; the sign-in action
// does not call it. Main thread; a screen that cannot present shows nothing
// and never calls `completion`.
template <class E>
void showErrorAlert(platform::ViewController& screen, const E& error, const ErrorTexts<E>& texts,
                    std::function<void(platform::AlertAction&)> completion = {});

extern template void showErrorAlert(platform::ViewController&, const plexa::ServerError&,
                                    const ErrorTexts<plexa::ServerError>&, std::function<void(platform::AlertAction&)>);
extern template void showErrorAlert(platform::ViewController&, const plexa::StoreError&,
                                    const ErrorTexts<plexa::StoreError>&, std::function<void(platform::AlertAction&)>);
extern template void showErrorAlert(platform::ViewController&, const plexa::AuthError&,
                                    const ErrorTexts<plexa::AuthError>&, std::function<void(platform::AlertAction&)>);
extern template void showErrorAlert(platform::ViewController&, const plexa::ThingError&,
                                    const ErrorTexts<plexa::ThingError>&, std::function<void(platform::AlertAction&)>);
extern template void showErrorAlert(platform::ViewController&, const plexa::ScenarioError&,
                                    const ErrorTexts<plexa::ScenarioError>&, std::function<void(platform::AlertAction&)>);

}  // namespace halvane
