/*
 * Presents the login navigation screen, animated, over `screen`. It builds that screen from
 * storyboard "Main" with the AppDelegate's container, and does nothing when the delegate,
 * storyboard or screen is missing.
 */
#include "Halvane/PresentLoginScreen.h"

#include "Halvane/AppDelegate.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/ViewController.h"

namespace halvane {

void presentLoginScreen(platform::ViewController& screen) {
  const auto delegate = std::dynamic_pointer_cast<AppDelegate>(platform::Application::shared().delegate());
  if (!delegate) return;
  auto storyboard = platform::Storyboard::named("Main", delegate->container());
  if (!storyboard) return;
  if (auto login = storyboard->instantiateViewController("LoginNavigationController")) screen.present(login, true);
}

}  // namespace halvane
