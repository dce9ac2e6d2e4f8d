#pragma once
// The common base of the application's full screens: it knows whether the
// device is a tablet and gives the enclosing navigation bar the
// application's look each time the screen loads and is about to appear.

#include "platform/ui/ViewController.h"

namespace halvane {

// The navigation bar of the navigation screen that holds `screen`: opaque in
// the main colour, or transparent; items and titles white. The title
// attributes are replaced whole. Nothing outside a navigation screen.
void setNavigationBarOpaque(platform::ViewController& screen, bool opaque);

class BaseViewController : public platform::ViewController {
 public:
  BaseViewController();

  // Read at construction from the device's idiom.
  bool isIpad() const { return isIpad_; }
  // The bar's look for this screen: transparent unless a screen says otherwise.
  virtual bool hasOpaqueNavigationBar() const { return false; }

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;

 private:
  bool isIpad_;
};

}  // namespace halvane
