#pragma once
// The customer's sign-in screen.

#include <memory>

#include "Application/Account/SignInViewController.h"

namespace plexa {
class AuthService;
class UserService;
}  // namespace plexa

namespace halvane {

class HVLoginViewController : public SignInViewController {
 public:
  std::shared_ptr<plexa::UserService> userService;
  std::shared_ptr<plexa::AuthService> authService;
};

}  // namespace halvane
