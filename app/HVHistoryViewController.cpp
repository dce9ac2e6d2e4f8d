#include "HVHistoryViewController.h"

#include "Halvane/ViewSwitching.h"
#include "modules/common/Appearance.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/NavigationController.h"
#include "services/common/User.h"

namespace halvane {

void HVHistoryViewController::viewWillAppear(bool animated) {
  HistoryViewController::viewWillAppear(animated);
  if (!plexa::User::current()) ViewSwitching::showMainScreen();
  if (auto* navigation = navigationController()) navigation->navigationBar().setTintColor(appearance().mainColor());
}

// Every refresh (on appearing and on sign-in or sign-out) puts back the
// fixed picture over the tenant's.
void HVHistoryViewController::refreshHeader() {
  HistoryViewController::refreshHeader();
  if (auto header = headerImageView.lock()) header->setImageNamed("history_header");
}

}  // namespace halvane
