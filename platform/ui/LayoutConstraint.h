#pragma once
// Anchors and constraints. A constraint relates one anchor of a view to an
// anchor of its superview, a sibling or a layout guide (like the safe area),
// or a dimension to a constant:
//   first = multiplier x second + constant   (or <=, >=)
// with a priority from 1 to 1000 (required).
//
// The superview's layout pass places each constrained subview one axis at a
// time, by propagation: equalities are taken from the highest priority down
// until the view's position and size on that axis are known (two position
// equalities give the size too); an inequality of a higher priority than
// the equalities that set a value clamps it. What stays unknown comes from
// the natural size, then the current frame.

#include "platform/ui/Geometry.h"

#include <memory>
#include <optional>
#include <vector>

namespace platform {

class View;
class LayoutConstraint;

enum class LayoutAttribute { leading, trailing, left, right, top, bottom, width, height, centerX, centerY };
enum class LayoutRelation { lessThanOrEqual, equal, greaterThanOrEqual };

struct LayoutPriority {
  static constexpr float required = 1000;
  static constexpr float defaultHigh = 750;
  static constexpr float defaultLow = 250;
};

// A rectangle of a view that constraints can refer to; the safe area guide
// is the view's bounds less its safe-area insets.
class LayoutAnchor;

class LayoutGuide {
 public:
  explicit LayoutGuide(View& owningView) : owner_(owningView) {}
  View& owningView() const { return owner_; }
  // In the owning view's coordinates.
  Rect layoutFrame() const;

  LayoutAnchor leadingAnchor();
  LayoutAnchor trailingAnchor();
  LayoutAnchor topAnchor();
  LayoutAnchor bottomAnchor();
  LayoutAnchor widthAnchor();
  LayoutAnchor heightAnchor();
  LayoutAnchor centerXAnchor();
  LayoutAnchor centerYAnchor();

 private:
  View& owner_;
};

class LayoutAnchor {
 public:
  LayoutAnchor(View* view, LayoutGuide* guide, LayoutAttribute attribute) : view_(view), guide_(guide), attribute_(attribute) {}

  View* view() const { return view_; }
  LayoutGuide* guide() const { return guide_; }
  LayoutAttribute attribute() const { return attribute_; }

  std::shared_ptr<LayoutConstraint> constraintEqualTo(const LayoutAnchor& other, double constant = 0) const;
  std::shared_ptr<LayoutConstraint> constraintLessThanOrEqualTo(const LayoutAnchor& other, double constant = 0) const;
  std::shared_ptr<LayoutConstraint> constraintGreaterThanOrEqualTo(const LayoutAnchor& other, double constant = 0) const;
  // Dimensions (width, height) only.
  std::shared_ptr<LayoutConstraint> constraintEqualTo(const LayoutAnchor& other, double multiplier, double constant) const;
  std::shared_ptr<LayoutConstraint> constraintEqualToConstant(double constant) const;
  std::shared_ptr<LayoutConstraint> constraintLessThanOrEqualToConstant(double constant) const;
  std::shared_ptr<LayoutConstraint> constraintGreaterThanOrEqualToConstant(double constant) const;

 private:
  View* view_;
  LayoutGuide* guide_;
  LayoutAttribute attribute_;
};

inline LayoutAnchor LayoutGuide::leadingAnchor() { return {nullptr, this, LayoutAttribute::leading}; }
inline LayoutAnchor LayoutGuide::trailingAnchor() { return {nullptr, this, LayoutAttribute::trailing}; }
inline LayoutAnchor LayoutGuide::topAnchor() { return {nullptr, this, LayoutAttribute::top}; }
inline LayoutAnchor LayoutGuide::bottomAnchor() { return {nullptr, this, LayoutAttribute::bottom}; }
inline LayoutAnchor LayoutGuide::widthAnchor() { return {nullptr, this, LayoutAttribute::width}; }
inline LayoutAnchor LayoutGuide::heightAnchor() { return {nullptr, this, LayoutAttribute::height}; }
inline LayoutAnchor LayoutGuide::centerXAnchor() { return {nullptr, this, LayoutAttribute::centerX}; }
inline LayoutAnchor LayoutGuide::centerYAnchor() { return {nullptr, this, LayoutAttribute::centerY}; }

class LayoutConstraint : public std::enable_shared_from_this<LayoutConstraint> {
 public:
  LayoutConstraint(LayoutAnchor first, LayoutRelation relation, std::optional<LayoutAnchor> second, double multiplier, double constant)
      : first_(first), relation_(relation), second_(second), multiplier_(multiplier), constant_(constant) {}

  const LayoutAnchor& firstAnchor() const { return first_; }
  const std::optional<LayoutAnchor>& secondAnchor() const { return second_; }
  LayoutRelation relation() const { return relation_; }
  double multiplier() const { return multiplier_; }
  double constant() const { return constant_; }
  void setConstant(double constant);
  float priority() const { return priority_; }
  void setPriority(float priority);
  bool isActive() const { return active_; }
  // Active constraints belong to the view they place (the first view whose
  // frame is not set from its autoresizing mask); activating one marks the
  // layout of that view's superview.
  void setActive(bool active);
  static void activate(const std::vector<std::shared_ptr<LayoutConstraint>>& constraints);

  // The view this constraint places, if any.
  View* constrainedView() const;
  // Whether one of its anchors belongs to `view` (or to a guide of it).
  bool refersTo(const View* view) const;

 private:
  friend class View;
  void markLayout() const;

  LayoutAnchor first_;
  LayoutRelation relation_;
  std::optional<LayoutAnchor> second_;
  double multiplier_;
  double constant_;
  float priority_ = LayoutPriority::required;
  bool active_ = false;
};

// Places `view` in its superview by its active constraints (see above).
void solveConstraints(View& view);

}  // namespace platform
