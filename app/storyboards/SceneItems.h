#pragma once
// Bar items the app's scenes share.

#include <memory>
#include <string>

#include "platform/foundation/Bundle.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Storyboard.h"

namespace halvane {

// A done item ("COMMON_DIALOG_DONE_BUTTON") on the right of the screen's bar
// that calls its doneButtonDidTouch(); the screen is held weakly.
template <class T>
std::shared_ptr<platform::BarButtonItem> addDoneItem(const std::shared_ptr<T>& screen, std::string identifier) {
  auto done = std::make_shared<platform::BarButtonItem>(platform::Bundle::main()->localizedString("COMMON_DIALOG_DONE_BUTTON"),
                                                        platform::BarButtonItemStyle::done,
                                                        [weak = std::weak_ptr<T>(screen)](platform::BarButtonItem&) {
                                                          if (auto self = weak.lock()) self->doneButtonDidTouch();
                                                        });
  done->setAccessibilityIdentifier(std::move(identifier));
  screen->navigationItem().setRightBarButtonItem(done);
  return done;
}

// A navigation screen whose root is the scene `root` of the same storyboard.
inline platform::Scene navigationScene(std::string root) {
  return {[root](platform::Storyboard& storyboard) -> std::shared_ptr<platform::ViewController> {
            return std::make_shared<platform::NavigationController>(storyboard.instantiateViewController(root));
          },
          {}};
}

}  // namespace halvane
