#pragma once
// The customer's account-creation form.

#include <memory>

#include "tindra/FormViewController.h"

namespace plexa {
class UserService;
}

namespace halvane {

class HVSignInViewController : public tindra::FormViewController {
 public:
  std::shared_ptr<plexa::UserService> userService;
};

}  // namespace halvane
