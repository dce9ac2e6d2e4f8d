#pragma once
// The folder browser, root of the navigation screen that storyboard "Folder"
// starts with.

#include <memory>
#include <optional>
#include <string>

#include "platform/ui/ViewController.h"
#include "services/store/Bucket.h"

namespace plexa {
class StoreService;
}

namespace halvane {

class FolderTableViewController : public platform::ViewController {
 public:
  std::shared_ptr<plexa::StoreService> storeService;
  // The folder's path.
  std::optional<std::string> within;
  std::optional<std::string> tenant;
  std::optional<plexa::Bucket> bucket;
};

}  // namespace halvane
