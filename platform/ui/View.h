#pragma once
// The headless view model: a tree of views that keep their state (frame,
// hidden, alpha, colours, layer) and run layout and drawing passes when
// asked. Nothing is drawn on a screen. Views are created and touched on the
// main thread.
//
// Layout is a small set of rules a view may follow inside its superview:
// fill it, or sit centred at its natural size with a least margin on each
// side. The default layoutSubviews applies the rules to the subviews.

#include "platform/ui/Geometry.h"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace platform {

struct Layer {
  double cornerRadius = 0;
  bool masksToBounds = false;
};

enum class LayoutRule {
  none,                // the frame is whatever was set
  fillSuperview,       // edges pinned to the superview's
  centreInSuperview,   // natural size, centred, narrowed to keep the margin
};

class View : public std::enable_shared_from_this<View> {
 public:
  explicit View(Rect frame = {});
  virtual ~View() = default;
  View(const View&) = delete;
  View& operator=(const View&) = delete;

  Rect frame() const { return frame_; }
  void setFrame(Rect frame);
  // The view's own coordinates: origin 0, the frame's size.
  Rect bounds() const { return Rect({0, 0}, frame_.size); }

  bool isHidden() const { return hidden_; }
  void setHidden(bool hidden) { hidden_ = hidden; }
  double alpha() const { return alpha_; }
  void setAlpha(double alpha) { alpha_ = alpha; }
  std::optional<Color> backgroundColor() const { return backgroundColor_; }
  void setBackgroundColor(std::optional<Color> color) { backgroundColor_ = color; }
  Layer& layer() { return layer_; }
  const Layer& layer() const { return layer_; }

  const std::vector<std::shared_ptr<View>>& subviews() const { return subviews_; }
  View* superview() const { return superview_; }
  void addSubview(std::shared_ptr<View> view);
  // Just above `sibling` (on top when it is not a subview).
  void insertSubview(std::shared_ptr<View> view, const View* aboveSubview);
  void removeFromSuperview();

  bool translatesAutoresizingMaskIntoConstraints() const { return translatesAutoresizingMask_; }
  void setTranslatesAutoresizingMaskIntoConstraints(bool translates) { translatesAutoresizingMask_ = translates; }
  LayoutRule layoutRule() const { return rule_; }
  double layoutMargin() const { return margin_; }
  void setLayoutRule(LayoutRule rule, double margin = 0);

  // The size the view wants for its content; none when it has no opinion.
  virtual std::optional<Size> intrinsicContentSize() const { return std::nullopt; }
  // The size it would take within `size` (the natural size by default).
  virtual Size sizeThatFits(Size size) const;
  // The natural size changed: the superview places this view again at the
  // next layout pass.
  void invalidateIntrinsicContentSize();

  // Layout pass: marks, then runs layoutSubviews on every view that needs it,
  // from the top down.
  void setNeedsLayout() { needsLayout_ = true; }
  void layoutIfNeeded();
  virtual void layoutSubviews();

  // Drawing pass over the visible tree: draw(bounds) on this view, then on
  // its subviews.
  void display();
  virtual void draw(Rect rect);

  // Runs `animations` at once (views take their end state), then
  // `completion(true)` on the main queue once `duration` has passed on the
  // current Clock.
  static void animate(std::chrono::duration<double> duration, const std::function<void()>& animations,
                      std::function<void(bool finished)> completion = {});

 private:
  void place(View& subview) const;

  Rect frame_;
  bool hidden_ = false;
  double alpha_ = 1;
  std::optional<Color> backgroundColor_;
  Layer layer_;
  std::vector<std::shared_ptr<View>> subviews_;
  View* superview_ = nullptr;
  bool translatesAutoresizingMask_ = true;
  LayoutRule rule_ = LayoutRule::none;
  double margin_ = 0;
  bool needsLayout_ = true;
};

enum class BlurEffectStyle { extraLight, light, dark };

// A view that blurs what lies behind it.
class VisualEffectView : public View {
 public:
  explicit VisualEffectView(BlurEffectStyle style, Rect frame = {}) : View(frame), style_(style) {}
  BlurEffectStyle effectStyle() const { return style_; }

 private:
  BlurEffectStyle style_;
};

}  // namespace platform
