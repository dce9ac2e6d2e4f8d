/*
 * Builds the sign-in screen in code, wires its controls and runs a sign-in. loadView stacks the
 * controls into the account layout's panel and keeps the header and the three layout constraints
 * for the keyboard handlers. viewDidLoad fills the texts, rebuilds the mode control from
 * profilTypes and hooks each action through weakAction. signIn reads the fields, picks and records
 * a tenant, then calls authService. The flag signingIn_ is shared by the sign-in callback and
 * dismiss: whichever runs first clears it and ends the sign-in, and the other then does nothing.
 * prepare hands the link address or the typed values to the next screen.
 */
#include "Application/Account/SignInViewController.h"

#include <utility>

#include "Application/Account/AccountLayout.h"
#include "Application/Account/AccountRules.h"
#include "Application/Account/AccountStyle.h"
#include "modules/common/Appearance.h"
#include "Application/Account/AccountTexts.h"
#include "Application/Account/ForgotPasswordViewController.h"
#include "Application/Account/ScreenActions.h"
#include "modules/common/ErrorAlert.h"
#include "modules/common/ErrorTexts.h"
#include "modules/common/LoadingHUD.h"
#include "modules/common/WebViewViewController.h"
#include "platform/media/Image.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Controls.h"
#include "platform/ui/FloatingLabelTextField.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/PushNotifications.h"
#include "platform/ui/Storyboard.h"
#include "services/auth/AuthService.h"
#include "services/auth/AuthStatus.h"
#include "services/common/SignedInUser.h"
#include "services/common/User.h"
#include "services/user/UserService.h"

