#pragma once
// The service-book list.

#include <memory>

#include "platform/ui/ViewController.h"

namespace plexa {
class FormService;
class ThingService;
}  // namespace plexa

namespace halvane {

class ServiceBookTableViewController : public platform::ViewController {
 public:
  std::shared_ptr<plexa::FormService> formService;
  std::shared_ptr<plexa::ThingService> thingService;
};

}  // namespace halvane
