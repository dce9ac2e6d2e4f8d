/*
 * Applies the application's navigation bar look from the base screen's lifecycle. viewDidLoad and
 * viewWillAppear each run the base class first, then call setNavigationBarOpaque with the
 * subclass's hasOpaqueNavigationBar choice. The tablet flag is fixed once, in the constructor.
 */
#include "modules/common/BaseViewController.h"

#include "modules/common/Appearance.h"
#include "platform/media/Image.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"

namespace halvane {

void setNavigationBarOpaque(platform::ViewController& screen, bool opaque) {
  platform::NavigationController* navigation = screen.navigationController();
  if (!navigation) return;
  platform::NavigationBar& bar = navigation->navigationBar();
  const platform::Color main = appearance().mainColor();
  const platform::Color white{1, 1, 1, 1};
  // No image: the default background and hairline; an empty image: none.
  const std::optional<platform::Image> image = opaque ? std::nullopt : std::optional<platform::Image>(platform::Image());
  bar.setBackgroundImage(image);
  bar.setShadowImage(image);
  // In transparent mode the bar is translucent with a clear background, so the empty images leave
  // nothing painted behind the items. In opaque mode the main colour is both the background and
  // the bar tint.
  bar.setTranslucent(!opaque);
  bar.setBackgroundColor(opaque ? main : platform::Color::clear());
  bar.setBarTintColor(main);
  bar.setTintColor(white);
  bar.setTitleTextAttributes(platform::TextAttributes{white, std::nullopt});
  bar.setLargeTitleTextAttributes(platform::TextAttributes{white, std::nullopt});
}

BaseViewController::BaseViewController()
    : isIpad_(platform::Device::current().userInterfaceIdiom() == platform::UserInterfaceIdiom::pad) {}

void BaseViewController::viewDidLoad() {
  ViewController::viewDidLoad();
  setNavigationBarOpaque(*this, hasOpaqueNavigationBar());
}

void BaseViewController::viewWillAppear(bool animated) {
  ViewController::viewWillAppear(animated);
  // This runs again on every appearance because a navigation screen has one bar shared by all its
  // screens, and a screen shown earlier may have left it in the other mode.
  setNavigationBarOpaque(*this, hasOpaqueNavigationBar());
}

}  // namespace halvane
