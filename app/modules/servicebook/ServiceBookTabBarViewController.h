#pragma once
// The service book of one thing, first child of the navigation screen that
// storyboard "Servicebook" starts with.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/ViewController.h"

namespace plexa {
class FormService;
class ThingService;
}  // namespace plexa

namespace halvane {

class ServiceBookTabBarViewController : public platform::ViewController {
 public:
  std::shared_ptr<plexa::FormService> formService;
  std::shared_ptr<plexa::ThingService> thingService;
  std::optional<std::string> thingId;
  std::optional<std::string> thingName;
  std::optional<std::string> tenant;
  // Form labels.
  std::optional<std::vector<std::string>> labels;
};

}  // namespace halvane
