#pragma once
// The filterable thing list, root of "ThingsNavigationController" in
// storyboard "Thing"; with a tag code it is the pairing picker.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ThingViewControllerDelegate.h"
#include "platform/ui/ViewController.h"
#include "services/thing/ThingFilter.h"
#include "services/thing/ThingSort.h"

namespace plexa {
class ThingService;
}

namespace halvane {

class ThingsTableViewController : public platform::ViewController {
 public:
  std::shared_ptr<plexa::ThingService> thingService;
  // The code the picked thing is paired with.
  std::optional<std::string> pairingVxcode;
  std::optional<std::string> workspace;
  std::vector<plexa::ThingFilter> filters;
  std::vector<plexa::ThingSort> sorts;
  std::vector<plexa::ThingFilter> defaultFilters;
  // Handed on to the thing screen and the thing-shape list.
  std::weak_ptr<ThingViewControllerDelegate> delegate;
};

}  // namespace halvane
