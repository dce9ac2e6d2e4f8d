#pragma once
// A list of named document links; its title is the screen title. Storyboard
// "DocumentList" starts with a navigation screen whose first child is it.

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/ViewController.h"

namespace plexa {
class HistoryService;
}

namespace halvane {

class DocumentListTableViewController : public platform::ViewController {
 public:
  // The entries to list.
  std::optional<std::map<std::string, std::string>> attributes;
  std::shared_ptr<plexa::HistoryService> historyService;
};

}  // namespace halvane
