#pragma once
// The live scan screen.

#include <memory>

#include "platform/ui/ViewController.h"

namespace plexa {
class ScanService;
}

namespace halvane {

class ScanViewController : public platform::ViewController {
 public:
  // The scan service, the screen's cover resolver; none until set.
  std::shared_ptr<plexa::ScanService> resolver;
};

}  // namespace halvane
