// The storyboard "Folder": the folder browser in its navigation screen, with
// its done button on the right of the bar.

#include <memory>

#include "modules/folder/controller/FolderTableViewController.h"
#include "storyboards/AppStoryboards.h"
#include "storyboards/FolderScene.h"
#include "storyboards/SceneItems.h"

namespace halvane {

// The folder scene, shared with the service book's documents tab.
std::shared_ptr<platform::ViewController> makeFolderScene() {
  auto screen = std::make_shared<FolderTableViewController>();
  screen->doneButton = addDoneItem(screen, "folder_done");
  return screen;
}

namespace {

const StoryboardRegistrar folderStoryboard("Folder", [] {
  platform::StoryboardDefinition folder;
  folder.initialScene = "FolderNavigationController";
  folder.scenes["FolderNavigationController"] = navigationScene("Folder");
  folder.scenes["Folder"] = {[](platform::Storyboard&) { return makeFolderScene(); }, {}};
  folder.prototypeCells["FileCell"] = [] { return std::make_shared<FileTableViewCell>(); };
  return folder;
});

}  // namespace

}  // namespace halvane
