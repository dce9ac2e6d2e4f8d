/*
 * Shows the loading overlay in the app's styling and hands back its handle.
 */
#include "modules/common/LoadingHUD.h"

#include "modules/common/Appearance.h"
#include "platform/ui/ProgressHUD.h"

namespace halvane {

std::shared_ptr<platform::ProgressHUD> showLoadingHUD(platform::View& view, bool animated) {
  auto hud = platform::ProgressHUD::showAdded(view, animated);
  hud->setContentColor(platform::Color{1, 1, 1, 1});
  hud->setBezelStyle(platform::ProgressHUDBackgroundStyle::solidColor);
  // The bezel takes the appearance's main colour as it is at the time of the call.
  hud->setBezelColor(appearance().mainColor());
  return hud;
}

}  // namespace halvane
