#pragma once
// The customer's profile screen: a fixed header picture and a navigation
// bar in the accent colour.

#include "Application/Profil/ProfilViewController.h"

namespace halvane {

class HVProfilViewController : public ProfilViewController {
 public:
  void viewWillAppear(bool animated) override;
  void displayUser() override;
};

}  // namespace halvane
