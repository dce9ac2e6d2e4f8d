/*
 * Arranges its subviews by writing its own layout constraints from the axis, alignment,
 * distribution and spacing. Setters and list changes only mark layout. layoutSubviews then
 * rebuilds the constraints, replacing the previous set, whenever the shown views or settings
 * differ from the last build. intrinsicContentSize sums the same unhidden views along the axis.
 */
#include "platform/ui/StackView.h"

#include <algorithm>

namespace platform {

StackView::StackView(std::vector<std::shared_ptr<View>> arrangedSubviews) {
  for (auto& view : arrangedSubviews) addArrangedSubview(std::move(view));
}

void StackView::addArrangedSubview(std::shared_ptr<View> view) {
  // Null views and views already arranged are ignored, so each view appears in the list at most
  // once.
  if (!view || std::ranges::find(arranged_, view) != arranged_.end()) return;
  view->setTranslatesAutoresizingMaskIntoConstraints(false);
  if (view->superview() != this) addSubview(view);
  arranged_.push_back(std::move(view));
  setNeedsLayout();
}

void StackView::removeArrangedSubview(const View& view) {
  // The view stays a subview; it only stops being placed by the stack's constraints.
  std::erase_if(arranged_, [&](const auto& arranged) { return arranged.get() == &view; });
  setNeedsLayout();
}

std::optional<Size> StackView::intrinsicContentSize() const {
  Size total;
  int shown = 0;
  for (const auto& view : arranged_) {
    if (view->isHidden()) continue;
    // A view with no intrinsic size counts with its current frame size.
    const Size size = view->intrinsicContentSize().value_or(view->frame().size);
    if (axis_ == LayoutConstraintAxis::horizontal) {
      total.width += size.width;
      total.height = std::max(total.height, size.height);
    } else {
      total.height += size.height;
      total.width = std::max(total.width, size.width);
    }
    ++shown;
  }
  // Example: horizontal, views 40×20 and 60×30, spacing 8 gives width 40+60+8 = 108 and height 30.
  // With nothing shown, the gap count is zero rather than -1.
  const double gaps = spacing_ * std::max(0, shown - 1);
  (axis_ == LayoutConstraintAxis::horizontal ? total.width : total.height) += gaps;
  return total;
}

void StackView::rebuildConstraints() {
  // Old constraints are deactivated before the new set is built, so the two sets never compete.
  for (const auto& constraint : own_) constraint->setActive(false);
  own_.clear();
  std::vector<View*> shown;
  for (const auto& view : arranged_)
    if (!view->isHidden() && view->superview() == this) shown.push_back(view.get());
  const bool horizontal = axis_ == LayoutConstraintAxis::horizontal;
  auto start = [&](View& v) { return horizontal ? v.leadingAnchor() : v.topAnchor(); };
  auto end = [&](View& v) { return horizontal ? v.trailingAnchor() : v.bottomAnchor(); };
  auto length = [&](View& v) { return horizontal ? v.widthAnchor() : v.heightAnchor(); };
  auto crossStart = [&](View& v) { return horizontal ? v.topAnchor() : v.leadingAnchor(); };
  auto crossEnd = [&](View& v) { return horizontal ? v.bottomAnchor() : v.trailingAnchor(); };
  auto crossCentre = [&](View& v) { return horizontal ? v.centerYAnchor() : v.centerXAnchor(); };
  const auto count = static_cast<double>(shown.size());
  for (std::size_t i = 0; i < shown.size(); ++i) {
    View& view = *shown[i];
    // The first view starts at the stack's start; each later one starts one spacing after the
    // previous view's end.
    own_.push_back(i == 0 ? start(view).constraintEqualTo(start(*this)) : start(view).constraintEqualTo(end(*shown[i - 1]), spacing_));
    // Example: 3 views, stack length 316, spacing 8 give each 316/3 − 16/3 = 100, and 3×100 + 2×8
    // = 316. equalCentering only chains the starts.
    if (distribution_ == StackViewDistribution::fillEqually)
      own_.push_back(length(view).constraintEqualTo(length(*this), 1 / count, -spacing_ * (count - 1) / count));
    else if (i + 1 == shown.size() && distribution_ == StackViewDistribution::fill)
      own_.push_back(end(view).constraintEqualTo(end(*this)));
    // Across the axis, fill pins both edges, leading and trailing pin one edge each, and center
    // matches the centre lines.
    switch (alignment_) {
      case StackViewAlignment::fill:
        own_.push_back(crossStart(view).constraintEqualTo(crossStart(*this)));
        own_.push_back(crossEnd(view).constraintEqualTo(crossEnd(*this)));
        break;
      case StackViewAlignment::leading: own_.push_back(crossStart(view).constraintEqualTo(crossStart(*this))); break;
      case StackViewAlignment::center: own_.push_back(crossCentre(view).constraintEqualTo(crossCentre(*this))); break;
      case StackViewAlignment::trailing: own_.push_back(crossEnd(view).constraintEqualTo(crossEnd(*this))); break;
    }
  }
  LayoutConstraint::activate(own_);
}

void StackView::layoutSubviews() {
  // Rebuilt only when what they depend on changed: activating marks layout.
  std::vector<const View*> shown;
  for (const auto& view : arranged_)
    if (!view->isHidden()) shown.push_back(view.get());
  const std::vector<double> settings{static_cast<double>(axis_), static_cast<double>(alignment_),
                                     static_cast<double>(distribution_), spacing_};
  // The comparison is by address and hidden flag only, so a view that merely leaves the stack's
  // subviews does not cause a rebuild by itself.
  if (shown != builtFor_ || settings != builtSettings_) {
    builtFor_ = std::move(shown);
    builtSettings_ = settings;
    rebuildConstraints();
  }
  View::layoutSubviews();
}

}  // namespace platform
