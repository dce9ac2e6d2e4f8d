#pragma once
// The customer's account-creation host screen: an animated header picture
// above the sign-up form (its first child screen, an HVSignInViewController)
// and the Done action, which validates the form, registers the account for
// the customer's tenant, signs it in and switches to the scan page.

#include "Application/Account/KeyboardObservation.h"
#include "modules/common/BaseViewController.h"

#include <memory>

namespace platform {
class BarButtonItem;
class ImageView;
class LayoutConstraint;
}  // namespace platform

namespace plexa {
class UserService;
}

namespace halvane {

class HVHomeSignInViewController : public BaseViewController {
 public:
  std::shared_ptr<platform::ImageView> headerImage;
  std::shared_ptr<platform::LayoutConstraint> topConstraint;
  std::shared_ptr<platform::LayoutConstraint> bottomConstraint;
  std::shared_ptr<platform::LayoutConstraint> heightConstraint;
  std::shared_ptr<plexa::UserService> userService;

  // The scene: the header over the first child's view, and the Done item.
  void loadView() override;
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;

  virtual void doneButtonDidTouch();
  virtual void keybordWillShow(const platform::Notification& notification);
  virtual void keybordWillHide(const platform::Notification& notification);

 private:
  KeyboardObservation keyboard_;
  std::shared_ptr<platform::BarButtonItem> doneButton_;
};

}  // namespace halvane
