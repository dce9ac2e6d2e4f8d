/*
 * Implements a snack bar pinned near the bottom of a parent view, with a wrapping title and an
 * optional accessory on the right: either an action button or a percentage label. `make` builds
 * the bar and attaches it with its bottom constraint at a hidden offset below the safe area.
 * `show` moves that constraint to `bottomMargin` and animates the parent's layout; it can also
 * schedule `hide` after a delay. `hide` animates the bar back to the hidden offset and then
 * removes it from the parent. Touching the action button hides the bar and then calls
 * `completion`. `show` and `hide` depend on `build` having created the constraints.
 */
#include "modules/common/SnackBarView.h"

#include "platform/dispatch/PerformRequests.h"
#include "platform/foundation/TextCase.h"
#include "platform/ui/Control.h"
#include "platform/ui/Label.h"
#include "platform/ui/LayoutConstraint.h"

#include <algorithm>
#include <cassert>
#include <limits>

namespace halvane {

using namespace std::chrono_literals;
using platform::LayoutConstraint;

namespace {

constexpr double kSnackMargin = 15;
constexpr double kSnackMinimumHeight = 50;
// The bottom constraint reads safe-area bottom = bar bottom − 150, so the bar's bottom edge sits
// 150 points below the safe area, out of sight.
constexpr double kSnackHiddenOffset = -150;
const platform::Color kSnackWhite{1, 1, 1, 1};

}  // namespace

// The title label exists from the start; the accessories are created only when `build` asks for
// them.
SnackBarView::SnackBarView(platform::Rect frame) : View(frame), titleLabel_(std::make_shared<platform::Label>()) {}

std::shared_ptr<SnackBarView> SnackBarView::make(const std::shared_ptr<platform::View>& parent, std::string title,
                                                 ActionTitle actionTitle, Completion completion) {
  auto bar = std::make_shared<SnackBarView>();
  bar->completion = std::move(completion);
  // Without a parent the bar is returned unbuilt; `show` and `hide` then do nothing, because
  // `bottom_` was never set.
  assert(parent && "SnackBarView: no parent view to attach to");
  if (parent) bar->build(parent, std::move(title), actionTitle);
  return bar;
}

platform::Button& SnackBarView::actionButton() {
  // Created on first use, so a bar without an action never allocates a button.
  if (!actionButton_) actionButton_ = std::make_shared<platform::Button>();
  return *actionButton_;
}

platform::Label& SnackBarView::percentLabel() {
  if (!percentLabel_) percentLabel_ = std::make_shared<platform::Label>();
  return *percentLabel_;
}

platform::View* SnackBarView::accessory() const {
  switch (accessoryKind_) {
    case ActionTitle::Kind::action: return actionButton_.get();
    case ActionTitle::Kind::percentage: return percentLabel_.get();
    case ActionTitle::Kind::none: return nullptr;
  }
  // Reached only for a kind outside the three listed.
  return nullptr;
}

void SnackBarView::build(const std::shared_ptr<platform::View>& parent, std::string title, const ActionTitle& actionTitle) {
  setTranslatesAutoresizingMaskIntoConstraints(false);
  setBackgroundColor(platform::Color{45.0 / 255, 49.0 / 255, 66.0 / 255, 0.9});
  layer().cornerRadius = 5;
  layer().masksToBounds = false;
  layer().shadowOffset = {5, 5};
  layer().shadowColor = platform::Color::white(0, 0.3);
  layer().shadowOpacity = 10;

  auto& label = *titleLabel_;
  label.setText(std::move(title));
  label.setTextColor(kSnackWhite);
  label.setFont(platform::Font::systemFont(12, platform::FontWeight::regular));
  // Zero lines lets the title wrap freely; the bar grows with it above its 50-point minimum.
  label.setNumberOfLines(0);
  label.setTranslatesAutoresizingMaskIntoConstraints(false);
  addSubview(titleLabel_);
  LayoutConstraint::activate({label.leadingAnchor().constraintEqualTo(leadingAnchor(), kSnackMargin),
                              label.topAnchor().constraintEqualTo(topAnchor(), kSnackMargin),
                              label.bottomAnchor().constraintEqualTo(bottomAnchor(), -kSnackMargin),
                              heightAnchor().constraintGreaterThanOrEqualToConstant(kSnackMinimumHeight)});

  // Recorded before the accessory is made so that `accessory()` below returns the view just added.
  accessoryKind_ = actionTitle.kind;
  if (actionTitle.kind == ActionTitle::Kind::action) {
    auto& button = actionButton();
    button.setTitle(platform::uppercased(actionTitle.title), platform::ControlState::normal);
    button.setTranslatesAutoresizingMaskIntoConstraints(false);
    button.setFont(platform::Font::systemFont(12, platform::FontWeight::regular));
    addSubview(actionButton_);
    // The handler holds the bar weakly so the button does not keep it alive. It casts back because
    // the weak reference is typed as a View.
    button.addTarget(this, "actionButtonDidTouch", platform::ControlEvent::touchUpInside,
                     [weakSelf = std::weak_ptr<View>(weak_from_this())](platform::Control&) {
                       if (auto self = weakSelf.lock()) static_cast<SnackBarView&>(*self).actionButtonDidTouch();
                     });
  } else if (actionTitle.kind == ActionTitle::Kind::percentage) {
    auto& percent = percentLabel();
    percent.setTranslatesAutoresizingMaskIntoConstraints(false);
    percent.setText("0 %");
    percent.setTextColor(kSnackWhite);
    percent.setFont(platform::Font::systemFont(13, platform::FontWeight::regular));
    addSubview(percentLabel_);
  }
  // With an accessory, the title stops one margin before it and the accessory is centred
  // vertically; otherwise the title runs to the trailing margin.
  if (platform::View* trailingView = accessory()) {
    LayoutConstraint::activate({label.trailingAnchor().constraintEqualTo(trailingView->leadingAnchor(), -kSnackMargin),
                                trailingView->trailingAnchor().constraintEqualTo(trailingAnchor(), -kSnackMargin),
                                trailingView->centerYAnchor().constraintEqualTo(centerYAnchor())});
  } else {
    label.trailingAnchor().constraintEqualTo(trailingAnchor(), -kSnackMargin)->setActive(true);
  }

  view_ = parent;
  // The bar must be added to the parent before any constraint to the parent's anchors is made.
  // `shared_from_this` needs the bar to be owned by a shared pointer, as `make` ensures.
  parent->addSubview(shared_from_this());
  leading_ = leadingAnchor().constraintEqualTo(parent->leadingAnchor(), kSnackMargin);
  // The side margins are below required priority so the required 400-point width cap wins. On a
  // parent 1000 points wide, the margins give way and the centring places the bar's left edge at
  // 300.
  leading_->setPriority(950);
  leading_->setActive(true);
  trailing_ = trailingAnchor().constraintEqualTo(parent->trailingAnchor(), -kSnackMargin);
  trailing_->setPriority(950);
  trailing_->setActive(true);
  bottom_ = parent->safeAreaLayoutGuide().bottomAnchor().constraintEqualTo(bottomAnchor(), kSnackHiddenOffset);
  bottom_->setActive(true);
  centerXAnchor().constraintEqualTo(parent->centerXAnchor())->setActive(true);
  width_ = widthAnchor().constraintLessThanOrEqualToConstant(400);
  width_->setPriority(platform::LayoutPriority::required);
  width_->setActive(true);
  // Lays out now so that the hidden position is already in place when `show` animates from it.
  parent->layoutIfNeeded();
}

platform::Size SnackBarView::sizeThatFits(platform::Size size) const {
  // For a width of 375, room is 345. An accessory 60 wide leaves 345 − 75 = 270, and a title 32
  // high at that width gives max(50, 32 + 30) = 62.
  double room = size.width - 2 * kSnackMargin;
  if (const platform::View* trailingView = accessory()) {
    const auto natural = trailingView->intrinsicContentSize();
    // Falls back to the accessory's frame width when it reports no natural size.
    room -= (natural ? natural->width : trailingView->frame().width()) + kSnackMargin;
  }
  // Clamped at zero so a very narrow size never measures the title at a negative width.
  const double message = titleLabel_->sizeThatFits({std::max(0.0, room), std::numeric_limits<double>::infinity()}).height;
  return {size.width, std::max(kSnackMinimumHeight, message + 2 * kSnackMargin)};
}

// The height depends on the current width, so the bar's own frame supplies it.
std::optional<platform::Size> SnackBarView::intrinsicContentSize() const { return sizeThatFits(frame().size); }

void SnackBarView::layoutSubviews() {
  if (platform::View* trailingView = accessory()) platform::solveConstraints(*trailingView);
  platform::solveConstraints(*titleLabel_);
}

void SnackBarView::show(std::optional<std::chrono::duration<double>> hideAfter) {
  if (!bottom_) return;  // never attached
  // Only the constant changes here; the slide comes from animating the parent's layout.
  bottom_->setConstant(bottomMargin);
  auto weakSelf = std::weak_ptr<View>(weak_from_this());
  View::animate(
      0.6s, 0s, 0.8, 0.2, platform::AnimationOptions::none,
      [this] {
        if (auto parent = view_.lock()) parent->layoutIfNeeded();
      },
      [weakSelf, hideAfter](bool) {
        auto self = weakSelf.lock();
        // With no delay given, the bar stays up until `hide` or the action button.
        if (!self || !hideAfter) return;
        // The request holds the bar weakly: a bar already gone is left alone.
        platform::performAfterDelay(self.get(), *hideAfter, [weakSelf] {
          if (auto bar = weakSelf.lock()) static_cast<SnackBarView&>(*bar).hide();
        });
      });
}

void SnackBarView::hide() {
  if (!bottom_) return;
  // The parent's relayout slides the bar out, and it is removed once that animation ends.
  bottom_->setConstant(kSnackHiddenOffset);
  View::animate(
      0.7s, 0s, 0.9, 0.1, platform::AnimationOptions::none,
      [this] {
        if (auto parent = view_.lock()) parent->layoutIfNeeded();
      },
      [weakSelf = std::weak_ptr<View>(weak_from_this())](bool) {
        if (auto self = weakSelf.lock()) self->removeFromSuperview();
      });
}

void SnackBarView::actionButtonDidTouch() {
  // Hiding starts first, but removal waits for the animation, so `completion` still receives the
  // bar while it is attached.
  hide();
  if (completion) completion(*this);
}

}  // namespace halvane
