/*
 * Solves a view's frame from its active layout constraints, one axis at a time, and builds and
 * activates those constraints. solveConstraints turns each constraint that links the view to
 * something else into a term in its superview's coordinates and splits the terms by axis. It
 * solves the horizontal axis first, since the natural height can depend on the solved width.
 * Activating a constraint stores it on its constrained view and marks that view and its superview
 * for layout; solving reads only that view's list.
 */
#include "platform/ui/LayoutConstraint.h"

#include "platform/ui/View.h"

#include <algorithm>
#include <limits>

namespace platform {

// The owner's bounds inset by its safe area, with the origin at the insets. Bounds of 375 by 812
// with top 44 and bottom 34 give (0, 44, 375, 734); a negative width or height becomes 0.
Rect LayoutGuide::layoutFrame() const {
  const Rect bounds = owner_.bounds();
  const EdgeInsets insets = owner_.safeAreaInsets();
  return Rect(insets.left, insets.top, std::max(0.0, bounds.width() - insets.left - insets.right),
              std::max(0.0, bounds.height() - insets.top - insets.bottom));
}

namespace {

bool isDimension(LayoutAttribute a) { return a == LayoutAttribute::width || a == LayoutAttribute::height; }

// Every other attribute (top, bottom, centerY, height) lands on the vertical axis.
bool isHorizontal(LayoutAttribute a) {
  switch (a) {
    case LayoutAttribute::leading:
    case LayoutAttribute::trailing:
    case LayoutAttribute::left:
    case LayoutAttribute::right:
    case LayoutAttribute::width:
    case LayoutAttribute::centerX: return true;
    default: return false;
  }
}

double valueOf(const Rect& r, LayoutAttribute a) {
  switch (a) {
    case LayoutAttribute::leading:
    case LayoutAttribute::left: return r.origin.x;
    case LayoutAttribute::trailing:
    case LayoutAttribute::right: return r.origin.x + r.width();
    case LayoutAttribute::centerX: return r.midX();
    case LayoutAttribute::width: return r.width();
    case LayoutAttribute::top: return r.origin.y;
    case LayoutAttribute::bottom: return r.origin.y + r.height();
    case LayoutAttribute::centerY: return r.midY();
    case LayoutAttribute::height: return r.height();
  }
  // Reached only by a value outside the enum's listed cases.
  return 0;
}

// How much of the size a position attribute adds to the origin.
double sizeShare(LayoutAttribute a) {
  switch (a) {
    case LayoutAttribute::trailing:
    case LayoutAttribute::right:
    case LayoutAttribute::bottom: return 1;
    case LayoutAttribute::centerX:
    case LayoutAttribute::centerY: return 0.5;
    default: return 0;
  }
}

// The rectangle of an anchor's item in the coordinates of `space`.
Rect rectIn(const LayoutAnchor& anchor, const View& space) {
  // A guide's frame is in its owner's coordinates, so it is converted unless the owner is the
  // space itself. The space as an anchor gives its own bounds, and any other view's bounds are
  // converted into the space.
  if (anchor.guide() != nullptr) {
    const View& owner = anchor.guide()->owningView();
    const Rect frame = anchor.guide()->layoutFrame();
    return &owner == &space ? frame : owner.convert(frame, &space);
  }
  if (anchor.view() == &space) return space.bounds();
  return anchor.view()->convert(anchor.view()->bounds(), &space);
}

LayoutRelation flipped(LayoutRelation r) {
  if (r == LayoutRelation::lessThanOrEqual) return LayoutRelation::greaterThanOrEqual;
  if (r == LayoutRelation::greaterThanOrEqual) return LayoutRelation::lessThanOrEqual;
  return r;
}

// One constraint seen from the placed view: view.attribute relation value.
struct Term {
  LayoutAttribute attribute;
  LayoutRelation relation;
  double value;
  float priority;
};

std::optional<Term> termFor(const LayoutConstraint& c, const View& view, const View& space) {
  const LayoutAnchor& first = c.firstAnchor();
  const auto& second = c.secondAnchor();
  const bool firstIsView = first.view() == &view && first.guide() == nullptr;
  const bool secondIsView = second && second->view() == &view && second->guide() == nullptr;
  if (firstIsView == secondIsView) return std::nullopt;  // not about this view, or about it alone
  // With the view first, the term is multiplier × other + constant. A constant-only constraint has
  // multiplier 0 and no second anchor, so its value is just the constant.
  if (firstIsView) {
    const double other = second ? valueOf(rectIn(*second, space), second->attribute()) : 0;
    return Term{first.attribute(), c.relation(), c.multiplier() * other + c.constant(), c.priority()};
  }
  // other = multiplier x view + constant
  if (c.multiplier() == 0) return std::nullopt;
  const double other = valueOf(rectIn(first, space), first.attribute());
  // With the view second, solving for it divides by the multiplier: first.top == view.bottom + 8
  // gives view.bottom == first.top - 8. A positive multiplier reverses an inequality (first <=
  // view + c means view >= first - c), while a negative one keeps it.
  const LayoutRelation relation = c.multiplier() > 0 ? flipped(c.relation()) : c.relation();
  return Term{second->attribute(), relation, (other - c.constant()) / c.multiplier(), c.priority()};
}

double clampBy(double value, const Term& t) {
  if (t.relation == LayoutRelation::lessThanOrEqual) return std::min(value, t.value);
  if (t.relation == LayoutRelation::greaterThanOrEqual) return std::max(value, t.value);
  return value;
}

// Solves one axis: origin and size.
void solveAxis(std::vector<Term> terms, double& origin, double& size, std::optional<double> natural) {
  // The stable sort puts higher priorities first and keeps declaration order among equal ones, so
  // the first equality of each kind wins and later ones are skipped.
  std::ranges::stable_sort(terms, [](const Term& a, const Term& b) { return a.priority > b.priority; });
  std::optional<double> x, w;
  float xPriority = 0, wPriority = 0;
  Term pending{};  // a position equality waiting for the size
  bool hasPending = false;
  // Applies size inequalities of at least the given priority, then floors the size at 0.
  auto clampSize = [&](float from) {
    for (const auto& t : terms)
      if (isDimension(t.attribute) && t.relation != LayoutRelation::equal && t.priority >= from) *w = clampBy(*w, t);
    *w = std::max(0.0, *w);
  };
  for (const auto& t : terms) {
    if (t.relation != LayoutRelation::equal) continue;
    if (isDimension(t.attribute)) {
      if (w) continue;
      w = t.value;
      wPriority = t.priority;
      clampSize(wPriority);
    } else if (x) {
      continue;
    } else if (w) {
      // With the size known, a position equality fixes the origin: trailing == 300 with size 100
      // gives 200.
      x = t.value - sizeShare(t.attribute) * *w;
      xPriority = t.priority;
    } else if (!hasPending) {
      pending = t;
      hasPending = true;
    } else if (sizeShare(pending.attribute) != sizeShare(t.attribute)) {
      // Two position equalities with different shares fix both: leading == 10 then trailing == 110
      // gives size (10 - 110) / (0 - 1) = 100 and origin 10. A second equality with the same share
      // adds nothing and is skipped.
      w = (pending.value - t.value) / (sizeShare(pending.attribute) - sizeShare(t.attribute));
      wPriority = t.priority;
      clampSize(wPriority);
      x = pending.value - sizeShare(pending.attribute) * *w;
      xPriority = pending.priority;
      hasPending = false;
    }
  }
  // With no size equality, the natural size is used, or else the current one, clamped by every
  // size inequality.
  if (!w) {
    w = natural.value_or(size);
    clampSize(0);
  }
  if (!x && hasPending) {
    x = pending.value - sizeShare(pending.attribute) * *w;
    xPriority = pending.priority;
  }
  if (!x) x = origin;
  for (const auto& t : terms) {
    if (isDimension(t.attribute) || t.relation == LayoutRelation::equal || t.priority < xPriority) continue;
    // The attribute's position, clamped, moves the origin.
    const double share = sizeShare(t.attribute) * *w;
    // Position inequalities of at least the origin's priority move the origin. trailing <= 200
    // with origin 150 and size 100 clamps 250 to 200, moving the origin to 100. When no equality
    // set the origin, its priority is 0 and every inequality applies.
    x = clampBy(*x + share, t) - share;
  }
  origin = *x;
  size = *w;
}

}  // namespace

void solveConstraints(View& view) {
  View* space = view.superview();
  // A view without a superview has no coordinate space for its terms and keeps its frame.
  if (space == nullptr) return;
  std::vector<Term> horizontal, vertical;
  for (const auto& constraint : view.constraints()) {
    if (auto term = termFor(*constraint, view, *space)) (isHorizontal(term->attribute) ? horizontal : vertical).push_back(*term);
  }
  Rect frame = view.frame();
  const auto natural = view.intrinsicContentSize();
  double x = frame.origin.x, w = frame.width();
  solveAxis(horizontal, x, w, natural ? std::optional(natural->width) : std::nullopt);
  // The natural height may depend on the width (wrapped text).
  std::optional<double> naturalHeight;
  // The height is measured at the solved width with unlimited height, and only for views that
  // report an intrinsic size.
  if (natural) naturalHeight = view.sizeThatFits({w, std::numeric_limits<double>::infinity()}).height;
  double y = frame.origin.y, h = frame.height();
  solveAxis(vertical, y, h, naturalHeight);
  view.setFrame(Rect(x, y, w, h));
}

// --- Anchors and constraints

namespace {
std::shared_ptr<LayoutConstraint> make(const LayoutAnchor& first, LayoutRelation relation, std::optional<LayoutAnchor> second,
                                       double multiplier, double constant) {
  return std::make_shared<LayoutConstraint>(first, relation, second, multiplier, constant);
}
}  // namespace

std::shared_ptr<LayoutConstraint> LayoutAnchor::constraintEqualTo(const LayoutAnchor& other, double constant) const {
  return make(*this, LayoutRelation::equal, other, 1, constant);
}
std::shared_ptr<LayoutConstraint> LayoutAnchor::constraintLessThanOrEqualTo(const LayoutAnchor& other, double constant) const {
  return make(*this, LayoutRelation::lessThanOrEqual, other, 1, constant);
}
std::shared_ptr<LayoutConstraint> LayoutAnchor::constraintGreaterThanOrEqualTo(const LayoutAnchor& other, double constant) const {
  return make(*this, LayoutRelation::greaterThanOrEqual, other, 1, constant);
}
std::shared_ptr<LayoutConstraint> LayoutAnchor::constraintEqualTo(const LayoutAnchor& other, double multiplier, double constant) const {
  return make(*this, LayoutRelation::equal, other, multiplier, constant);
}
std::shared_ptr<LayoutConstraint> LayoutAnchor::constraintEqualToConstant(double constant) const {
  return make(*this, LayoutRelation::equal, std::nullopt, 0, constant);
}
std::shared_ptr<LayoutConstraint> LayoutAnchor::constraintLessThanOrEqualToConstant(double constant) const {
  return make(*this, LayoutRelation::lessThanOrEqual, std::nullopt, 0, constant);
}
std::shared_ptr<LayoutConstraint> LayoutAnchor::constraintGreaterThanOrEqualToConstant(double constant) const {
  return make(*this, LayoutRelation::greaterThanOrEqual, std::nullopt, 0, constant);
}

// Checks the first anchor before the second and skips guides. It gives the first anchor's view
// that does not translate its autoresizing mask into constraints.
View* LayoutConstraint::constrainedView() const {
  for (const LayoutAnchor* anchor : {&first_, second_ ? &*second_ : nullptr}) {
    if (anchor == nullptr || anchor->guide() != nullptr || anchor->view() == nullptr) continue;
    if (!anchor->view()->translatesAutoresizingMaskIntoConstraints()) return anchor->view();
  }
  return nullptr;
}

// True when either anchor names the view or a guide that the view owns.
bool LayoutConstraint::refersTo(const View* view) const {
  for (const LayoutAnchor* anchor : {&first_, second_ ? &*second_ : nullptr}) {
    if (anchor == nullptr) continue;
    if (anchor->view() == view || (anchor->guide() != nullptr && &anchor->guide()->owningView() == view)) return true;
  }
  return false;
}

void LayoutConstraint::markLayout() const {
  if (View* view = constrainedView()) {
    view->setNeedsLayout();
    if (view->superview() != nullptr) view->superview()->setNeedsLayout();
  }
}

void LayoutConstraint::setConstant(double constant) {
  constant_ = constant;
  if (active_) markLayout();
}

void LayoutConstraint::setPriority(float priority) {
  // Priorities are kept between 1 and LayoutPriority::required.
  priority_ = std::clamp(priority, 1.0f, LayoutPriority::required);
  if (active_) markLayout();
}

void LayoutConstraint::setActive(bool active) {
  if (active == active_) return;
  View* view = constrainedView();
  if (view == nullptr) return;  // nothing to place: the views keep their frames
  active_ = active;
  // shared_from_this needs the constraint to be owned by a shared_ptr, as the anchor factories
  // make it; the view's list holds a shared owner while the constraint is active.
  auto self = shared_from_this();
  if (active) view->constraints_.push_back(self);
  else std::erase(view->constraints_, self);
  markLayout();
}

void LayoutConstraint::activate(const std::vector<std::shared_ptr<LayoutConstraint>>& constraints) {
  for (const auto& constraint : constraints)
    if (constraint) constraint->setActive(true);
}

}  // namespace platform
