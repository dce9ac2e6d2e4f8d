/*
 * Recovery screen locked to the customer's tenant: after the base setup the business-name field is
 * filled with the tenant and then hidden.
 */
#include "HVForgotPasswordViewController.h"

#include "Application/Account/AccountRules.h"
#include "platform/ui/FloatingLabelTextField.h"

namespace halvane {

void HVForgotPasswordViewController::viewDidLoad() {
  ForgotPasswordViewController::viewDidLoad();
  businessNameTextField->setText(std::string(kCustomerTenant));
  businessNameTextField->setHidden(true);
}

}  // namespace halvane
