#pragma once
// The customer's account-creation form: e-mail address and password, then
// names, company, phone number and country, each with its rules.

#include <memory>

#include "tindra/FormViewController.h"

namespace plexa {
class UserService;
}

namespace halvane {

class HVSignInViewController : public tindra::FormViewController {
 public:
  // Set by the container; the host does the work.
  std::shared_ptr<plexa::UserService> userService;

  void viewDidLoad() override;
};

}  // namespace halvane
