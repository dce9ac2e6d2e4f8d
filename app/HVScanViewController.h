#pragma once
// The customer's scan screen: the scan page as it is, built by storyboard
// "Main" through the dependency container, which gives it its services.

#include "Application/Scan/ScanViewController.h"

namespace halvane {

class HVScanViewController : public ScanViewController {
 public:
  HVScanViewController() = default;

  // Nothing to prepare on this screen.
  void prepare(platform::StoryboardSegue& /*segue*/, const std::any& /*sender*/) override {}
  std::string className() const override { return "HVScanViewController"; }
};

}  // namespace halvane
