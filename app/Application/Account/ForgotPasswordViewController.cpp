/*
 * Builds the password-recovery form in code, fills it from values the presenter set, and sends a
 * reset request. loadView creates the label, the business and e-mail fields and the button, and
 * keeps the layout's constraints. viewDidLoad must run after it to give them texts, prefilled
 * values, the button target and the keyboard observers. Sending starts from the button or from the
 * e-mail field's return key. It checks the e-mail and the tenant, shows a loading indicator while
 * the user service works, then shows an error alert or a confirmation whose OK returns to the root
 * of the navigation stack.
 */
#include "Application/Account/ForgotPasswordViewController.h"

#include "Application/Account/AccountLayout.h"
#include "Application/Account/AccountRules.h"
#include "Application/Account/AccountStyle.h"
#include "Application/Account/AccountTexts.h"
#include "Application/Account/ScreenActions.h"
#include "modules/common/ErrorAlert.h"
#include "modules/common/ErrorTexts.h"
#include "modules/common/LoadingHUD.h"
#include "platform/foundation/StringFormat.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Control.h"
#include "platform/ui/FloatingLabelTextField.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ProgressHUD.h"
#include "services/auth/AuthError.h"
#include "services/common/Service.h"
#include "services/user/UserService.h"

namespace halvane {

void ForgotPasswordViewController::loadView() {
  auto layout = makeAccountLayout();
  // The three constraints are kept so the keyboard handlers can move the form and read the header
  // height later.
  topConstraintLayout = layout.top;
  bottomConstraintLayout = layout.bottom;
  heightHeaderConstraintLayout = layout.headerHeight;
  auto& panel = *layout.containerView;
  sendRecoveryLabel = std::make_shared<platform::Label>();
  sendRecoveryLabel->setNumberOfLines(0);
  stack(panel, sendRecoveryLabel, 60);
  businessNameTextField = std::make_shared<platform::FloatingLabelTextField>();
  businessNameTextField->setAccessibilityIdentifier("recovery_business");
  stack(panel, businessNameTextField);
  emailTextField = std::make_shared<platform::FloatingLabelTextField>();
  emailTextField->setAccessibilityIdentifier("recovery_email");
  emailTextField->setKeyboardType(platform::KeyboardType::emailAddress);
  stack(panel, emailTextField);
  sendButton = std::make_shared<platform::Button>();
  stack(panel, sendButton);
  setView(layout.root);
}

void ForgotPasswordViewController::viewDidLoad() {
  ViewController::viewDidLoad();
  setTitle(localized("FORGOTPASSWORD_TITLE"));
  sendRecoveryLabel->setText(localized("FORGOTPASSWORD_INTRO"));
  configureField(*businessNameTextField, "SIGNIN_ACCOUNT_HINT", kBusinessGlyph);
  // An absent prefill leaves the field empty rather than keeping the field's own text.
  businessNameTextField->setText(filledBusiness.value_or(""));
  configureField(*emailTextField, "SIGNIN_EMAIL_HINT", kEmailGlyph);
  emailTextField->setText(filledEmail.value_or(""));
  sendButton->setTitle(buttonTitle("FORGOTPASSWORD_BUTTON"));
  sendButton->addTarget(this, "sendButtonDidTouch:", platform::ControlEvent::touchUpInside,
                        weakAction(*this, &ForgotPasswordViewController::sendButtonDidTouch));
  // Only the e-mail field gets this delegate, so only its return key triggers sending.
  emailTextField->setDelegate(fieldDelegate(*this));
  // The handlers hold the screen weakly, so observing never keeps it alive; keyboard_ removes the
  // observers when the screen goes away.
  keyboard_.observe(weakAction(*this, &ForgotPasswordViewController::keybordWillShow),
                    weakAction(*this, &ForgotPasswordViewController::keybordWillHide));
  // In public mode the business field is hidden, but sending still reads its text and leaves the
  // choice of tenant to chooseTenant.
  businessNameTextField->setHidden(profilType == ProfilType::public_);
}

void ForgotPasswordViewController::keybordWillShow(const platform::Notification& notification) {
  // The header constraint lets the shown layout take the header's height into account.
  followKeyboardUp(notification, view().get(), bottomConstraintLayout.get(), topConstraintLayout.get(),
                   heightHeaderConstraintLayout.get());
}

void ForgotPasswordViewController::keybordWillHide(const platform::Notification&) {
  followKeyboardDown(view().get(), bottomConstraintLayout.get(), topConstraintLayout.get());
}

void ForgotPasswordViewController::sendButtonDidTouch() {
  // An empty e-mail returns without any message to the user.
  if (!emailTextField || emailTextField->text().empty()) return;
  const std::string email = emailTextField->text();
  std::optional<std::string> business;
  if (businessNameTextField) business = businessNameTextField->text();
  const std::string tenant = chooseTenant(profilType, business);
  // The business name becomes a host label of the request: the same check
  // as the sign-in's, before anything is sent.
  if (!isAcceptableTenant(tenant)) {
    // A tenant that fails the check is reported through the authentication error texts, and
    // nothing is sent.
    showErrorAlert(*this, plexa::AuthError::server(plexa::ServerError::ServerErrorStatus::sslUntrusted), authErrorTexts());
    return;
  }
  if (!userService) return;
  auto hud = showLoadingHUD(*view(), true);
  // The completion captures the screen strongly, so the screen stays alive until the service
  // answers.
  auto self = std::static_pointer_cast<ForgotPasswordViewController>(shared_from_this());
  userService->resetForgottenPassword(
      email, plexa::Tenant::custom(tenant), [self, hud, email](std::expected<void, plexa::ServerError> result) {
        // The indicator is hidden before either outcome is shown.
        hud->hide(true);
        if (!result) {
          showErrorAlert(*self, result.error(), serverErrorTexts());
          return;
        }
        // The address goes in as the message's only format argument.
        const platform::FormatArgument argument = email;
        auto alert = std::make_shared<platform::AlertController>(
            localized("FORGOTPASSWORD_CONFIRMATION_TITLE"),
            platform::formatString(localized("FORGOTPASSWORD_CONFIRMATION_SENT_MESSAGE"), std::span(&argument, 1)),
            platform::AlertControllerStyle::alert);
        // The OK action holds the screen weakly; if the screen is gone by the tap, nothing
        // happens.
        std::weak_ptr<ViewController> weakSelf = self;
        alert->addAction(std::make_shared<platform::AlertAction>(
            localized("COMMON_DIALOG_OK_BUTTON"), platform::AlertActionStyle::default_, [weakSelf](platform::AlertAction&) {
              auto screen = weakSelf.lock();
              if (!screen) return;
              if (auto* navigation = screen->navigationController()) navigation->popToRootViewController(true);
            }));
        self->present(alert, true);
      });
}

bool ForgotPasswordViewController::textFieldShouldReturn(platform::TextField& field) {
  if (&field == emailTextField.get()) sendButtonDidTouch();
  return true;
}

void ForgotPasswordViewController::touchesBegan(const std::vector<platform::Touch>&) {
  endEditing(*this);
}

}  // namespace halvane
