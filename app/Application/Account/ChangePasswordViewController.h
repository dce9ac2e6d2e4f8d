#pragma once
// The change-password screen: the old password, the new one and its
// confirmation, checked locally, then sent; success pops back to the
// profile. Its header repeats the user's name, avatar and a header picture.

#include "Application/Account/KeyboardObservation.h"
#include "platform/ui/TextField.h"
#include "platform/ui/ViewController.h"

#include <memory>

namespace platform {
class Button;
class FloatingLabelTextField;
class ImageView;
class Label;
class LayoutConstraint;
class View;
}  // namespace platform

namespace plexa {
class UserService;
}

namespace halvane {

class ChangePasswordViewController : public platform::ViewController, public platform::TextFieldDelegate {
 public:
  std::shared_ptr<plexa::UserService> userService;
  std::shared_ptr<platform::View> containerView;
  std::shared_ptr<platform::ImageView> headerImageView;
  std::shared_ptr<platform::Button> profilImageButton;
  std::shared_ptr<platform::Button> quorbImageButton;
  std::shared_ptr<platform::Label> profilNameLabel;
  std::shared_ptr<platform::FloatingLabelTextField> orldPasswordTextField;
  std::shared_ptr<platform::FloatingLabelTextField> newPasswordTextField;
  std::shared_ptr<platform::FloatingLabelTextField> confirmPasswordTextField;
  std::shared_ptr<platform::Button> savePasswordButton;
  std::shared_ptr<platform::LayoutConstraint> bottomLayoutConstraint;
  std::shared_ptr<platform::LayoutConstraint> topLayoutConstraint;
  std::shared_ptr<platform::LayoutConstraint> heightHeaderConstraint;

  void loadView() override;
  void viewDidLoad() override;

  virtual void keybordWillShow(const platform::Notification& notification);
  virtual void keybordWillHide(const platform::Notification& notification);
  // Checks the three fields, then sends the change.
  virtual void savePasswordButtonDidTouch();

  bool textFieldShouldReturn(platform::TextField& field) override;
  void touchesBegan(const std::vector<platform::Touch>& touches) override;

 private:
  KeyboardObservation keyboard_;
};

}  // namespace halvane
