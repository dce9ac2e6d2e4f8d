/*
 * Implements the round floating button: a white spinner built on first use and centred over it,
 * spring animations that grow it from almost nothing to full size or shrink it and then hide it,
 * and a translucent black fill with ends rounded to half its height, reapplied on every draw and
 * layout.
 */
#include "modules/common/ActionButton.h"

#include "platform/ui/Controls.h"

#include <chrono>

namespace halvane {

using namespace std::chrono_literals;
using platform::AffineTransform;

platform::ActivityIndicatorView& ActionButton::activityIndicator() {
  // Built only once; later calls reuse the same spinner, so startLoading and stopLoading never
  // stack spinners.
  if (!activityIndicator_) {
    activityIndicator_ = std::make_shared<platform::ActivityIndicatorView>(platform::ActivityIndicatorViewStyle::gray);
    activityIndicator_->setTintColor(platform::Color{1, 1, 1, 1});
    activityIndicator_->setColor(platform::Color{1, 1, 1, 1});
    activityIndicator_->setTranslatesAutoresizingMaskIntoConstraints(false);
    addSubview(activityIndicator_);
    platform::LayoutConstraint::activate({activityIndicator_->centerXAnchor().constraintEqualTo(centerXAnchor()),
                                          activityIndicator_->centerYAnchor().constraintEqualTo(centerYAnchor())});
    // Lays out at once so the spinner is already centred the first time it is shown.
    layoutIfNeeded();
  }
  return *activityIndicator_;
}

void ActionButton::show() {
  if (!isHidden()) return;
  setAlpha(0);
  setTransform(AffineTransform::scale(0.001, 0.001));
  // Unhidden at zero alpha and tiny scale so the spring animates it in without a flash at full
  // size.
  setHidden(false);
  View::animate(0.3s, 0s, 0.6, 0.1, platform::AnimationOptions::none, [this] {
    setAlpha(1);
    setTransform(AffineTransform::scale(1, 1));
  });
}

void ActionButton::hide() {
  if (isHidden()) return;
  View::animate(
      0.3s, 0s, 0.6, 0.1, platform::AnimationOptions::none,
      [this] {
        setAlpha(0);
        setTransform(AffineTransform::scale(0.001, 0.001));
      },
      [weakSelf = weak_from_this()](bool) {
        if (auto self = weakSelf.lock()) self->setHidden(true);
      });
}

void ActionButton::startLoading() { activityIndicator().startAnimating(); }

void ActionButton::stopLoading() { activityIndicator().stopAnimating(); }

void ActionButton::draw(platform::Rect rect) {
  Button::draw(rect);
  // Reset on every draw, so any background set from outside is replaced.
  setBackgroundColor(platform::Color::white(0, 0.65));
}

void ActionButton::layoutSubviews() {
  Button::layoutSubviews();
  // Half the height rounds the ends: a 56-high button gets radius 28, a circle when square.
  layer().cornerRadius = frame().height() / 2;
  layer().masksToBounds = true;
}

}  // namespace halvane
