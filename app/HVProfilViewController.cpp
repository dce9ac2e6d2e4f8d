/*
 * Profile screen that retints the navigation bar on each appearance. After every base displayUser
 * it sets "history_header", so the fixed picture replaces whatever that display set.
 */
#include "HVProfilViewController.h"

#include "Application/Account/AccountStyle.h"
#include "platform/ui/ImageView.h"

namespace halvane {

void HVProfilViewController::viewWillAppear(bool animated) {
  ProfilViewController::viewWillAppear(animated);
  tintNavigationBar(*this);
}

void HVProfilViewController::displayUser() {
  ProfilViewController::displayUser();
  headerImageView->setImageNamed("history_header");
}

}  // namespace halvane
