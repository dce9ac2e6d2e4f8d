#pragma once
// The password-recovery screen: asks the platform to send a reset message
// to an e-mail address within a tenant, confirms, and returns to the root
// of its stack (the sign-in screen), which hands over its mode and what the
// user typed.

#include "Application/Account/KeyboardObservation.h"
#include "Application/Account/ProfilType.h"
#include "platform/ui/TextField.h"
#include "platform/ui/ViewController.h"

#include <memory>
#include <optional>
#include <string>

namespace platform {
class Button;
class FloatingLabelTextField;
class Label;
class LayoutConstraint;
}  // namespace platform

namespace plexa {
class UserService;
}

namespace halvane {

class ForgotPasswordViewController : public platform::ViewController, public platform::TextFieldDelegate {
 public:
  std::shared_ptr<platform::Label> sendRecoveryLabel;
  std::shared_ptr<platform::FloatingLabelTextField> businessNameTextField;
  std::shared_ptr<platform::FloatingLabelTextField> emailTextField;
  std::shared_ptr<platform::Button> sendButton;
  std::shared_ptr<platform::LayoutConstraint> topConstraintLayout;
  std::shared_ptr<platform::LayoutConstraint> bottomConstraintLayout;
  std::shared_ptr<platform::LayoutConstraint> heightHeaderConstraintLayout;
  ProfilType profilType = ProfilType::business;
  std::optional<std::string> filledEmail;
  std::optional<std::string> filledBusiness;
  std::shared_ptr<plexa::UserService> userService;

  void loadView() override;
  void viewDidLoad() override;

  virtual void keybordWillShow(const platform::Notification& notification);
  virtual void keybordWillHide(const platform::Notification& notification);
  // Sends the reset request (the send button and the e-mail's return key).
  virtual void sendButtonDidTouch();

  bool textFieldShouldReturn(platform::TextField& field) override;
  void touchesBegan(const std::vector<platform::Touch>& touches) override;

 private:
  KeyboardObservation keyboard_;
};

}  // namespace halvane
