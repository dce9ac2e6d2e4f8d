#pragma once
// One entry of the action menu and the views that show it: a round icon
// with a caption pill beside it.

#include "platform/media/Image.h"
#include "platform/ui/Control.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace halvane {

class ActionMenuButton;

struct ActionMenu {
  std::string title;
  // Drawn as a template, tinted white.
  std::optional<platform::Image> icon;
  // True: the menu closes first and the action runs once it has gone.
  bool close = true;
  std::function<void(ActionMenuButton&)> action;
  // Set: the first touch shows it in place of the caption and runs nothing.
  std::optional<std::string> confirmMessage;
};

// Which side of the icon the caption sits on (and which screen edge the
// buttons keep to).
enum class ActionMenuLabelPosition { left = 0, right = 1 };

// A label whose text is inset within its pill.
class ActionMenuLabel : public platform::Label {
 public:
  explicit ActionMenuLabel(platform::Rect frame = {}) : Label(frame) {}
  platform::EdgeInsets edgeInsets{0, 10, 0, 10};

  void drawText(platform::Rect rect) override;
  std::optional<platform::Size> intrinsicContentSize() const override;
  platform::Size sizeThatFits(platform::Size size) const override;
};

class ActionMenuButton : public platform::Button {
 public:
  static constexpr double ACTION_HEIGHT = 45;
  static constexpr double ACTION_LABEL_HEIGHT = 25;

  // Lays itself out for `action`.
  ActionMenuButton(ActionMenu action, ActionMenuLabelPosition labelPosition);
  // An empty entry, caption on the right.
  explicit ActionMenuButton(platform::Rect frame = {});

  // The confirmation clears `confirmMessage` in this copy.
  ActionMenu action;
  ActionMenuLabelPosition labelPosition;
  const std::shared_ptr<platform::ImageView> icon;
  const std::shared_ptr<ActionMenuLabel> label;

  // The icon's diameter; with the caption on the right, plus the caption's
  // width and the 10 points between them (on the left it lies outside).
  std::optional<platform::Size> intrinsicContentSize() const override;

 private:
  void setup();
};

}  // namespace halvane
