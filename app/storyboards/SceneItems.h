#pragma once
// Scene builders and bar items the app's storyboards share.

#include <memory>
#include <string>
#include <utility>
#include <vector>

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

// A navigation screen whose root is the scene `root` of the same storyboard;
// nothing when that scene builds nothing.
inline platform::Scene navigationScene(std::string root) {
  return {[root](platform::Storyboard& storyboard) -> std::shared_ptr<platform::ViewController> {
            auto screen = storyboard.instantiateViewController(root);
            if (!screen) return nullptr;
            return std::make_shared<platform::NavigationController>(std::move(screen));
          },
          {}};
}

// A scene that builds a new `Screen`, with `segues`.
template <class Screen>
platform::Scene screenScene(std::vector<platform::SegueTemplate> segues = {}) {
  return {[](platform::Storyboard&) -> std::shared_ptr<platform::ViewController> { return std::make_shared<Screen>(); },
          std::move(segues)};
}

// A segue to the scene `destination` of the same storyboard; `factory` makes
// the segue object of a custom one.
inline platform::SegueTemplate sceneSegue(std::string identifier, std::string destination,
                                          platform::SegueKind kind = platform::SegueKind::show,
                                          platform::SegueTemplate::Factory factory = {}) {
  return {std::move(identifier), kind, std::move(destination), std::move(factory)};
}

}  // namespace halvane
