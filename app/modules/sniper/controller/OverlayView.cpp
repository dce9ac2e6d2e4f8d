/*
 * Draws the scan overlay: a backdrop that dims and clears, and a white bar 2 points high.
 * setDimmed sets the final colour first and then animates to it from the other one.
 * startScanAnimation adds the bar the first time and sweeps it down and back, and
 * stopScanAnimation fades it out. The view ignores touches, so the controls beneath it stay
 * usable.
 */
#include "modules/sniper/controller/OverlayView.h"

namespace halvane {

namespace {

const platform::Color dimmedColor{0, 0, 0, 0.3};

}  // namespace

OverlayView::OverlayView(platform::Rect frame) : platform::View(frame) {
  // Touches pass through the overlay to the views underneath, such as the exit button.
  setUserInteractionEnabled(false);
  barLayer->setBackgroundColor(platform::Color::white(1, 1));
}

void OverlayView::layoutSubviews() {
  platform::View::layoutSubviews();
  // The bar spans the full width and sits 2 points from the top. It is laid out again on every
  // pass, so it follows width changes.
  barLayer->setFrame(platform::Rect(0, 2, frame().width(), 2));
}

void OverlayView::setDimmed(bool dimmed) {
  const platform::Color to = dimmed ? dimmedColor : platform::Color::clear();
  const platform::Color from = dimmed ? platform::Color::clear() : dimmedColor;
  // The model value is set before the animation, so the colour stays once the animation is
  // removed.
  setBackgroundColor(to);
  platform::BasicAnimation animation;
  animation.keyPath = "backgroundColor";
  animation.fromValue = from;
  animation.toValue = to;
  animation.duration = animationDuration;
  layer().add(animation, "backgroundColor");
}

void OverlayView::startScanAnimation() {
  platform::BasicAnimation animation;
  animation.keyPath = "position.y";
  animation.fromValue = 2.0;
  // The sweep ends 2 points above the bottom edge; for a height of 600 it runs from 2 to 598.
  animation.toValue = frame().height() - 2;
  animation.timingFunction = platform::MediaTimingFunction::easeInEaseOut;
  animation.duration = 1;
  animation.autoreverses = true;
  animation.repeatCount = 1000;
  barLayer->layer().add(animation, "position.y");
  barLayer->setAlpha(1);
  // The bar is added only once, so later starts reuse the same bar.
  if (barLayer->superview() != this) addSubview(barLayer);
}

void OverlayView::stopScanAnimation() {
  // Alpha goes to 0 first, so the bar stays hidden after the fade ends.
  barLayer->setAlpha(0);
  platform::BasicAnimation animation;
  animation.keyPath = "opacity";
  animation.fromValue = 1.0;
  animation.toValue = 0.0;
  animation.duration = animationDuration;
  barLayer->layer().add(animation, "opacity");
}

}  // namespace halvane
