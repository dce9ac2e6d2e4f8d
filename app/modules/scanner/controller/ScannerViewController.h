#pragma once
// A plain full-screen live scanner: the camera with tag detection, started
// each time the screen shows, and a close button. The root of the navigation
// screen that storyboard "Scanner" starts with.

#include "modules/common/BaseViewController.h"

#include <memory>

namespace ombrix {
class ScannerView;
}

namespace halvane {

class ScannerViewController : public BaseViewController {
 public:
  // Outlet, made with the view.
  std::weak_ptr<ombrix::ScannerView> scannerView;

  void loadView() override;
  void viewDidAppear(bool animated) override;
  std::string className() const override { return "ScannerViewController"; }

  void closeButtonDidTouch();
};

}  // namespace halvane
