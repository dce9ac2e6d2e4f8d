/*
 * Builds the sign-in method chooser in code. Of its three controls only the sign-in button stays
 * visible, and a close item dismisses the screen.
 */
#include "Application/Account/SelectSignInMethodViewController.h"

#include "Application/Account/AccountLayout.h"
#include "Application/Account/AccountStyle.h"
#include "Application/Account/AccountTexts.h"
#include "modules/common/ErrorTexts.h"
#include "Application/Account/ScreenActions.h"
#include "platform/ui/Control.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"

namespace halvane {

void SelectSignInMethodViewController::loadView() {
  auto layout = makeAccountLayout();
  auto& panel = *layout.containerView;
  createAccountButton = std::make_shared<platform::Button>();
  stack(panel, createAccountButton);
  orLabel = std::make_shared<platform::Label>();
  stack(panel, orLabel, 24);
  signInButton = std::make_shared<platform::Button>();
  stack(panel, signInButton);
  // The item has an empty title and a close image; its action is set in viewDidLoad.
  auto exit = std::make_shared<platform::BarButtonItem>("");
  exit->setImageName("close");
  exit->setAccessibilityIdentifier("sign_in_method_exit");
  navigationItem().setLeftBarButtonItem(exit);
  setView(layout.root);
}

void SelectSignInMethodViewController::viewDidLoad() {
  ViewController::viewDidLoad();
  makeNavigationBarTransparent(*this);
  auto logo = std::make_shared<platform::ImageView>();
  logo->setImageNamed("vextra");
  navigationItem().titleView = logo;
  createAccountButton->setTitle(buttonTitle("AUTH_SELECTOR_SIGNUP_BUTTON"));
  signInButton->setTitle(buttonTitle("AUTH_SELECTOR_SIGNIN_BUTTON"));
  orLabel->setText(localized("AUTH_SELECTOR_OR"));
  // Hiding both the label and the create-account button leaves only the sign-in button on screen.
  orLabel->setHidden(true);
  createAccountButton->setHidden(true);
  // The guard covers a navigation item with no left items; the action holds the screen weakly.
  if (!navigationItem().leftBarButtonItems.empty())
    navigationItem().leftBarButtonItems.front()->setAction(weakAction(*this, &SelectSignInMethodViewController::exitButtonDidTouch));
}

// Dismisses the screen with animation.
void SelectSignInMethodViewController::exitButtonDidTouch() { dismiss(true); }

}  // namespace halvane
