#pragma once
// The profile screen: the signed-in user's name, avatar and header picture;
// editing and saving the names, picking a new avatar (uploaded at once),
// the change-password screen and logging out, from its options menu.

#include "Application/Account/KeyboardObservation.h"
#include "platform/ui/Pickers.h"
#include "platform/ui/TextField.h"
#include "platform/ui/ViewController.h"

#include <memory>

namespace platform {
class BarButtonItem;
class Button;
class FloatingLabelTextField;
class ImageView;
class Label;
class LayoutConstraint;
class View;
}  // namespace platform

namespace plexa {
class AuthError;
class UserService;
}  // namespace plexa

namespace halvane {

class AvatarButton;

class ProfilViewController : public platform::ViewController,
                             public platform::TextFieldDelegate,
                             public platform::ImagePickerControllerDelegate {
 public:
  std::shared_ptr<platform::View> containerView;
  std::shared_ptr<platform::ImageView> headerImageView;
  std::shared_ptr<AvatarButton> profilImageButton;
  std::shared_ptr<platform::Label> profilNameLabel;
  std::shared_ptr<platform::BarButtonItem> backButton;
  std::shared_ptr<platform::BarButtonItem> optionsButton;
  std::shared_ptr<platform::FloatingLabelTextField> firstNameTextField;
  std::shared_ptr<platform::FloatingLabelTextField> lastNameTextField;
  std::shared_ptr<platform::Button> saveButton;
  std::shared_ptr<platform::LayoutConstraint> heightHeaderConstraintLayout;
  std::shared_ptr<platform::LayoutConstraint> topConstraintLayout;
  std::shared_ptr<platform::LayoutConstraint> bottomConstraintLayout;
  std::shared_ptr<plexa::UserService> userService;

  void loadView() override;
  void viewDidLoad() override;

  // Shows the current user's names, header picture and avatar.
  virtual void displayUser();
  virtual void keybordWillShow(const platform::Notification& notification);
  virtual void keybordWillHide(const platform::Notification& notification);
  // Checks the names, then saves them.
  virtual void saveButtonDidTouch();
  // The plain error alert of a refused save.
  virtual void showError(const plexa::AuthError& error);
  // The sheet: change password, log out, cancel.
  virtual void optionsButtonDidTouch();
  // Asks, then logs out.
  virtual void confirmLogout();
  void backButtonDidTouch();
  // Opens the photo library to pick a new avatar.
  void profilImageButtonDidTouch();

  bool textFieldShouldReturn(platform::TextField& field) override;
  void didFinishPickingMediaWithInfo(platform::ImagePickerController& picker, const platform::ImagePickerInfo& info) override;
  void imagePickerControllerDidCancel(platform::ImagePickerController& picker) override;
  void touchesBegan(const std::vector<platform::Touch>& touches) override;

 private:
  KeyboardObservation keyboard_;
};

}  // namespace halvane
