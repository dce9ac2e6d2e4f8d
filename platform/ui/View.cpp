/*
 * Implements the view tree: subview lists own children through shared pointers, and each child
 * points back to its superview with a raw pointer. Inserting, resizing and rule changes set
 * needsLayout_ on the view whose subviews must be placed again; layoutIfNeeded walks down the tree
 * and runs layoutSubviews where flagged, which applies each child's LayoutRule and then solves its
 * constraints. Removal and destruction clear back-pointers and deactivate constraints that refer
 * to views leaving the tree.
 */
#include "platform/ui/View.h"

#include "platform/dispatch/Clock.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

#include <algorithm>

namespace platform {

namespace {
bool animationsEnabled = true;
}

View::View(Rect frame) : frame_(frame) {}

View::~View() {
  // Subviews may have other owners and outlive this view, so their back-pointer is cleared and
  // constraints naming this view are dropped.
  for (const auto& subview : subviews_) {
    subview->superview_ = nullptr;
    subview->dropConstraintsReferring(this);
  }
  // Recognizers may outlive the view, so they lose their pointer to it.
  for (const auto& recognizer : recognizers_) recognizer->view_ = nullptr;
}

Color View::tintColor() const {
  for (const View* view = this; view != nullptr; view = view->superview_)
    if (view->tintColor_) return *view->tintColor_;
  // No view in the chain sets a tint: the fallback (0, 122/255, 1, 1).
  return Color{0, 122.0 / 255, 1, 1};
}

Window* View::window() const {
  const View* top = this;
  while (top->superview_ != nullptr) top = top->superview_;
  // Null when the top of the chain is not a Window.
  return dynamic_cast<Window*>(const_cast<View*>(top));
}

Point View::convert(Point point, const View* view) const {
  auto origin = [](const View* v) {
    Point p;
    // Sums frame origins up to, but not including, the root. For a view at (10, 20) inside one at
    // (5, 5) in a window, the origin is (15, 25), and converting (1, 1) to the window gives (16,
    // 26); a null view sums to zero.
    for (; v != nullptr && v->superview_ != nullptr; v = v->superview_) {
      p.x += v->frame_.origin.x;
      p.y += v->frame_.origin.y;
    }
    return p;
  };
  const Point mine = origin(this);
  const Point theirs = origin(view);
  return {point.x + mine.x - theirs.x, point.y + mine.y - theirs.y};
}

Rect View::convert(Rect rect, const View* view) const { return Rect(convert(rect.origin, view), rect.size); }

bool View::isVisibleInHierarchy() const {
  for (const View* view = this; view != nullptr; view = view->superview_)
    if (view->hidden_ || view->alpha_ <= 0) return false;
  return true;
}

Responder* View::nextResponder() const {
  // An owning controller comes before the superview in the responder chain.
  if (owner_ != nullptr) return owner_;
  return superview_;
}

void View::addGestureRecognizer(std::shared_ptr<GestureRecognizer> recognizer) {
  if (!recognizer) return;
  recognizer->view_ = this;
  recognizers_.push_back(std::move(recognizer));
}

void GestureRecognizer::fire() {
  if (enabled_ && action_) action_(*this);
}

void TapGestureRecognizer::tap() {
  const auto now = Clock::current()->now();
  // A gap longer than maximumTapInterval restarts the count.
  if (last_ && now - *last_ > maximumTapInterval) count_ = 0;
  last_ = now;
  // With 2 required taps, the second one fires and resets, so a third tap starts a new series.
  if (++count_ >= required_) {
    count_ = 0;
    last_.reset();
    fire();
  }
}

void LongPressGestureRecognizer::press(std::chrono::duration<double> duration) {
  // A press of exactly the minimum fires.
  if (duration >= minimum_) fire();
}

bool View::areAnimationsEnabled() { return animationsEnabled; }

void View::setAnimationsEnabled(bool enabled) { animationsEnabled = enabled; }

void View::setFrame(Rect frame) {
  // Only a size change marks layout; moving the view does not.
  if (frame.size != frame_.size) needsLayout_ = true;
  frame_ = frame;
}

void View::addSubview(std::shared_ptr<View> view) { insertSubview(std::move(view), nullptr); }

void View::insertSubview(std::shared_ptr<View> view, const View* aboveSubview) {
  insertSubviewBeside(std::move(view), aboveSubview, true);
}

void View::insertSubviewBelow(std::shared_ptr<View> view, const View* belowSubview) {
  insertSubviewBeside(std::move(view), belowSubview, false);
}

void View::insertSubviewBeside(std::shared_ptr<View> view, const View* sibling, bool above) {
  if (!view || view.get() == this) return;
  // Detached first, so inserting a view into its own superview moves it; the sibling is searched
  // for after the removal.
  view->removeFromSuperview();
  auto at = std::ranges::find_if(subviews_, [sibling](const auto& v) { return v.get() == sibling; });
  view->superview_ = this;
  // Sibling not found: on top or at the bottom. Found: just after it when above, just before it
  // when below.
  if (at == subviews_.end())
    at = above ? subviews_.end() : subviews_.begin();
  else if (above)
    ++at;
  subviews_.insert(at, std::move(view));
  needsLayout_ = true;
}

void View::removeFromSuperview() {
  if (!superview_) return;
  auto& siblings = superview_->subviews_;
  View* parent = superview_;
  superview_ = nullptr;
  // Keep this view alive while it leaves the list that may own it.
  auto self = shared_from_this();
  std::erase_if(siblings, [this](const auto& v) { return v.get() == this; });
  parent->needsLayout_ = true;
  // Constraints between this view and the tree it leaves go with it.
  auto isSelf = [this](const LayoutAnchor& anchor) { return anchor.view() == this && anchor.guide() == nullptr; };
  // Constraints that name only this view (its own width, for example) stay; the rest are
  // deactivated and dropped.
  std::erase_if(constraints_, [&](const auto& constraint) {
    const bool ownOnly = isSelf(constraint->firstAnchor()) && (!constraint->secondAnchor() || isSelf(*constraint->secondAnchor()));
    if (ownOnly) return false;
    constraint->active_ = false;
    return true;
  });
  // The remaining siblings then drop their constraints that name this view.
  for (const auto& sibling : siblings) sibling->dropConstraintsReferring(this);
}

void View::dropConstraintsReferring(const View* other) {
  std::erase_if(constraints_, [other](const auto& constraint) {
    if (!constraint->refersTo(other)) return false;
    constraint->active_ = false;
    return true;
  });
}

void View::setLayoutRule(LayoutRule rule, double margin) {
  rule_ = rule;
  margin_ = margin;
  // The superview is marked, since it is the one that places this view.
  if (superview_) superview_->needsLayout_ = true;
}

// The natural size when there is one, else the offered size.
Size View::sizeThatFits(Size size) const { return intrinsicContentSize().value_or(size); }

void View::invalidateIntrinsicContentSize() {
  needsLayout_ = true;
  if (superview_) superview_->needsLayout_ = true;
}

void View::place(View& subview) const {
  const Rect area = bounds();
  switch (subview.rule_) {
    case LayoutRule::none: return;
    case LayoutRule::fillSuperview: subview.setFrame(area); return;
    case LayoutRule::centreInSuperview: {
      // The natural size, else the current frame size.
      Size size = subview.intrinsicContentSize().value_or(subview.frame_.size);
      const double room = area.width() - 2 * subview.margin_;
      // Area 300 wide with margin 20 gives room 260, so a 280-wide view is offered 260 by the
      // area's height. With the default sizeThatFits, the width stays 280.
      if (room > 0 && size.width > room) size = subview.sizeThatFits({room, area.height()});
      subview.setFrame(Rect({area.midX() - size.width / 2, area.midY() - size.height / 2}, size));
      return;
    }
  }
}

void View::layoutSubviews() {
  // Rules first, then constraints, so constraints can override a rule's frame.
  for (const auto& subview : subviews_) place(*subview);
  for (const auto& subview : subviews_)
    if (!subview->constraints_.empty()) solveConstraints(*subview);
}

EdgeInsets View::safeAreaInsets() const {
  const Window* w = window();
  if (w == nullptr) return {};
  const EdgeInsets windowInsets{44, 0, 34, 0};
  const Rect inWindow = convert(bounds(), w);
  const Rect all = w->bounds();
  // Each side is how far the view reaches into that band, or zero. In an 844-tall window, a
  // full-height view gets top 44 and bottom 34; a view at y 100, 200 tall, gets zero on both.
  return {std::max(0.0, windowInsets.top - inWindow.origin.y), std::max(0.0, windowInsets.left - inWindow.origin.x),
          std::max(0.0, inWindow.origin.y + inWindow.height() - (all.height() - windowInsets.bottom)),
          std::max(0.0, inWindow.origin.x + inWindow.width() - (all.width() - windowInsets.right))};
}

LayoutGuide& View::safeAreaLayoutGuide() {
  if (!safeArea_) safeArea_ = std::make_unique<LayoutGuide>(*this);
  return *safeArea_;
}

void View::layoutIfNeeded() {
  if (needsLayout_) {
    // Cleared before the pass, so a layoutSubviews that marks the view again leaves it marked for
    // the next call.
    needsLayout_ = false;
    layoutSubviews();
  }
  // Copy: a layout pass may rearrange the tree.
  const auto children = subviews_;
  for (const auto& subview : children) subview->layoutIfNeeded();
}

void View::display() {
  // A hidden view skips its whole subtree; alpha is not checked.
  if (hidden_) return;
  draw(bounds());
  const auto children = subviews_;
  for (const auto& subview : children) subview->display();
}

void View::draw(Rect) {}

void View::animate(std::chrono::duration<double> duration, const std::function<void()>& animations,
                   std::function<void(bool)> completion) {
  // No delay and no options.
  animate(duration, std::chrono::duration<double>(0), AnimationOptions::none, animations, std::move(completion));
}

}  // namespace platform
