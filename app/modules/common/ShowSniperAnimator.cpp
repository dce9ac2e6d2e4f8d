#include "modules/common/ShowSniperAnimator.h"

#include "modules/sniper/controller/SniperViewController.h"
#include "platform/ui/View.h"

#include <chrono>
#include <memory>

namespace halvane {

double ShowSniperAnimator::transitionDuration(const platform::TransitionContext*) const { return baseDuration_; }

void ShowSniperAnimator::animateTransition(platform::TransitionContext& context) {
  auto& container = context.containerView();
  auto* destination = context.viewController(platform::TransitionContextKey::to);
  // Only the still-image scan screen fades in; any other screen is placed
  // as it is and the transition ends at once.
  if (!dynamic_cast<SniperViewController*>(destination)) {
    if (destination) container.addSubview(destination->view());
    context.completeTransition(!context.transitionWasCancelled());
    return;
  }
  auto view = destination->view();
  container.addSubview(view);
  view->setAlpha(0);
  // The context is shared by the transition that made it; a transition
  // that is gone by the end of the fade has nothing left to complete.
  std::weak_ptr<platform::TransitionContext> running = context.weak_from_this();
  platform::View::animate(
      std::chrono::duration<double>(baseDuration_), std::chrono::duration<double>(0), platform::AnimationOptions::none,
      [view] { view->setAlpha(1); },
      [running](bool) {
        if (auto alive = running.lock()) alive->completeTransition(!alive->transitionWasCancelled());
      });
}

}  // namespace halvane
