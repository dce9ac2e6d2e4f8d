#pragma once
// The customer's settings screen: its tutorial row opens the customer's PDF
// tutorial in the web page screen.

#include "Application/Settings/SettingsViewController.h"

namespace halvane {

class HVSettingsViewController : public SettingsViewController {
 public:
  void prepare(platform::StoryboardSegue& segue, const std::any& sender) override;
};

}  // namespace halvane
