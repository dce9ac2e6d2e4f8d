#pragma once
// A landing page with one button to get started.

#include "platform/ui/ViewController.h"

#include <memory>

namespace platform {
class Button;
}

namespace halvane {

class GetStartViewController : public platform::ViewController {
 public:
  std::shared_ptr<platform::Button> getStartedButton;

  void loadView() override;
  void viewDidLoad() override;
};

}  // namespace halvane
