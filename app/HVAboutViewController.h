#pragma once
// The customer's about screen: the about screen's design with the links and
// legal texts of the customer strings table "Halvane", without the
// tutorial button and its separator. It keeps the base's transparent bar.

#include "Application/Account/AboutScreen.h"
#include "modules/common/BaseViewController.h"

namespace halvane {

class HVAboutViewController : public BaseViewController, public AboutScreen {
 public:
  HVAboutViewController();

  std::shared_ptr<platform::Label> separatorLabel;

  void loadView() override;
  void viewDidLoad() override;
  void prepare(platform::StoryboardSegue& segue, const std::any& sender) override;
};

}  // namespace halvane
