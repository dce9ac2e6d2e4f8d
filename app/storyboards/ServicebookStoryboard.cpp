// The storyboard "Servicebook": the service book in its navigation screen,
// with a done button, and its two tab segues: the reports, then the
// documents.

#include <memory>

#include "modules/common/controller/tabs/TopTabBarViewController.h"
#include "modules/servicebook/ServiceBookFormDataTableViewCell.h"
#include "modules/servicebook/ServiceBookTabBarViewController.h"
#include "modules/servicebook/ServiceBookTableViewController.h"
#include "platform/foundation/Bundle.h"
#include "platform/ui/NavigationController.h"
#include "storyboards/AppStoryboards.h"
#include "storyboards/FolderScene.h"

namespace halvane {

namespace {

const StoryboardRegistrar servicebookStoryboard("Servicebook", [] {
  platform::StoryboardDefinition book;
  book.initialScene = "ServicebookNavigationController";
  book.scenes["ServicebookNavigationController"] = {
      [](platform::Storyboard& storyboard) -> std::shared_ptr<platform::ViewController> {
        return std::make_shared<platform::NavigationController>(storyboard.instantiateViewController("Servicebook"));
      },
      {}};
  book.scenes["Servicebook"] = {
      [](platform::Storyboard&) -> std::shared_ptr<platform::ViewController> {
        auto screen = std::make_shared<ServiceBookTabBarViewController>();
        auto done = std::make_shared<platform::BarButtonItem>(
            platform::Bundle::main()->localizedString("COMMON_DIALOG_DONE_BUTTON"), platform::BarButtonItemStyle::done,
            [weak = std::weak_ptr<ServiceBookTabBarViewController>(screen)](platform::BarButtonItem&) {
              if (auto self = weak.lock()) self->doneButtonDidTouch();
            });
        done->setAccessibilityIdentifier("servicebook_done");
        screen->navigationItem().setRightBarButtonItem(done);
        return screen;
      },
      {{.identifier = "ReportsSegue", .kind = platform::SegueKind::custom, .destination = "Reports",
        .customClass = TabSegue::factory()},
       {.identifier = "DocumentsSegue", .kind = platform::SegueKind::custom, .destination = "Documents",
        .customClass = TabSegue::factory()}}};
  book.scenes["Reports"] = {[](platform::Storyboard&) { return std::make_shared<ServiceBookTableViewController>(); }, {}};
  book.scenes["Documents"] = {[](platform::Storyboard&) { return makeFolderScene(); }, {}};
  book.prototypeCells["FormDataCell"] = [] { return std::make_shared<ServiceBookFormDataTableViewCell>(); };
  return book;
});

}  // namespace

}  // namespace halvane
