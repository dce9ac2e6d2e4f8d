#pragma once
// The filterable thing-shape list, root of "ThingShapesNavigationController"
// in storyboard "Thing".

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/ViewController.h"
#include "services/thing/ThingFilter.h"

namespace plexa {
class ThingShapeService;
}

namespace halvane {

class ThingShapesTableViewController : public platform::ViewController {
 public:
  std::shared_ptr<plexa::ThingShapeService> thingShapeService;
  std::optional<std::string> workspace;
  std::vector<plexa::ThingFilter> filters;
};

}  // namespace halvane
