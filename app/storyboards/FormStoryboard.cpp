// The storyboard "Form": the form screen in its navigation screen, with its
// exit item on the left and its reset and send items on the right.

#include <memory>

#include "modules/form/PXFormViewController.h"
#include "storyboards/AppStoryboards.h"
#include "storyboards/SceneItems.h"

namespace halvane {

namespace {

// Builds an image-only bar item whose tap calls `action` on the form screen. The lambda holds the
// screen weakly, so the item, which the screen's bar keeps, does not keep the screen alive, and a
// tap after the screen is gone does nothing.
std::shared_ptr<platform::BarButtonItem> formItem(const std::shared_ptr<PXFormViewController>& screen, const char* identifier,
                                                  const char* image, void (PXFormViewController::*action)()) {
  // The empty title leaves the image as the item's only content.
  auto item = std::make_shared<platform::BarButtonItem>("", platform::BarButtonItemStyle::plain,
                                                        [weak = std::weak_ptr<PXFormViewController>(screen), action](platform::BarButtonItem&) {
                                                          // Calls the member function through its pointer on
                                                          // the locked screen.
                                                          if (auto self = weak.lock()) ((*self).*action)();
                                                        });
  item->setImageName(image);
  item->setAccessibilityIdentifier(identifier);
  return item;
}

// The initial scene is a navigation screen whose root is the "Form" scene built below.
const StoryboardRegistrar formStoryboard("Form", [] {
  platform::StoryboardDefinition form;
  form.initialScene = "FormNavigationController";
  form.scenes["FormNavigationController"] = navigationScene("Form");
  form.scenes["Form"] = {[](platform::Storyboard&) -> std::shared_ptr<platform::ViewController> {
                           auto screen = std::make_shared<PXFormViewController>();
                           auto exit = formItem(screen, "form_exit", "icon_close", &PXFormViewController::exitBarButtonDidTouch);
                           auto reset = formItem(screen, "form_reset", "icon_reset", &PXFormViewController::resetBarButtonDidTouch);
                           auto send = formItem(screen, "form_send", "", &PXFormViewController::sendBarButtonDidTouch);
                           screen->navigationItem().setLeftBarButtonItem(exit);
                           // Send is listed before reset.
                           screen->navigationItem().rightBarButtonItems = {send, reset};
                           // The screen keeps its own references to the three items, apart from
                           // the bar that shows them, so it can reach them later.
                           screen->exitBarButtonItem = exit;
                           screen->resetBarButtonItem = reset;
                           screen->sendBarButton = send;
                           return screen;
                         },
                         {}};
  return form;
});

}  // namespace

}  // namespace halvane
