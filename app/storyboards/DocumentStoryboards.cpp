// The storyboards "Document" (the viewer in its navigation screen) and
// "DocumentList" (the list of links in its navigation screen, with the
// segues to the viewer and to the web page screen).

#include <memory>

#include "modules/common/WebViewViewController.h"
#include "modules/document/controller/DocumentListTableViewController.h"
#include "modules/document/controller/DocumentViewController.h"
#include "platform/foundation/Bundle.h"
#include "platform/ui/NavigationController.h"
#include "storyboards/AppStoryboards.h"

namespace halvane {

namespace {

// A navigation screen whose root is the scene `root` of the same storyboard.
platform::Scene documentNavigationScene(const char* root) {
  return {[root](platform::Storyboard& storyboard) -> std::shared_ptr<platform::ViewController> {
            return std::make_shared<platform::NavigationController>(storyboard.instantiateViewController(root));
          },
          {}};
}

const StoryboardRegistrar documentStoryboard("Document", [] {
  platform::StoryboardDefinition document;
  document.initialScene = "DocumentNavigationController";
  document.scenes["DocumentNavigationController"] = documentNavigationScene("Document");
  document.scenes["Document"] = {[](platform::Storyboard&) { return std::make_shared<DocumentViewController>(); }, {}};
  return document;
});

const StoryboardRegistrar documentListStoryboard("DocumentList", [] {
  platform::StoryboardDefinition list;
  list.initialScene = "DocumentListNavigationController";
  list.scenes["DocumentListNavigationController"] = documentNavigationScene("DocumentList");
  list.scenes["DocumentList"] = {
      [](platform::Storyboard&) -> std::shared_ptr<platform::ViewController> {
        auto screen = std::make_shared<DocumentListTableViewController>();
        auto done = std::make_shared<platform::BarButtonItem>(
            platform::Bundle::main()->localizedString("COMMON_DIALOG_DONE_BUTTON"), platform::BarButtonItemStyle::done,
            [weak = std::weak_ptr<DocumentListTableViewController>(screen)](platform::BarButtonItem&) {
              if (auto self = weak.lock()) self->doneButtonDidTouch();
            });
        done->setAccessibilityIdentifier("document_list_done");
        screen->navigationItem().setRightBarButtonItem(done);
        return screen;
      },
      {{.identifier = "DocumentSegue", .kind = platform::SegueKind::show, .destination = "Document", .customClass = {}},
       {.identifier = "WebviewSegue", .kind = platform::SegueKind::show, .destination = "Webview", .customClass = {}}}};
  list.scenes["Document"] = {[](platform::Storyboard&) { return std::make_shared<DocumentViewController>(); }, {}};
  list.scenes["Webview"] = {[](platform::Storyboard&) { return std::make_shared<WebViewViewController>(); }, {}};
  list.prototypeCells["DocumentCell"] = [] { return std::make_shared<DocumentTableViewCell>(); };
  return list;
});

}  // namespace

}  // namespace halvane
