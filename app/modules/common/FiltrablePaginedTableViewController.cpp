#include "modules/common/FiltrablePaginedTableViewController.h"

#include "platform/foundation/Bundle.h"
#include "platform/ui/NavigationController.h"

namespace halvane::filtrable {

std::string text(const char* key) { return platform::Bundle::main()->localizedString(key); }

std::string sortTitle(const std::vector<std::string>& labels) {
  if (labels.empty()) return text("THINGS_SORT");
  std::string title;
  for (const auto& label : labels) {
    if (!title.empty()) title += ", ";
    title += label;
  }
  return title;
}

void presentInNavigation(platform::ViewController& presenter, std::shared_ptr<platform::ViewController> screen) {
  presenter.present(std::make_shared<platform::NavigationController>(std::move(screen)), true);
}

}  // namespace halvane::filtrable
