#pragma once
// The customer's forgotten-password screen.

#include <memory>

#include "Application/Account/ForgotPasswordViewController.h"

namespace plexa {
class UserService;
}

namespace halvane {

class HVForgotPasswordViewController : public ForgotPasswordViewController {
 public:
  std::shared_ptr<plexa::UserService> userService;
};

}  // namespace halvane
