#pragma once
// The fade-in of the still-image scan screen over the scan screen: its view
// goes from transparent to opaque in 0.2 s, then the transition completes,
// successfully unless it was cancelled meanwhile.

#include "platform/ui/ViewController.h"

namespace halvane {

class ShowSniperAnimator : public platform::ViewControllerAnimatedTransitioning {
 public:
  ShowSniperAnimator() = default;

  double baseDuration() const { return baseDuration_; }

  double transitionDuration(const platform::TransitionContext* context) const override;
  void animateTransition(platform::TransitionContext& context) override;

 private:
  double baseDuration_ = 0.2;
};

}  // namespace halvane
