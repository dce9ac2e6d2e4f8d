/*
 * Runs the upgrade page of the swipe pager. loadView stacks the two offer texts, the upgrade
 * button and a back button in an account panel, and viewDidLoad fills the texts and wires the
 * buttons. Each appearance retitles the upgrade button for the current sign-in state, and the page
 * marks itself active in the pager while shown. The upgrade tap either passes a link through a
 * segue to a web view, via prepare, or opens a mail link.
 */
#include "Application/Account/UpgradeAccountViewController.h"

#include "Application/Account/AccountLayout.h"
#include "Application/Account/AccountTexts.h"
#include "Application/Account/ScreenActions.h"
#include "Application/Account/SideScreenRules.h"
#include "Components/SwipeNavigation/SwipePageActivation.h"
#include "modules/common/ErrorTexts.h"
#include "modules/common/LargeButton.h"
#include "modules/common/WebViewViewController.h"
#include "platform/ui/Application.h"
#include "platform/ui/Label.h"
#include "platform/ui/Storyboard.h"
#include "services/common/User.h"

namespace halvane {

// The views go into the panel in this order, with the given heights for the labels and the back
// button; the description labels wrap over any number of lines.
void UpgradeAccountViewController::loadView() {
  auto layout = makeAccountLayout(120);
  auto& panel = *layout.containerView;
  customerTitleLabel = std::make_shared<platform::Label>();
  stack(panel, customerTitleLabel, 30);
  customerDescrLabel = std::make_shared<platform::Label>();
  customerDescrLabel->setNumberOfLines(0);
  stack(panel, customerDescrLabel, 80);
  technicalTitleLabel = std::make_shared<platform::Label>();
  stack(panel, technicalTitleLabel, 30);
  technicalDescrLabel = std::make_shared<platform::Label>();
  technicalDescrLabel->setNumberOfLines(0);
  stack(panel, technicalDescrLabel, 80);
  becomeProButton = std::make_shared<LargeButton>();
  becomeProButton->setAccessibilityIdentifier("becomeProButton");
  stack(panel, becomeProButton);
  backButton = std::make_shared<platform::Button>();
  backButton->setImageName("upgrade_back");
  backButton->setAccessibilityIdentifier("upgradeBackButton");
  stack(panel, backButton, 32);
  setView(layout.root);
}

void UpgradeAccountViewController::viewDidLoad() {
  BaseViewController::viewDidLoad();
  customerTitleLabel->setText(localized("UPGRADE_CUSTOMER_TITLE"));
  customerDescrLabel->setText(localized("UPGRADE_CUSTOMER_TEXT"));
  technicalTitleLabel->setText(localized("UPGRADE_MAINTENANCE_TITLE"));
  technicalDescrLabel->setText(localized("UPGRADE_MAINTENANCE_TEXT"));
  becomeProButton->addTarget(this, "becomeProButtonDidTouch:", platform::ControlEvent::touchUpInside,
                             weakAction(*this, &UpgradeAccountViewController::becomeProButtonDidTouch));
  backButton->addTarget(this, "backButtonDidTouch:", platform::ControlEvent::touchUpInside,
                        weakAction(*this, &UpgradeAccountViewController::backButtonDidTouch));
}

// The title is chosen on every appearance, since a sign-in or sign-out may have happened while the
// page was away.
void UpgradeAccountViewController::viewWillAppear(bool animated) {
  BaseViewController::viewWillAppear(animated);
  becomeProButton->setTitle(buttonTitle(plexa::User::current() ? "UPGRADE_BUTTON_AUTHENTICATED" : "UPGRADE_BUTTON"));
}

// The page counts as active from its appearance until viewWillDisappear clears it.
void UpgradeAccountViewController::viewDidAppear(bool animated) {
  BaseViewController::viewDidAppear(animated);
  setSwipePageActive(swipeNavigationController(), true);
}

void UpgradeAccountViewController::viewWillDisappear(bool animated) {
  BaseViewController::viewWillDisappear(animated);
  setSwipePageActive(swipeNavigationController(), false);
}

void UpgradeAccountViewController::backButtonDidTouch() {
  if (auto swipe = swipeNavigationController()) swipe->show(SwipeViewPosition::main, true);
}

// The user is checked again at tap time. A signed-in user goes through "WebviewSegue" with the
// localized link as sender. Anyone else gets a mailto link built from the localized address, and
// nothing happens when linkFromText returns none.
void UpgradeAccountViewController::becomeProButtonDidTouch() {
  if (plexa::User::current()) {
    performSegue("WebviewSegue", localized("SIGNIN_NO_ACCOUNT_LINK"));
    return;
  }
  const auto link = linkFromText("mailto:" + localized("UPGRADE_EMAIL"));
  if (!link) return;
  platform::Application::shared().open(*link, {}, nullptr);
}

// Only "WebviewSegue" is handled; the web view gets the sender's string, or no URL when the sender
// holds anything but a std::string.
void UpgradeAccountViewController::prepare(platform::StoryboardSegue& segue, const std::any& sender) {
  if (segue.identifier() != "WebviewSegue") return;
  if (auto web = std::dynamic_pointer_cast<WebViewViewController>(segue.destination())) {
    const auto* address = std::any_cast<std::string>(&sender);
    web->setUrl(address != nullptr ? std::optional<std::string>(*address) : std::nullopt);
  }
}

}  // namespace halvane
