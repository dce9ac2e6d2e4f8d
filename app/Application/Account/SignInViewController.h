#pragma once
// The sign-in screen: an e-mail address and a password, as a member of the
// public or of a business whose name is the tenant. The root of the
// "LoginNavigationController" stack; it opens the password recovery and the
// terms, privacy and account-creation pages, and closes by dismissing.

#include "Application/Account/AccountStyle.h"
#include "Application/Account/KeyboardObservation.h"
#include "Application/Account/ProfilType.h"
#include "modules/common/BaseViewController.h"
#include "platform/ui/TextField.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace platform {
class BarButtonItem;
class Button;
class FloatingLabelTextField;
class ImageView;
class Label;
class LayoutConstraint;
class SegmentedControl;
class View;
}  // namespace platform

namespace plexa {
class AuthService;
class UserService;
}  // namespace plexa

namespace halvane {

class SignInViewController : public BaseViewController, public platform::TextFieldDelegate {
 public:
  std::shared_ptr<platform::View> containerView;
  std::shared_ptr<platform::ImageView> headerImageView;
  std::shared_ptr<platform::SegmentedControl> modeSegmentControl;
  std::shared_ptr<platform::FloatingLabelTextField> businessNameTextField;
  std::shared_ptr<platform::FloatingLabelTextField> emailTextField;
  std::shared_ptr<platform::FloatingLabelTextField> passwordTextField;
  std::shared_ptr<platform::Button> forgotPasswordButton;
  std::shared_ptr<platform::Button> signInButton;
  std::shared_ptr<platform::LayoutConstraint> topConstraintLayout;
  std::shared_ptr<platform::LayoutConstraint> bottomConstraintLayout;
  std::shared_ptr<platform::LayoutConstraint> heightHeaderConstraintLayout;
  std::shared_ptr<platform::Label> conditionsMessageLabel;
  std::shared_ptr<platform::Button> noAccountButton;
  std::vector<ProfilType> profilTypes{ProfilType::public_, ProfilType::business};
  ProfilType profilType = ProfilType::business;
  std::shared_ptr<plexa::UserService> userService;
  std::shared_ptr<plexa::AuthService> authService;

  void loadView() override;
  void viewDidLoad() override;

  // Ten taps on the header: a sign-in under way ended, tokens reset,
  // logout, the three fields emptied.
  virtual void resetLogin();
  // Underlines the terms and privacy words of the message and makes the
  // label open the terms sheet.
  virtual void setupTermsMessage();
  // The sheet offering the terms and privacy pages.
  virtual void termMessageTouch();
  virtual void keybordWillShow(const platform::Notification& notification);
  virtual void keybordWillHide(const platform::Notification& notification);
  virtual void switchModeChanged();
  virtual void signIn();
  virtual void noAccountButtonDidTouch();
  void signInButtonDidTouch() { signIn(); }
  void forgotPasswordButtonDidTouch();
  void closeButtonDidTouch();

  // Every dismissal of this screen goes through here, so a subclass can act
  // right after it. A sign-in still under way ends with the screen: it
  // stores nothing when its answers come.
  virtual void dismiss(bool animated, std::function<void()> completion = {});

  void prepare(platform::StoryboardSegue& segue, const std::any& sender) override;
  bool textFieldShouldReturn(platform::TextField& field) override;
  void touchesBegan(const std::vector<platform::Touch>& touches) override;

 protected:
  // The terms message and sheet with texts of `lookup` (a strings table).
  void setupTermsMessage(TextLookup lookup);
  void termMessageTouch(TextLookup lookup);

 private:
  KeyboardObservation keyboard_;
  std::shared_ptr<platform::BarButtonItem> closeButton_;
  // A sign-in sent from this screen has not ended yet.
  bool signingIn_ = false;
};

}  // namespace halvane
