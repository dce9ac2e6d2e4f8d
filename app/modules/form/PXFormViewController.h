#pragma once
// The form-filling screen, root of the navigation screen that storyboard
// "Form" starts with.

#include <optional>
#include <string>

#include "platform/ui/ViewController.h"

namespace halvane {

class PXFormViewController : public platform::ViewController {
 public:
  std::optional<std::string> formTemplateId;
  std::optional<std::string> thingId;
  std::optional<std::string> tenant;
};

}  // namespace halvane
