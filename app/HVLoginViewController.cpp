#include "HVLoginViewController.h"

#include "Application/Account/AccountRules.h"
#include "Application/Account/AccountStyle.h"
#include "Application/Account/AccountTexts.h"
#include "Halvane/ViewSwitching.h"
#include "platform/ui/FloatingLabelTextField.h"
#include "platform/ui/ImageView.h"
#include "services/common/User.h"

namespace halvane {

void HVLoginViewController::viewDidLoad() {
  SignInViewController::viewDidLoad();
  // The tenant is fixed: neither the business name nor the public/business
  // choice is offered (a switch to public and back would show the field).
  modeSegmentControl->setHidden(true);
  businessNameTextField->setHidden(true);
  businessNameTextField->setText(std::string(kCustomerTenant));
  headerImageView->setImageNamed("signin_header");
}

void HVLoginViewController::viewWillAppear(bool animated) {
  SignInViewController::viewWillAppear(animated);
  tintNavigationBar(*this);
}

void HVLoginViewController::setupTermsMessage() { SignInViewController::setupTermsMessage(&halvaneText); }

void HVLoginViewController::termMessageTouch() { SignInViewController::termMessageTouch(&halvaneText); }

void HVLoginViewController::dismiss(bool animated, std::function<void()> completion) {
  SignInViewController::dismiss(animated, std::move(completion));
  if (plexa::User::current()) ViewSwitching::showScanScreen();
}

}  // namespace halvane
