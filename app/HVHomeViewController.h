#pragma once
// The customer's welcome screen: leaves at once for the scan page when a
// user is signed in; otherwise introduces the app with buttons to create an
// account, to log in and to learn more (the tutorial document).

#include "modules/common/BaseViewController.h"

#include <memory>

namespace platform {
class Button;
class ImageView;
class Label;
}  // namespace platform

namespace halvane {

class HVHomeViewController : public BaseViewController {
 public:
  std::shared_ptr<platform::Label> introLabel;
  std::shared_ptr<platform::ImageView> introImageView;
  std::shared_ptr<platform::Button> createAccountButton;
  std::shared_ptr<platform::Button> loginButton;
  std::shared_ptr<platform::Button> moreInfoLabel;

  void loadView() override;
  void viewDidLoad() override;
  void prepare(platform::StoryboardSegue& segue, const std::any& sender) override;
};

}  // namespace halvane
