#include "HVHomeViewController.h"

#include "Application/Account/AccountLayout.h"
#include "Application/Account/AccountTexts.h"
#include "Halvane/ViewSwitching.h"
#include "modules/common/WebViewViewController.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/ui/Control.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Storyboard.h"
#include "services/common/User.h"

namespace halvane {

HVHomeViewController::~HVHomeViewController() {
  if (signedIn_) platform::NotificationCenter::defaultCenter().removeObserver(*signedIn_);
}

void HVHomeViewController::loadView() {
  auto layout = makeAccountLayout(0);
  auto& panel = *layout.containerView;
  introImageView = std::make_shared<platform::ImageView>();
  stack(panel, introImageView, 200);
  introLabel = std::make_shared<platform::Label>();
  introLabel->setNumberOfLines(0);
  stack(panel, introLabel, 80);
  createAccountButton = std::make_shared<platform::Button>();
  stack(panel, createAccountButton);
  loginButton = std::make_shared<platform::Button>();
  stack(panel, loginButton);
  moreInfoLabel = std::make_shared<platform::Button>();
  stack(panel, moreInfoLabel, 30);
  setView(layout.root);
}

void HVHomeViewController::viewDidLoad() {
  BaseViewController::viewDidLoad();
  setNavigationBarOpaque(*this, true);
  // A signed-in user goes straight to the scan page; this screen still
  // finishes setting itself up on its way out. The switch waits for the
  // main queue's next turn: this screen loads while the window is making
  // it (or its stack) the root, and a root change inside that one would be
  // undone when it ends.
  if (plexa::User::current()) platform::DispatchQueue::main().async([] { ViewSwitching::showScanScreen(); });
  signedIn_ = platform::NotificationCenter::defaultCenter().addObserver(
      plexa::Notifications::userRestored, nullptr, platform::DispatchQueue::main(), [](const platform::Notification&) {
        if (plexa::User::current()) ViewSwitching::showScanScreen();
      });
  auto logo = std::make_shared<platform::ImageView>();
  logo->setImageNamed("logo");
  navigationItem().titleView = logo;
  for (const auto& button : {createAccountButton, loginButton}) {
    button->layer().cornerRadius = 5;
    button->layer().masksToBounds = true;
  }
  createAccountButton->setTitle(halvaneText("CREATE_ACCOUNT"));
  loginButton->setTitle(halvaneText("HOME_LOG_IN"));
  introImageView->setImageNamed(halvaneText("home_illustration"));
  introLabel->setText(halvaneText("HOME_INTRO_TEXT"));
  moreInfoLabel->setTitle(halvaneText("MORE_INFO"));
  // The storyboard's transitions of the buttons.
  std::weak_ptr<ViewController> weakSelf = weak_from_this();
  const auto segue = [weakSelf](std::string identifier) {
    return [weakSelf, identifier](platform::Control&) {
      if (auto self = weakSelf.lock()) self->performSegue(identifier, self);
    };
  };
  createAccountButton->addTarget(this, "SignUpSegue", platform::ControlEvent::touchUpInside, segue("SignUpSegue"));
  loginButton->addTarget(this, "LoginSegue", platform::ControlEvent::touchUpInside, segue("LoginSegue"));
  moreInfoLabel->addTarget(this, "WebviewSegue", platform::ControlEvent::touchUpInside, segue("WebviewSegue"));
}

void HVHomeViewController::prepare(platform::StoryboardSegue& segue, const std::any&) {
  if (segue.identifier() != "WebviewSegue") return;
  if (auto web = std::dynamic_pointer_cast<WebViewViewController>(segue.destination())) web->setUrl(halvaneText("PDF_TUTORIAL"));
}

}  // namespace halvane
