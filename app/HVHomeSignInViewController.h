#pragma once
// The customer's account-creation host screen.

#include <memory>

#include "platform/ui/ViewController.h"

namespace plexa {
class UserService;
}

namespace halvane {

class HVHomeSignInViewController : public platform::ViewController {
 public:
  std::shared_ptr<plexa::UserService> userService;
};

}  // namespace halvane
