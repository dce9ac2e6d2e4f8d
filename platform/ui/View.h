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
#include "platform/ui/Layer.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/Responder.h"

#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {

class GestureRecognizer;
class ViewController;
class Window;

// An affine transform: x' = a x + c y + tx, y' = b x + d y + ty.
struct AffineTransform {
  double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;
  static AffineTransform identity() { return {}; }
  static AffineTransform scale(double sx, double sy) { return {sx, 0, 0, sy, 0, 0}; }
  static AffineTransform translation(double x, double y) { return {1, 0, 0, 1, x, y}; }
  // Turns by `angle` radians (positive clockwise on screen, y pointing down).
  static AffineTransform rotation(double angle) {
    const double c = std::cos(angle), s = std::sin(angle);
    return {c, s, -s, c, 0, 0};
  }
  bool isIdentity() const { return *this == AffineTransform{}; }
  friend bool operator==(const AffineTransform&, const AffineTransform&) = default;
};

enum class AnimationOptions { none, transitionCrossDissolve, transitionFlipFromLeft, curveEaseInOut };

enum class LayoutRule {
  none,                // the frame is whatever was set
  fillSuperview,       // edges pinned to the superview's
  centreInSuperview,   // natural size, centred, narrowed to keep the margin
};

class View : public Responder, public std::enable_shared_from_this<View> {
 public:
  explicit View(Rect frame = {});
  ~View() override;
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
  AffineTransform transform() const { return transform_; }
  void setTransform(AffineTransform transform) { transform_ = transform; }
  // Tint colour: its own, else the superview's, else the system blue.
  Color tintColor() const;
  void setTintColor(std::optional<Color> color) { tintColor_ = color; }
  bool isUserInteractionEnabled() const { return userInteractionEnabled_; }
  void setUserInteractionEnabled(bool enabled) { userInteractionEnabled_ = enabled; }
  const std::string& accessibilityIdentifier() const { return accessibilityIdentifier_; }
  void setAccessibilityIdentifier(std::string identifier) { accessibilityIdentifier_ = std::move(identifier); }

  // The window at the top of this view's superview chain, if any.
  Window* window() const;
  // A point or rectangle of this view's coordinates in `view`'s (in the
  // window's when `view` is null). Frames only; transforms are not applied.
  Point convert(Point point, const View* view) const;
  Rect convert(Rect rect, const View* view) const;
  // Shown: neither it nor any superview is hidden or fully transparent.
  bool isVisibleInHierarchy() const;

  // The screen whose main view this is (set by the screen).
  ViewController* owningViewController() const { return owner_; }
  void setOwningViewController(ViewController* owner) { owner_ = owner; }
  Responder* nextResponder() const override;

  void addGestureRecognizer(std::shared_ptr<GestureRecognizer> recognizer);

  // Anchors for constraints (see LayoutConstraint).
  LayoutAnchor leadingAnchor() { return {this, nullptr, LayoutAttribute::leading}; }
  LayoutAnchor trailingAnchor() { return {this, nullptr, LayoutAttribute::trailing}; }
  LayoutAnchor leftAnchor() { return {this, nullptr, LayoutAttribute::left}; }
  LayoutAnchor rightAnchor() { return {this, nullptr, LayoutAttribute::right}; }
  LayoutAnchor topAnchor() { return {this, nullptr, LayoutAttribute::top}; }
  LayoutAnchor bottomAnchor() { return {this, nullptr, LayoutAttribute::bottom}; }
  LayoutAnchor widthAnchor() { return {this, nullptr, LayoutAttribute::width}; }
  LayoutAnchor heightAnchor() { return {this, nullptr, LayoutAttribute::height}; }
  LayoutAnchor centerXAnchor() { return {this, nullptr, LayoutAttribute::centerX}; }
  LayoutAnchor centerYAnchor() { return {this, nullptr, LayoutAttribute::centerY}; }
  // The part of the view that no bar or rounded corner of the window covers:
  // the window keeps 44 points at the top and 34 at the bottom.
  EdgeInsets safeAreaInsets() const;
  LayoutGuide& safeAreaLayoutGuide();
  // The active constraints that place this view.
  const std::vector<std::shared_ptr<LayoutConstraint>>& constraints() const { return constraints_; }
  const std::vector<std::shared_ptr<GestureRecognizer>>& gestureRecognizers() const { return recognizers_; }

  const std::vector<std::shared_ptr<View>>& subviews() const { return subviews_; }
  View* superview() const { return superview_; }
  void addSubview(std::shared_ptr<View> view);
  // Just above `sibling` (on top when it is not a subview).
  void insertSubview(std::shared_ptr<View> view, const View* aboveSubview);
  // Just below `sibling` (at the bottom when it is not a subview).
  void insertSubviewBelow(std::shared_ptr<View> view, const View* belowSubview);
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
  // The same, its completion at now + delay + duration.
  static void animate(std::chrono::duration<double> duration, std::chrono::duration<double> delay, AnimationOptions options,
                      const std::function<void()>& animations, std::function<void(bool finished)> completion = {});
  // A spring: the damping ratio and initial velocity are recorded only.
  static void animate(std::chrono::duration<double> duration, std::chrono::duration<double> delay,
                      double usingSpringWithDamping, double initialSpringVelocity, AnimationOptions options,
                      const std::function<void()>& animations, std::function<void(bool finished)> completion = {});
  // Whether animations run with their duration; when off, completions run
  // on the next main-queue turn. Main thread only.
  static bool areAnimationsEnabled();
  static void setAnimationsEnabled(bool enabled);

 protected:
  Window* responderWindow() const override { return window(); }

 private:
  friend class LayoutConstraint;
  void place(View& subview) const;
  // Inserts `view` just above or just below `sibling`; when `sibling` is not
  // a subview, on top or at the bottom.
  void insertSubviewBeside(std::shared_ptr<View> view, const View* sibling, bool above);
  // Deactivates this view's constraints that refer to `other`.
  void dropConstraintsReferring(const View* other);

  Rect frame_;
  bool hidden_ = false;
  double alpha_ = 1;
  std::optional<Color> backgroundColor_;
  Layer layer_;
  AffineTransform transform_;
  std::optional<Color> tintColor_;
  bool userInteractionEnabled_ = true;
  std::string accessibilityIdentifier_;
  ViewController* owner_ = nullptr;
  std::vector<std::shared_ptr<GestureRecognizer>> recognizers_;
  std::vector<std::shared_ptr<LayoutConstraint>> constraints_;
  std::unique_ptr<LayoutGuide> safeArea_;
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
