#pragma once
// The customer's welcome screen: leaves at once for the scan page when a
// user is signed in; otherwise introduces the app with buttons to create an
// account, to log in and to learn more (the tutorial document). A user
// whose session could only be read after it was shown (another program held
// the keychain) is announced as restored, and it leaves then.

#include "modules/common/BaseViewController.h"

#include <memory>
#include <optional>

#include "platform/foundation/NotificationCenter.h"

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

  ~HVHomeViewController() override;
  void loadView() override;
  void viewDidLoad() override;
  void prepare(platform::StoryboardSegue& segue, const std::any& sender) override;

 private:
  std::optional<platform::NotificationCenter::Token> signedIn_;
};

}  // namespace halvane
