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
  if (auto header = headerImageView.lock()) header->setImageNamed("history_header");
  if (auto* navigation = navigationController()) navigation->navigationBar().setTintColor(appearance().mainColor());
}

}  // namespace halvane
