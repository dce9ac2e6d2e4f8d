// Storyboard "Scanner": a navigation screen over the full-screen scanner.

#include "modules/scanner/controller/ScannerViewController.h"
#include "storyboards/AppStoryboards.h"
#include "storyboards/SceneItems.h"

namespace halvane {

namespace {

const StoryboardRegistrar scannerStoryboard("Scanner", [] {
  platform::StoryboardDefinition scanner;
  scanner.initialScene = "ScannerNavigationController";
  scanner.scenes["ScannerNavigationController"] = navigationScene("ScannerViewController");
  scanner.scenes["ScannerViewController"] = screenScene<ScannerViewController>();
  return scanner;
});

}  // namespace

}  // namespace halvane
