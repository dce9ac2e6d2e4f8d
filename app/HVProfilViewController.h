#pragma once
// The customer's profile screen.

#include <memory>

#include "Application/Profil/ProfilViewController.h"

namespace plexa {
class UserService;
}

namespace halvane {

class HVProfilViewController : public ProfilViewController {
 public:
  std::shared_ptr<plexa::UserService> userService;
};

}  // namespace halvane
