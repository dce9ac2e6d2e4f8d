// Storyboard "Scanner": a navigation screen over the full-screen scanner.

#include "modules/scanner/controller/ScannerViewController.h"
#include "platform/ui/NavigationController.h"
#include "storyboards/AppStoryboards.h"

namespace halvane {

namespace {

const StoryboardRegistrar scannerStoryboard("Scanner", [] {
  platform::StoryboardDefinition scanner;
  scanner.initialScene = "ScannerNavigationController";
  scanner.scenes["ScannerNavigationController"].build = [](platform::Storyboard& storyboard) -> std::shared_ptr<platform::ViewController> {
    auto root = storyboard.instantiateViewController("ScannerViewController");
    if (!root) return nullptr;
    return std::make_shared<platform::NavigationController>(root);
  };
  scanner.scenes["ScannerViewController"].build = [](platform::Storyboard&) { return std::make_shared<ScannerViewController>(); };
  return scanner;
});

}  // namespace

}  // namespace halvane
