#pragma once
// Changes what the application's window shows, with a half-second
// cross-dissolve. Used from the end of launch onwards, when the application
// delegate is an AppDelegate with a window.

#include <memory>

namespace platform {
class ViewController;
}

namespace halvane {

class ViewSwitching {
 public:
  ViewSwitching() = delete;

  // Makes `screen` the window's root, with view animations off during the
  // change and their earlier setting restored after it.
  static void setRootViewController(std::shared_ptr<platform::ViewController> screen);
  // The screen "ScanNavigationController" of storyboard "Main".
  static void showScanScreen();
  // The initial screen of storyboard "Main".
  static void showMainScreen();
};

}  // namespace halvane
