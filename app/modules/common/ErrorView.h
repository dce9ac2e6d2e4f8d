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
  // Rounds the panel.
  explicit ErrorView(platform::Rect frame = {});

  // Outlet, connected by the scene that builds the view.
  std::weak_ptr<platform::Label> messageLabel;
  // Read at touch time.
  std::function<void()> onActionClick;

  std::shared_ptr<platform::Button> actionButton() const { return actionButton_.lock(); }
  // Connects the scene's action button: its touches reach `onActionClick`
  // (one registration however often it is set; a button it replaces is
  // disconnected). The view must be owned by a shared_ptr.
  void setActionButton(const std::shared_ptr<platform::Button>& button);
  void actionButtonDidTouch();

 private:
  std::weak_ptr<platform::Button> actionButton_;
};

}  // namespace halvane
