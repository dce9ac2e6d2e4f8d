#pragma once
// A rounded panel with a message and one action button, laid out by its
// scene; the owner sets the texts and reacts to the button through
// `onActionClick`.

#include "platform/ui/View.h"

#include <functional>
#include <memory>

namespace platform {
class Button;
class Label;
}  // namespace platform

namespace halvane {

class ErrorView : public platform::View {
 public:
  explicit ErrorView(platform::Rect frame = {}) : View(frame) {}

  // Outlets, connected by the scene that builds the view.
  std::weak_ptr<platform::Label> messageLabel;
  // Must be connected before the view is first drawn.
  std::weak_ptr<platform::Button> actionButton;
  // Read at touch time.
  std::function<void()> onActionClick;

  // Rounds the panel and registers the button's action (the button keeps
  // one registration however often the view is drawn).
  void draw(platform::Rect rect) override;
  void actionButtonDidTouch();
};

}  // namespace halvane
