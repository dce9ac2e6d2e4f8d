/*
 * Builds the two sign-up steps in code and wires their fields and buttons. Step one stacks the
 * e-mail and password fields and a continue button. Both that button and return in the password
 * field perform NextSignUpSegue. Step two stacks the name fields, a business field filled from an
 * action sheet, terms and privacy buttons and a submit button that only dismisses. Each step
 * watches the keyboard through its own KeyboardObservation and moves its layout constraints.
 */
#include "Application/Account/SignUpViewController.h"

#include "Application/Account/AccountLayout.h"
#include "Application/Account/AccountRules.h"
#include "Application/Account/AccountStyle.h"
#include "Application/Account/AccountTexts.h"
#include "Application/Account/ScreenActions.h"
#include "modules/common/ErrorTexts.h"
#include "modules/common/LargeButton.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/FloatingLabelTextField.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/LayoutConstraint.h"

#include <string_view>

namespace halvane {

namespace {

// The field is stacked into the panel when it is made and then returned, so the caller can store
// it in its member.
std::shared_ptr<platform::FloatingLabelTextField> signUpTextField(platform::View& panel, std::string identifier) {
  auto field = std::make_shared<platform::FloatingLabelTextField>();
  field->setAccessibilityIdentifier(std::move(identifier));
  stack(panel, field);
  return field;
}

}  // namespace

void SignUpViewController::loadView() {
  auto layout = makeAccountLayout();
  // Only the header's height constraint is kept; the header view itself is not stored.
  layout.headerImageView->setImageNamed("signup_header");
  topViewContraint = layout.top;
  bottomViewConstraint = layout.bottom;
  headerHeightConstraint = layout.headerHeight;
  auto& panel = *layout.containerView;
  emailTextField = signUpTextField(panel, "signup_email");
  emailTextField->setKeyboardType(platform::KeyboardType::emailAddress);
  passwordTextField = signUpTextField(panel, "signup_password");
  passwordTextField->setSecureTextEntry(true);
  continueButton = std::make_shared<LargeButton>();
  stack(panel, continueButton);
  setView(layout.root);
}

void SignUpViewController::viewDidLoad() {
  // This screen derives straight from ViewController, so no BaseViewController setup runs.
  ViewController::viewDidLoad();
  setTitle(localized("SIGNUP_TITLE"));
  configureField(*emailTextField, "SIGNUP_EMAIL_HINT");
  configureField(*passwordTextField, "SIGNUP_PASSWORD_HINT");
  for (const auto& field : {emailTextField, passwordTextField}) field->setDelegate(fieldDelegate(*this));
  continueButton->setTitle(buttonTitle("SIGNUP_CONTINUE_BUTTON"));
  continueButton->addTarget(this, "continueButtonDidTouch:", platform::ControlEvent::touchUpInside,
                            weakAction(*this, &SignUpViewController::continueButtonDidTouch));
  keyboard_.observe(weakAction(*this, &SignUpViewController::keybordWillShow),
                    weakAction(*this, &SignUpViewController::keybordWillHide));
}

// The segue's sender is this controller; no typed value goes with it.
void SignUpViewController::continueButtonDidTouch() { performSegue("NextSignUpSegue", shared_from_this()); }

void SignUpViewController::keybordWillShow(const platform::Notification& notification) {
  const auto frame = keyboardEndFrame(notification);
  // Without a keyboard end frame in the notification, the layout stays as it is.
  if (!frame) return;
  // This step's panel rises by the keyboard's height (a negative margin).
  auto layout = keyboardShownLayout(frame->height(), headerHeightConstraint ? headerHeightConstraint->constant() : 0);
  // The bottom value is negated on show and on hide alike, so both states keep one sign for
  // bottomViewConstraint.
  layout.bottom = -layout.bottom;
  applyKeyboardLayout(view().get(), bottomViewConstraint.get(), topViewContraint.get(), layout);
}

void SignUpViewController::keybordWillHide(const platform::Notification&) {
  auto layout = keyboardHiddenLayout();
  // This is the same sign flip as on show; if it were dropped here, hiding would push the panel
  // the wrong way.
  layout.bottom = -layout.bottom;
  applyKeyboardLayout(view().get(), bottomViewConstraint.get(), topViewContraint.get(), layout);
}

bool SignUpViewController::textFieldShouldReturn(platform::TextField& field) {
  if (&field == emailTextField.get()) {
    passwordTextField->becomeFirstResponder();
  } else if (&field == passwordTextField.get()) {
    // The keyboard is put away before the segue, so it does not stay up over the next step.
    passwordTextField->resignFirstResponder();
    performSegue("NextSignUpSegue", shared_from_this());
  }
  return true;
}

void SignUpViewController::touchesBegan(const std::vector<platform::Touch>&) { endEditing(*this); }

void NextSignUpViewController::loadView() {
  auto layout = makeAccountLayout();
  layout.headerImageView->setImageNamed("signup_header");
  topConstraintLayout = layout.top;
  bottomConstraintLayout = layout.bottom;
  heightHeaderConstraintLayout = layout.headerHeight;
  auto& panel = *layout.containerView;
  firstNameTextField = signUpTextField(panel, "signup_firstname");
  lastNameTextField = signUpTextField(panel, "signup_lastname");
  businessTextField = signUpTextField(panel, "signup_business");
  termsButton = std::make_shared<platform::Button>();
  stack(panel, termsButton, 30);
  privacyButton = std::make_shared<platform::Button>();
  stack(panel, privacyButton, 30);
  signUpButton = std::make_shared<LargeButton>();
  stack(panel, signUpButton);
  setView(layout.root);
}

void NextSignUpViewController::viewDidLoad() {
  ViewController::viewDidLoad();
  setTitle(localized("SIGNUP_TITLE"));
  configureField(*firstNameTextField, "SIGNUP_FIRSTNAME_HINT");
  configureField(*lastNameTextField, "SIGNUP_LASTNAME_HINT");
  // The business field's hint uses the same question key that titles the answer sheet.
  configureField(*businessTextField, "SIGNUP_QUESTION");
  for (const auto& field : {firstNameTextField, lastNameTextField, businessTextField}) field->setDelegate(fieldDelegate(*this));
  termsButton->setTitle(localized("SIGNUP_TERMS"));
  privacyButton->setTitle(localized("SIGNUP_POLICY"));
  signUpButton->setTitle(buttonTitle("SIGNUP_SUBMIT_BUTTON"));
  termsButton->addTarget(this, "termsButtonDidTouch:", platform::ControlEvent::touchUpInside,
                         weakAction(*this, &NextSignUpViewController::termsButtonDidTouch));
  privacyButton->addTarget(this, "privacyButtonDidTouch:", platform::ControlEvent::touchUpInside,
                           weakAction(*this, &NextSignUpViewController::privacyButtonDidTouch));
  signUpButton->addTarget(this, "signUpButtonDidTouch:", platform::ControlEvent::touchUpInside,
                          weakAction(*this, &NextSignUpViewController::signUpButtonDidTouch));
  keyboard_.observe(weakAction(*this, &NextSignUpViewController::keybordWillShow),
                    weakAction(*this, &NextSignUpViewController::keybordWillHide));
}

// Submitting only closes the screen; nothing typed in either step is used.
void NextSignUpViewController::signUpButtonDidTouch() { dismiss(true); }

void NextSignUpViewController::presentBusinessAnswers() {
  auto sheet = std::make_shared<platform::AlertController>(localized("SIGNUP_QUESTION"), std::nullopt,
                                                           platform::AlertControllerStyle::actionSheet);
  // A tablet shows the sheet as a popover from the field.
  sheet->popoverPresentationController().sourceView = businessTextField;
  // The popover is anchored to the whole field.
  sheet->popoverPresentationController().sourceRect = businessTextField->bounds();
  // A weak pointer means the actions do not keep the field alive; if the field is gone, picking an
  // answer does nothing.
  std::weak_ptr<platform::TextField> field = businessTextField;
  // These five keys become the sheet's buttons, in this order.
  for (const std::string_view key : {"SIGNUP_ANSWER_MAINTENANCE", "SIGNUP_ANSWER_MARKETING", "SIGNUP_ANSWER_PRODUCTION",
                                     "SIGNUP_ANSWER_SECURITY", "SIGNUP_ANSWER_OTHER"}) {
    sheet->addAction(std::make_shared<platform::AlertAction>(
        localized(key), platform::AlertActionStyle::default_, [field](platform::AlertAction& action) {
          // The field gets the localized title of the chosen button, not its key.
          if (auto business = field.lock()) business->setText(action.title());
        }));
  }
  present(sheet, true);
}

void NextSignUpViewController::keybordWillShow(const platform::Notification& notification) {
  // Unlike the sign-in screen, no top offset is passed.
  followKeyboardUp(notification, view().get(), bottomConstraintLayout.get(), topConstraintLayout.get(),
                   heightHeaderConstraintLayout.get());
}

void NextSignUpViewController::keybordWillHide(const platform::Notification&) {
  followKeyboardDown(view().get(), bottomConstraintLayout.get(), topConstraintLayout.get());
}

bool NextSignUpViewController::textFieldShouldBeginEditing(platform::TextField& field) {
  // Every field except the business field edits normally.
  if (&field != businessTextField.get()) return true;
  presentBusinessAnswers();
  // Returning false stops the keyboard; the answer comes from the sheet.
  return false;
}

bool NextSignUpViewController::textFieldShouldReturn(platform::TextField& field) {
  if (&field == firstNameTextField.get()) {
    lastNameTextField->becomeFirstResponder();
  } else if (&field == lastNameTextField.get()) {
    // The keyboard is put away before moving on to the business field.
    lastNameTextField->resignFirstResponder();
    businessTextField->becomeFirstResponder();
  }
  // Return on the business field moves nowhere.
  return true;
}

// A touch outside the fields ends editing.
void NextSignUpViewController::touchesBegan(const std::vector<platform::Touch>&) { endEditing(*this); }

}  // namespace halvane
