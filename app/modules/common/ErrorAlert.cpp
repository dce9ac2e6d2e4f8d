/*
 * Builds and presents the error alert for the five error types instantiated at the end of the
 * file. The texts come from the error's own localizedAlertMessages, which is fed the caller's
 * ErrorTexts closure. A cancel action is always added. For an unauthorized or expired session, a
 * second action presents the sign-in screens.
 */
#include "modules/common/ErrorAlert.h"

#include "Halvane/PresentLoginScreen.h"
#include "platform/ui/AlertController.h"
#include "services/auth/AuthError.h"
#include "services/common/StoreError.h"
#include "services/common/User.h"
#include "services/scan/ScenarioError.h"
#include "services/thing/ThingError.h"

#include <memory>
#include <optional>

namespace halvane {

template <class E>
void showErrorAlert(platform::ViewController& screen, const E& error, const ErrorTexts<E>& texts,
                    std::function<void(platform::AlertAction&)> completion) {
  using platform::AlertAction;
  using platform::AlertActionStyle;
  // Wraps `texts` in the optional-returning form that localizedAlertMessages takes; `texts` itself
  // always returns a pair.
  const plexa::AlertMessages messages =
      error.localizedAlertMessages([&texts](const E& value) -> std::optional<plexa::AlertMessages> { return texts(value); });
  auto alert = std::make_shared<platform::AlertController>(messages.title, messages.message, platform::AlertControllerStyle::alert);
  alert->addAction(std::make_shared<AlertAction>(localized("COMMON_DIALOG_CANCEL_BUTTON"), AlertActionStyle::cancel,
                                                 [completion = std::move(completion)](AlertAction& action) {
                                                   // `completion` defaults to empty, so it is tested
                                                   // before it is called.
                                                   if (completion) completion(action);
                                                 }));

  using Status = plexa::ServerError::ServerErrorStatus;
  const std::optional<plexa::ServerError> server = error.serverError();
  // Only these two server statuses add the sign-in route; any other error keeps just the cancel
  // action.
  if (server && (server->status() == Status::unauthorized || server->status() == Status::sessionExpired)) {
    // The sign-in screens are presented from the screen that showed the
    // alert, if it is still there; nobody is signed out here.
    auto toLogin = [weakScreen = screen.weak_from_this()](AlertAction&) {
      // The weak reference keeps the alert action from holding the screen alive; if the screen has
      // gone, the touch does nothing.
      if (auto shown = weakScreen.lock()) presentLoginScreen(*shown);
    };
    // With a user signed in, the message is replaced to say this account was refused and the
    // action offers to change user. With nobody signed in, the texts stay and the action is a
    // plain sign-in.
    if (plexa::User::current()) {
      alert->setMessage(localized("ERROR_UNAUTHORIZED_ACCOUNT"));
      alert->addAction(std::make_shared<AlertAction>(localized("ERROR_BUTTON_CHANGE_USER"), AlertActionStyle::default_, toLogin));
    } else {
      alert->addAction(std::make_shared<AlertAction>(localized("SIGNIN_TITLE"), AlertActionStyle::default_, toLogin));
    }
  }
  screen.present(alert, true);
}

// These match the extern template declarations in the header, so other files link to these copies
// instead of instantiating their own.
template void showErrorAlert(platform::ViewController&, const plexa::ServerError&, const ErrorTexts<plexa::ServerError>&,
                             std::function<void(platform::AlertAction&)>);
template void showErrorAlert(platform::ViewController&, const plexa::StoreError&, const ErrorTexts<plexa::StoreError>&,
                             std::function<void(platform::AlertAction&)>);
template void showErrorAlert(platform::ViewController&, const plexa::AuthError&, const ErrorTexts<plexa::AuthError>&,
                             std::function<void(platform::AlertAction&)>);
template void showErrorAlert(platform::ViewController&, const plexa::ThingError&, const ErrorTexts<plexa::ThingError>&,
                             std::function<void(platform::AlertAction&)>);
template void showErrorAlert(platform::ViewController&, const plexa::ScenarioError&, const ErrorTexts<plexa::ScenarioError>&,
                             std::function<void(platform::AlertAction&)>);

}  // namespace halvane
