#pragma once
// The customer's scan screen.

#include <memory>

#include "Application/Scan/ScanViewController.h"

namespace plexa {
class LocationService;
}

namespace halvane {

class HVScanViewController : public ScanViewController {
 public:
  // None until the container's hook sets it.
  std::shared_ptr<plexa::LocationService> locationService;
};

}  // namespace halvane
