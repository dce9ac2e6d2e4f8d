/*
 * Swaps the root screen of the AppDelegate's window. showScanScreen and showMainScreen build a
 * screen from storyboard "Main" through the delegate's container and hand it to
 * setRootViewController, which makes the swap inside a half-second cross-dissolve transition of
 * the window.
 */
#include "Halvane/ViewSwitching.h"

#include <chrono>

#include "Halvane/AppDelegate.h"
#include "platform/foundation/SystemLog.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

namespace halvane {

namespace {

std::shared_ptr<AppDelegate> switchingDelegate() {
  return std::dynamic_pointer_cast<AppDelegate>(platform::Application::shared().delegate());
}

}  // namespace

void ViewSwitching::setRootViewController(std::shared_ptr<platform::ViewController> screen) {
  const auto delegate = switchingDelegate();
  const auto window = delegate ? delegate->window() : nullptr;
  // Without a delegate or a window there is nothing to swap, so the failure is logged rather than
  // passed over silently.
  if (!window) {
    platform::SystemLog::error("ViewSwitching: the application delegate has no window");
    return;
  }
  platform::Window::transition(*window, std::chrono::duration<double>(0.5), platform::AnimationOptions::transitionCrossDissolve,
                               [&] {
                                 // View animations are off only around the root change, so the
                                 // change itself runs unanimated while the dissolve plays; the
                                 // earlier setting is restored rather than forced on.
                                 const bool animationsEnabled = platform::View::areAnimationsEnabled();
                                 platform::View::setAnimationsEnabled(false);
                                 window->setRootViewController(screen);
                                 platform::View::setAnimationsEnabled(animationsEnabled);
                               });
}

void ViewSwitching::showScanScreen() {
  const auto delegate = switchingDelegate();
  if (!delegate) return;
  auto storyboard = platform::Storyboard::named("Main", delegate->container());
  // A storyboard without the screen leaves the window as it is.
  if (auto screen = storyboard ? storyboard->instantiateViewController("ScanNavigationController") : nullptr)
    setRootViewController(std::move(screen));
}

// A missing delegate, storyboard or initial screen leaves the window unchanged.
void ViewSwitching::showMainScreen() {
  const auto delegate = switchingDelegate();
  if (!delegate) return;
  auto storyboard = platform::Storyboard::named("Main", delegate->container());
  if (auto screen = storyboard ? storyboard->instantiateInitialViewController() : nullptr) setRootViewController(std::move(screen));
}

}  // namespace halvane
