#pragma once
// The customer's change-password screen: a fixed header picture and a
// navigation bar in the accent colour.

#include "Application/Account/ChangePasswordViewController.h"

namespace halvane {

class HVChangePasswordViewController : public ChangePasswordViewController {
 public:
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
};

}  // namespace halvane
