#pragma once
// The two-step sign-up walk-through: step 1 asks for an e-mail address and a
// password and moves on to step 2, which asks for names and a business area
// chosen from fixed answers, and closes on submit. Neither step reads,
// checks or sends what is typed.

#include "Application/Account/KeyboardObservation.h"
#include "platform/ui/TextField.h"
#include "platform/ui/ViewController.h"

#include <memory>
#include <vector>

namespace platform {
class Button;
class FloatingLabelTextField;
class LayoutConstraint;
struct Touch;
}  // namespace platform

namespace halvane {

class LargeButton;

class SignUpViewController : public platform::ViewController, public platform::TextFieldDelegate {
 public:
  std::shared_ptr<LargeButton> continueButton;
  std::shared_ptr<platform::FloatingLabelTextField> emailTextField;
  std::shared_ptr<platform::FloatingLabelTextField> passwordTextField;
  std::shared_ptr<platform::LayoutConstraint> bottomViewConstraint;
  std::shared_ptr<platform::LayoutConstraint> headerHeightConstraint;
  std::shared_ptr<platform::LayoutConstraint> topViewContraint;

  void loadView() override;
  void viewDidLoad() override;
  void continueButtonDidTouch();
  virtual void keybordWillShow(const platform::Notification& notification);
  virtual void keybordWillHide(const platform::Notification& notification);
  bool textFieldShouldReturn(platform::TextField& field) override;
  void touchesBegan(const std::vector<platform::Touch>& touches) override;

 private:
  KeyboardObservation keyboard_;
};

class NextSignUpViewController : public platform::ViewController, public platform::TextFieldDelegate {
 public:
  std::shared_ptr<platform::FloatingLabelTextField> firstNameTextField;
  std::shared_ptr<platform::FloatingLabelTextField> lastNameTextField;
  std::shared_ptr<platform::FloatingLabelTextField> businessTextField;
  std::shared_ptr<platform::Button> termsButton;
  std::shared_ptr<platform::Button> privacyButton;
  std::shared_ptr<LargeButton> signUpButton;
  std::shared_ptr<platform::LayoutConstraint> topConstraintLayout;
  std::shared_ptr<platform::LayoutConstraint> bottomConstraintLayout;
  std::shared_ptr<platform::LayoutConstraint> heightHeaderConstraintLayout;

  void loadView() override;
  void viewDidLoad() override;
  void termsButtonDidTouch() {}
  void privacyButtonDidTouch() {}
  void signUpButtonDidTouch();
  // The business area comes from a sheet of fixed answers.
  void presentBusinessAnswers();
  virtual void keybordWillShow(const platform::Notification& notification);
  virtual void keybordWillHide(const platform::Notification& notification);
  bool textFieldShouldBeginEditing(platform::TextField& field) override;
  bool textFieldShouldReturn(platform::TextField& field) override;
  void touchesBegan(const std::vector<platform::Touch>& touches) override;

 private:
  KeyboardObservation keyboard_;
};

}  // namespace halvane
