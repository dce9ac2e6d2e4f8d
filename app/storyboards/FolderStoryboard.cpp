// The storyboard "Folder": the folder browser in its navigation screen, with
// its done button on the right of the bar.

#include <memory>

#include "modules/folder/controller/FolderTableViewController.h"
#include "platform/foundation/Bundle.h"
#include "platform/ui/NavigationController.h"
#include "storyboards/AppStoryboards.h"
#include "storyboards/FolderScene.h"

namespace halvane {

// The folder scene, shared with the service book's documents tab.
std::shared_ptr<platform::ViewController> makeFolderScene() {
  auto screen = std::make_shared<FolderTableViewController>();
  auto done = std::make_shared<platform::BarButtonItem>(
      platform::Bundle::main()->localizedString("COMMON_DIALOG_DONE_BUTTON"), platform::BarButtonItemStyle::done,
      [weak = std::weak_ptr<FolderTableViewController>(screen)](platform::BarButtonItem&) {
        if (auto self = weak.lock()) self->doneButtonDidTouch();
      });
  done->setAccessibilityIdentifier("folder_done");
  screen->navigationItem().setRightBarButtonItem(done);
  screen->doneButton = done;
  return screen;
}

namespace {

const StoryboardRegistrar folderStoryboard("Folder", [] {
  platform::StoryboardDefinition folder;
  folder.initialScene = "FolderNavigationController";
  folder.scenes["FolderNavigationController"] = {
      [](platform::Storyboard& storyboard) -> std::shared_ptr<platform::ViewController> {
        return std::make_shared<platform::NavigationController>(storyboard.instantiateViewController("Folder"));
      },
      {}};
  folder.scenes["Folder"] = {[](platform::Storyboard&) { return makeFolderScene(); }, {}};
  folder.prototypeCells["FileCell"] = [] { return std::make_shared<FileTableViewCell>(); };
  return folder;
});

}  // namespace

}  // namespace halvane
