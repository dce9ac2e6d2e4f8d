#pragma once
// The about screen: the app and engine versions, the rights text, the
// terms-and-privacy sentence and the contact, web-site and social links,
// all from the main strings table.

#include "Application/Account/AboutScreen.h"
#include "platform/ui/ViewController.h"

namespace halvane {

class AboutViewController : public platform::ViewController, public AboutScreen {
 public:
  AboutViewController();

  void loadView() override;
  void viewDidLoad() override;
  void prepare(platform::StoryboardSegue& segue, const std::any& sender) override;
};

}  // namespace halvane
