#pragma once
// A dark rounded bar that slides up from the bottom of a parent view with a
// short message and, at its trailing end, an action button or a percentage
// label. It attaches itself below the parent's visible area, springs in
// when shown, may hide itself after a delay, and leaves the parent once
// hidden; showing it again does not put it back.

#include "platform/ui/View.h"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace platform {
class Button;
class Label;
class LayoutConstraint;
}  // namespace platform

namespace halvane {

class SnackBarView : public platform::View {
 public:
  using Completion = std::function<void(SnackBarView&)>;

  // What sits at the trailing end.
  struct ActionTitle {
    enum class Kind { none, percentage, action };
    Kind kind = Kind::none;
    std::string title;
    // A button titled `title` (shown upper-cased).
    static ActionTitle action(std::string title) { return {Kind::action, std::move(title)}; }
    // A label the owner writes the progress into.
    static ActionTitle percentage() { return {Kind::percentage, {}}; }
    // Nothing: the message runs to the trailing margin.
    static ActionTitle none() { return {}; }
  };

  // Builds the bar and attaches it to `parent`, 150 points below its safe
  // area, out of sight. Without a parent (a debug assertion) the bar is
  // built unattached and never shows.
  static std::shared_ptr<SnackBarView> make(const std::shared_ptr<platform::View>& parent, std::string title,
                                            ActionTitle actionTitle, Completion completion = {});
  explicit SnackBarView(platform::Rect frame = {});

  platform::Label& titleLabel() { return *titleLabel_; }
  platform::Button& actionButton();
  platform::Label& percentLabel();
  const std::weak_ptr<platform::View>& view() const { return view_; }
  const std::shared_ptr<platform::LayoutConstraint>& bottomLayoutConstraint() const { return bottom_; }
  const std::shared_ptr<platform::LayoutConstraint>& leadingLayoutConstraint() const { return leading_; }
  const std::shared_ptr<platform::LayoutConstraint>& trailingLayoutConstraint() const { return trailing_; }
  const std::shared_ptr<platform::LayoutConstraint>& widthLayoutConstraint() const { return width_; }
  double bottomMargin = 25;
  Completion completion;

  // Springs in (0.6 s); with a delay, hides itself that long after.
  void show(std::optional<std::chrono::duration<double>> hideAfter = std::nullopt);
  // Springs out (0.7 s), then leaves the parent.
  void hide();
  // Starts hiding and runs the completion at once.
  void actionButtonDidTouch();

  // The message's height plus 15 points above and below, at least 50.
  std::optional<platform::Size> intrinsicContentSize() const override;
  platform::Size sizeThatFits(platform::Size size) const override;
  // The accessory is placed before the message, which ends at its leading edge.
  void layoutSubviews() override;

 private:
  void build(const std::shared_ptr<platform::View>& parent, std::string title, const ActionTitle& actionTitle);
  platform::View* accessory() const;

  std::shared_ptr<platform::Label> titleLabel_;
  std::shared_ptr<platform::Button> actionButton_;
  std::shared_ptr<platform::Label> percentLabel_;
  ActionTitle::Kind accessoryKind_ = ActionTitle::Kind::none;
  std::weak_ptr<platform::View> view_;
  std::shared_ptr<platform::LayoutConstraint> bottom_;
  std::shared_ptr<platform::LayoutConstraint> leading_;
  std::shared_ptr<platform::LayoutConstraint> trailing_;
  std::shared_ptr<platform::LayoutConstraint> width_;
};

}  // namespace halvane
