#pragma once
// The choice of how to sign in; only its sign-in button is offered.

#include "platform/ui/ViewController.h"

#include <memory>

namespace platform {
class Button;
class Label;
}  // namespace platform

namespace halvane {

class SelectSignInMethodViewController : public platform::ViewController {
 public:
  std::shared_ptr<platform::Button> createAccountButton;
  std::shared_ptr<platform::Button> signInButton;
  std::shared_ptr<platform::Label> orLabel;

  void loadView() override;
  void viewDidLoad() override;
  void exitButtonDidTouch();
};

}  // namespace halvane
