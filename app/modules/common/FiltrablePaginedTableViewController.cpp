/*
 * Helpers behind the filtrable list template: the sort action's title, and the modal presentation
 * of the filter screen inside a new navigation screen.
 */
#include "modules/common/FiltrablePaginedTableViewController.h"

#include "modules/common/ErrorTexts.h"
#include "platform/ui/NavigationController.h"

namespace halvane::filtrable {

std::string sortTitle(const std::vector<std::string>& labels) {
  if (labels.empty()) return localized("THINGS_SORT");
  std::string title;
  for (const auto& label : labels) {
    // Labels "Date" and "Name" give "Date, Name"; the separator only goes between labels.
    if (!title.empty()) title += ", ";
    title += label;
  }
  return title;
}

void presentInNavigation(platform::ViewController& presenter, std::shared_ptr<platform::ViewController> screen) {
  presenter.present(std::make_shared<platform::NavigationController>(std::move(screen)), true);
}

}  // namespace halvane::filtrable
