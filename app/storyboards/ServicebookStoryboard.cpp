// The storyboard "Servicebook": the service book in its navigation screen,
// with a done button, and its two tab segues: the reports, then the
// documents.

#include <memory>

#include "modules/common/controller/tabs/TopTabBarViewController.h"
#include "modules/servicebook/ServiceBookFormDataTableViewCell.h"
#include "modules/servicebook/ServiceBookTabBarViewController.h"
#include "modules/servicebook/ServiceBookTableViewController.h"
#include "storyboards/AppStoryboards.h"
#include "storyboards/FolderScene.h"
#include "storyboards/SceneItems.h"

namespace halvane {

namespace {

// Only the tab bar screen gets this done item; the documents tab brings its own.
const StoryboardRegistrar servicebookStoryboard("Servicebook", [] {
  platform::StoryboardDefinition book;
  book.initialScene = "ServicebookNavigationController";
  book.scenes["ServicebookNavigationController"] = navigationScene("Servicebook");
  // Both tab segues are custom and made by TabSegue's factory; reports come first in the list.
  book.scenes["Servicebook"] = {
      [](platform::Storyboard&) -> std::shared_ptr<platform::ViewController> {
        auto screen = std::make_shared<ServiceBookTabBarViewController>();
        addDoneItem(screen, "servicebook_done");
        return screen;
      },
      {sceneSegue("ReportsSegue", "Reports", platform::SegueKind::custom, TabSegue::factory()),
       sceneSegue("DocumentsSegue", "Documents", platform::SegueKind::custom, TabSegue::factory())}};
  book.scenes["Reports"] = screenScene<ServiceBookTableViewController>();
  // Reuses the folder browser scene of storyboard "Folder", including its own done item.
  book.scenes["Documents"] = {[](platform::Storyboard&) { return makeFolderScene(); }, {}};
  // Only this one prototype cell is registered here.
  book.prototypeCells["FormDataCell"] = [] { return std::make_shared<ServiceBookFormDataTableViewCell>(); };
  return book;
});

}  // namespace

}  // namespace halvane