namespace halvane {

void SignInViewController::loadView() {
  // The layout's constraints are kept as members because keybordWillShow and keybordWillHide move
  // them later.
  auto layout = makeAccountLayout();
  containerView = layout.containerView;
  headerImageView = layout.headerImageView;
  headerImageView->setAccessibilityIdentifier("signin_header");
  topConstraintLayout = layout.top;
  bottomConstraintLayout = layout.bottom;
  heightHeaderConstraintLayout = layout.headerHeight;
  auto& panel = *containerView;
  modeSegmentControl = std::make_shared<platform::SegmentedControl>();
  modeSegmentControl->setAccessibilityIdentifier("signin_mode");
  stack(panel, modeSegmentControl, 32);
  businessNameTextField = std::make_shared<platform::FloatingLabelTextField>();
  businessNameTextField->setAccessibilityIdentifier("signin_business");
  stack(panel, businessNameTextField);
  emailTextField = std::make_shared<platform::FloatingLabelTextField>();
  emailTextField->setAccessibilityIdentifier("signin_email");
  emailTextField->setKeyboardType(platform::KeyboardType::emailAddress);
  stack(panel, emailTextField);
  passwordTextField = std::make_shared<platform::FloatingLabelTextField>();
  passwordTextField->setAccessibilityIdentifier("signin_password");
  passwordTextField->setSecureTextEntry(true);
  stack(panel, passwordTextField);
  forgotPasswordButton = std::make_shared<platform::Button>();
  stack(panel, forgotPasswordButton, 30);
  signInButton = std::make_shared<platform::Button>();
  stack(panel, signInButton);
  conditionsMessageLabel = std::make_shared<platform::Label>();
  conditionsMessageLabel->setNumberOfLines(0);
  conditionsMessageLabel->setText(localized("SIGNIN_TERMS_PRIVACY_MESSAGE"));
  conditionsMessageLabel->setAccessibilityIdentifier("signin_terms");
  // Interaction stays off here; setupTermsMessage, run in viewDidLoad, wires the touch that opens
  // the terms sheet.
  conditionsMessageLabel->setUserInteractionEnabled(false);
  stack(panel, conditionsMessageLabel, 40);
  noAccountButton = std::make_shared<platform::Button>();
  stack(panel, noAccountButton, 30);
  // The close button is kept as a member so signIn can disable it while a request runs and its
  // callback can enable it again.
  closeButton_ = std::make_shared<platform::BarButtonItem>("");
  closeButton_->setImageName("close");
  closeButton_->setAccessibilityIdentifier("signin_close");
  navigationItem().setLeftBarButtonItem(closeButton_);
  setView(layout.root);
}

void SignInViewController::viewDidLoad() {
  BaseViewController::viewDidLoad();
  setTitle(localized("SIGNIN_TITLE"));
  configureField(*businessNameTextField, "SIGNIN_ACCOUNT_HINT", kBusinessGlyph);
  // The business field starts with rememberedTenant(), or empty when that has no value.
  businessNameTextField->setText(rememberedTenant().value_or(""));
  configureField(*emailTextField, "SIGNIN_EMAIL_HINT", kEmailGlyph);
  configureField(*passwordTextField, "SIGNIN_PASSWORD_HINT", kPasswordGlyph);
  applySystemColours(*view(), containerView.get(), {businessNameTextField, emailTextField, passwordTextField});
  noAccountButton->setTitle(localized("SIGNIN_NO_ACCOUNT"));
  forgotPasswordButton->setTitle(localized("SIGNIN_FORGOT_PASSWORD_LINK"));
  for (const auto& field : {businessNameTextField, emailTextField, passwordTextField}) field->setDelegate(fieldDelegate(*this));
  setupTermsMessage();
  signInButton->setTitle(buttonTitle("SIGNIN_SUBMIT_BUTTON"));

  // Segments are inserted in profilTypes order, so segment i stands for profilTypes[i]. With the
  // default {public_, business}, index 1 selects business, which matches profilType's default.
  modeSegmentControl->removeAllSegments();
  for (std::size_t index = 0; index < profilTypes.size(); ++index)
    modeSegmentControl->insertSegment(description(profilTypes[index]), static_cast<int>(index), false);
  modeSegmentControl->setSelectedSegmentIndex(1);
  // This call applies the selected mode to the business field and the header. The valueChanged
  // target is only added further down, so without it the screen would open without them set.
  switchModeChanged();

  keyboard_.observe(weakAction(*this, &SignInViewController::keybordWillShow),
                    weakAction(*this, &SignInViewController::keybordWillHide));
  // Ten taps on the header run resetLogin.
  headerImageView->addGestureRecognizer(
      std::make_shared<platform::TapGestureRecognizer>(weakAction(*this, &SignInViewController::resetLogin), 10));
  // Lets the header image take the taps its gesture recognizer waits for.
  headerImageView->setUserInteractionEnabled(true);

  modeSegmentControl->addTarget(this, "switchModeChanged:", platform::ControlEvent::valueChanged,
                                weakAction(*this, &SignInViewController::switchModeChanged));
  signInButton->addTarget(this, "signInButtonDidTouch:", platform::ControlEvent::touchUpInside,
                          weakAction(*this, &SignInViewController::signInButtonDidTouch));
  forgotPasswordButton->addTarget(this, "forgotPasswordButtonDidTouch:", platform::ControlEvent::touchUpInside,
                                  weakAction(*this, &SignInViewController::forgotPasswordButtonDidTouch));
  noAccountButton->addTarget(this, "noAccountButtonDidTouch:", platform::ControlEvent::touchUpInside,
                             weakAction(*this, &SignInViewController::noAccountButtonDidTouch));
  closeButton_->setAction(weakAction(*this, &SignInViewController::closeButtonDidTouch));
}

void SignInViewController::resetLogin() {
  // Any sign-in under way is ended before the session is torn down. Without a user service, the
  // auth state is reset only when a current one exists.
  plexa::SignInStamp::endSignIns();
  // The user service's sign-out ends the session in the order that keeps
  // it ended: the person leaves the settings, then the identity server is
  // told, then the tokens go.
  if (userService)
    userService->logout();
  else if (plexa::AuthStatus::current())
    plexa::AuthStatus::resetAuthState();
  // All three fields are emptied, whichever sign-out path ran.
  for (const auto& field : {businessNameTextField, emailTextField, passwordTextField}) field->setText("");
}

// The argument-free form uses the app's localized table; the protected overload takes another
// lookup.
void SignInViewController::setupTermsMessage() { setupTermsMessage(&localized); }

void SignInViewController::setupTermsMessage(TextLookup lookup) {
  underlineTermsMessage(*conditionsMessageLabel, lookup, weakAction(*this, &SignInViewController::termMessageTouch));
}

void SignInViewController::termMessageTouch() { termMessageTouch(&localized); }

void SignInViewController::termMessageTouch(TextLookup lookup) {
  presentTermsSheet(*this, *conditionsMessageLabel, lookup, "WebviewSegue");
}

void SignInViewController::keybordWillShow(const platform::Notification& notification) {
  std::optional<double> barHeight;
  // Outside a navigation controller no bar height is known, and nullopt goes to signInTopOffset.
  if (auto* navigation = navigationController()) barHeight = navigation->navigationBar().frame().height();
  followKeyboardUp(notification, view().get(), bottomConstraintLayout.get(), topConstraintLayout.get(),
                   heightHeaderConstraintLayout.get(), signInTopOffset(barHeight));
}

void SignInViewController::keybordWillHide(const platform::Notification&) {
  followKeyboardDown(view().get(), bottomConstraintLayout.get(), topConstraintLayout.get());
}

void SignInViewController::switchModeChanged() {
  const int index = modeSegmentControl->selectedSegmentIndex();
  // An index outside profilTypes, such as -1 when no segment is selected, keeps the previous
  // profilType.
  if (index < 0 || static_cast<std::size_t>(index) >= profilTypes.size()) return;
  profilType = profilTypes[static_cast<std::size_t>(index)];
  // The field is only hidden. signIn still reads its text and leaves the choice to chooseTenant
  // through profilType.
  businessNameTextField->setHidden(profilType == ProfilType::public_);
  headerImageView->setImageNamed(profilType == ProfilType::business ? "signin_header_business" : "signin_header_public");
}

void SignInViewController::signIn() {
  // A field that is not there has no text: nothing to send.
  if (!emailTextField || !passwordTextField) return;
  const std::string email = emailTextField->text();
  const std::string password = passwordTextField->text();
  std::optional<std::string> business;
  if (businessNameTextField) business = businessNameTextField->text();
  // chooseTenant gets both the mode and the business text.
  const std::string tenant = chooseTenant(profilType, business);
  // The tenant is recorded before the check, so a rejected tenant is still remembered.
  recordTenant(tenant);
  if (!isAcceptableTenant(tenant)) {
    // A rejected tenant shows the untrusted-SSL server error, and nothing is sent.
    showErrorAlert(*this, plexa::AuthError::server(plexa::ServerError::ServerErrorStatus::sslUntrusted), authErrorTexts());
    return;
  }
  // Without an auth service nothing happens after the tenant is recorded; no HUD and no alert are
  // shown.
  if (!authService) return;
  auto hud = showLoadingHUD(*view(), true);
  // The screen stays until the sign-in ends: its close button waits too.
  signingIn_ = true;
  if (closeButton_) closeButton_->setEnabled(false);
  // Capturing a strong pointer keeps the controller alive until the answer comes. The HUD is
  // captured so it can be hidden in every case.
  auto self = std::static_pointer_cast<SignInViewController>(shared_from_this());
  authService->signIn(email, password, tenant, [self, hud](std::expected<std::shared_ptr<plexa::User>, plexa::AuthError> result) {
    hud->hide(true);
    // Closed meanwhile: nobody is left to tell.
    if (!std::exchange(self->signingIn_, false)) return;
    if (self->closeButton_) self->closeButton_->setEnabled(true);
    if (result) {
      const auto& user = *result;
      // The crash recorder gets the user's id, or an empty string when the user or its id is
      // absent.
      platform::CrashRecorder::shared().setUserIdentifier(user && user->id() ? *user->id() : std::string());
      // signingIn_ is already false here, so this dismiss does not end the sign-ins a second time.
      self->dismiss(true);
    } else {
      showErrorAlert(*self, result.error(), authErrorTexts());
    }
  });
}

// The sender is the address string, which prepare reads back with any_cast.
void SignInViewController::noAccountButtonDidTouch() { performSegue("WebviewSegue", localized("SIGNIN_NO_ACCOUNT_LINK")); }

// prepare ignores this sender for the recovery segue and reads the mode and fields directly.
void SignInViewController::forgotPasswordButtonDidTouch() { performSegue("ForgotPasswordSegue", shared_from_this()); }

void SignInViewController::closeButtonDidTouch() { dismiss(true); }

void SignInViewController::dismiss(bool animated, std::function<void()> completion) {
  // Only a sign-in still running is ended. Clearing the flag makes its pending callback return
  // early.
  if (std::exchange(signingIn_, false)) plexa::SignInStamp::endSignIns();
  ViewController::dismiss(animated, std::move(completion));
}

void SignInViewController::prepare(platform::StoryboardSegue& segue, const std::any& sender) {
  if (segue.identifier() == "WebviewSegue") {
    if (auto web = std::dynamic_pointer_cast<WebViewViewController>(segue.destination())) {
      // The pointer form of any_cast gives null when the sender holds no std::string, and the web
      // screen then gets nullopt.
      const auto* address = std::any_cast<std::string>(&sender);
      web->setUrl(address != nullptr ? std::optional<std::string>(*address) : std::nullopt);
    }
    // Before the web page opens, the navigation bar is made opaque and plain, and the navigation
    // view gets a fixed background colour.
    if (auto* navigation = navigationController()) {
      auto& bar = navigation->navigationBar();
      bar.setBackgroundImage(std::nullopt);
      bar.setShadowImage(std::nullopt);
      bar.setTranslucent(false);
      navigation->view()->setBackgroundColor(platform::Color{0, 171.0 / 255, 190.0 / 255, 1});
    }
  } else if (segue.identifier() == "ForgotPasswordSegue") {
    if (auto recovery = std::dynamic_pointer_cast<ForgotPasswordViewController>(segue.destination())) {
      recovery->profilType = profilType;
      // The recovery screen starts from the current mode and the typed values. The business value
      // is nullopt only when the field is absent.
      recovery->filledEmail = emailTextField->text();
      recovery->filledBusiness = businessNameTextField ? std::optional<std::string>(businessNameTextField->text()) : std::nullopt;
    }
  }
}

bool SignInViewController::textFieldShouldReturn(platform::TextField& field) {
  // Return moves from business to email to password, and return on the password field signs in.
  if (&field == businessNameTextField.get()) emailTextField->becomeFirstResponder();
  else if (&field == emailTextField.get()) passwordTextField->becomeFirstResponder();
  else if (&field == passwordTextField.get()) signIn();
  return true;
}

void SignInViewController::touchesBegan(const std::vector<platform::Touch>&) {
  // A touch outside the fields ends editing, which puts the keyboard away.
  endEditing(*this);
}

}  // namespace halvane
