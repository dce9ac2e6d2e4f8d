#pragma once
// The thing screen, root of the navigation screen that storyboard "Thing"
// starts with.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ThingViewControllerDelegate.h"
#include "modules/thing/ThingTable.h"
#include "platform/ui/ViewController.h"
#include "services/common/Service.h"

namespace halvane {

class ThingViewController : public platform::ViewController {
 public:
  std::optional<std::string> thingId;
  plexa::Tenant tenant = plexa::Tenant::Case::automatic;
  // None: the table's default modules.
  std::optional<ThingTable::Modules> modules;
  std::optional<std::vector<std::string>> attributesDisplayed;
  std::optional<std::vector<std::string>> attributesHidden;
  std::optional<std::vector<std::string>> attributesNavigable;
  std::optional<bool> editable;
  // The thing shown, when its opener has it already.
  std::shared_ptr<plexa::Thing> thing;
  // Told when the thing changed or was paired.
  std::weak_ptr<ThingViewControllerDelegate> delegate;
};

}  // namespace halvane
