// The storyboards "Document" (the viewer in its navigation screen) and
// "DocumentList" (the list of links in its navigation screen, with the
// segues to the viewer and to the web page screen).

#include <memory>

#include "modules/common/WebViewViewController.h"
#include "modules/document/controller/DocumentListTableViewController.h"
#include "modules/document/controller/DocumentViewController.h"
#include "storyboards/AppStoryboards.h"
#include "storyboards/SceneItems.h"

namespace halvane {

namespace {

const StoryboardRegistrar documentStoryboard("Document", [] {
  platform::StoryboardDefinition document;
  document.initialScene = "DocumentNavigationController";
  document.scenes["DocumentNavigationController"] = navigationScene("Document");
  document.scenes["Document"] = screenScene<DocumentViewController>();
  return document;
});

const StoryboardRegistrar documentListStoryboard("DocumentList", [] {
  platform::StoryboardDefinition list;
  list.initialScene = "DocumentListNavigationController";
  list.scenes["DocumentListNavigationController"] = navigationScene("DocumentList");
  list.scenes["DocumentList"] = {
      [](platform::Storyboard&) -> std::shared_ptr<platform::ViewController> {
        auto screen = std::make_shared<DocumentListTableViewController>();
        addDoneItem(screen, "document_list_done");
        return screen;
      },
      {sceneSegue("DocumentSegue", "Document"), sceneSegue("WebviewSegue", "Webview")}};
  list.scenes["Document"] = screenScene<DocumentViewController>();
  list.scenes["Webview"] = screenScene<WebViewViewController>();
  list.prototypeCells["DocumentCell"] = [] { return std::make_shared<DocumentTableViewCell>(); };
  return list;
});

}  // namespace

}  // namespace halvane
