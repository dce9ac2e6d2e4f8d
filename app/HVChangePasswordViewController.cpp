/*
 * Change-password screen that sets the fixed "history_header" picture after the base load and, on
 * every appearance, retints the navigation bar after the base's own styling.
 */
#include "HVChangePasswordViewController.h"

#include "Application/Account/AccountStyle.h"
#include "platform/ui/ImageView.h"

namespace halvane {

void HVChangePasswordViewController::viewDidLoad() {
  ChangePasswordViewController::viewDidLoad();
  headerImageView->setImageNamed("history_header");
}

void HVChangePasswordViewController::viewWillAppear(bool animated) {
  ChangePasswordViewController::viewWillAppear(animated);
  tintNavigationBar(*this);
}

}  // namespace halvane
