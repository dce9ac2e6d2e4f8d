#pragma once
// The customer's sign-in screen: the business name is the customer's tenant
// and hidden, the terms come from the customer's strings table, and a
// dismissal with a signed-in user leaves for the scan page.

#include "Application/Account/SignInViewController.h"

namespace halvane {

class HVLoginViewController : public SignInViewController {
 public:
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void setupTermsMessage() override;
  void termMessageTouch() override;
  void dismiss(bool animated, std::function<void()> completion = {}) override;
};

}  // namespace halvane
