#pragma once
// The customer's change-password screen.

#include <memory>

#include "Application/Account/ChangePasswordViewController.h"

namespace plexa {
class UserService;
}

namespace halvane {

class HVChangePasswordViewController : public ChangePasswordViewController {
 public:
  std::shared_ptr<plexa::UserService> userService;
};

}  // namespace halvane
