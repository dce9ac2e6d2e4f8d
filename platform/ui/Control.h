#pragma once
// Controls send actions to their targets for events; a button is a control
// with a title.

#include "platform/media/Image.h"
#include "platform/ui/Label.h"
#include "platform/ui/View.h"

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace platform {

// A button's look per state; a state without its own takes the normal one.
enum class ControlState { normal = 0, highlighted = 1, disabled = 2, selected = 4 };

enum class ControlEvent { touchUpInside, valueChanged, editingDidBegin, editingChanged, editingDidEnd, editingDidEndOnExit };

class Control : public View {
 public:
  using Action = std::function<void(Control&)>;

  explicit Control(Rect frame = {}) : View(frame) {}

  bool isEnabled() const { return enabled_; }
  void setEnabled(bool enabled) { enabled_ = enabled; }
  bool isSelected() const { return selected_; }
  void setSelected(bool selected) { selected_ = selected; }
  bool isHighlighted() const { return highlighted_; }
  void setHighlighted(bool highlighted) { highlighted_ = highlighted; }

  // One registration per (target, action name, event): adding the same
  // again keeps a single one.
  void addTarget(const void* target, std::string actionName, ControlEvent event, Action action);
  void removeTarget(const void* target, const std::string& actionName, ControlEvent event);
  std::size_t targetCount() const { return targets_.size(); }
  void sendActions(ControlEvent event);

 private:
  struct Target {
    const void* target;
    std::string name;
    ControlEvent event;
    Action action;
  };
  bool enabled_ = true;
  bool selected_ = false;
  bool highlighted_ = false;
  std::vector<Target> targets_;
};

class Button : public Control {
 public:
  explicit Button(Rect frame = {}) : Control(frame) {}
  Button(std::string title, Rect frame) : Control(frame), title_(std::move(title)) {}

  // The normal state's title, colour and image.
  const std::string& title() const { return title_; }
  void setTitle(std::string title) { setTitle(std::move(title), ControlState::normal); }
  std::optional<Color> titleColor() const { return titleColor_; }
  void setTitleColor(std::optional<Color> color) { setTitleColor(color, ControlState::normal); }
  const std::string& imageName() const { return imageName_; }
  void setImageName(std::string name) { setImage(std::move(name), ControlState::normal); }

  void setTitle(std::string title, ControlState forState);
  std::string title(ControlState forState) const;
  void setTitleColor(std::optional<Color> color, ControlState forState);
  std::optional<Color> titleColor(ControlState forState) const;
  void setImage(std::string imageName, ControlState forState);
  // A picture given as such (not by name), for the normal state.
  const std::optional<Image>& image() const { return image_; }
  void setImage(std::optional<Image> image) { image_ = std::move(image); }
  std::string imageName(ControlState forState) const;
  // The state the button shows: disabled, else selected, else highlighted,
  // else normal.
  ControlState state() const;
  std::string currentTitle() const { return title(state()); }
  std::optional<Color> currentTitleColor() const { return titleColor(state()); }
  std::string currentImageName() const { return imageName(state()); }
  Font font() const { return font_; }
  void setFont(Font font) { font_ = font; invalidateIntrinsicContentSize(); }

  // The title's size by the label measure, plus 8 points on each side.
  std::optional<Size> intrinsicContentSize() const override;
  // A touch inside: the touch-up-inside actions when enabled, shown and
  // interactive; false otherwise.
  bool tap();

 private:
  std::string title_;
  std::optional<Color> titleColor_;
  std::string imageName_;
  std::map<ControlState, std::string> titles_;
  std::map<ControlState, Color> titleColors_;
  std::map<ControlState, std::string> images_;
  std::optional<Image> image_;
  Font font_{15, FontWeight::regular};
};

}  // namespace platform
