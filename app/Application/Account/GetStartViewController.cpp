/*
 * Builds a landing page with one get-started button in the shared account layout, with the
 * navigation bar hidden.
 */
#include "Application/Account/GetStartViewController.h"

#include "Application/Account/AccountLayout.h"
#include "Application/Account/AccountTexts.h"
#include "platform/ui/Control.h"
#include "platform/ui/NavigationController.h"

namespace halvane {

void GetStartViewController::loadView() {
  auto layout = makeAccountLayout();
  getStartedButton = std::make_shared<platform::Button>();
  stack(*layout.containerView, getStartedButton);
  setView(layout.root);
}

void GetStartViewController::viewDidLoad() {
  ViewController::viewDidLoad();
  // A screen outside a navigation controller skips this step.
  if (auto* navigation = navigationController()) navigation->setNavigationBarHidden(true, false);
  getStartedButton->setAccessibilityIdentifier("get_started_button");
  getStartedButton->setTitle(buttonTitle("HOMEPAGE_GET_STARTED"));
}

}  // namespace halvane
