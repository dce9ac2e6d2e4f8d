#pragma once
// The customer's password-recovery screen: the business name is the
// customer's tenant and hidden.

#include "Application/Account/ForgotPasswordViewController.h"

namespace halvane {

class HVForgotPasswordViewController : public ForgotPasswordViewController {
 public:
  void viewDidLoad() override;
};

}  // namespace halvane
