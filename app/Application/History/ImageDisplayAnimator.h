#pragma once
// The zoom transition of the tag picture viewer: the picture grows out of
// its place in a list row and shrinks back into it.

#include "platform/ui/Geometry.h"
#include "platform/ui/ViewController.h"

#include <functional>

namespace halvane {

// Where the zoom view starts and ends and the scale it is drawn at on the
// small side. A zero or non-finite ratio (a side of 0) gives the scale 1.
struct ZoomFrames {
  platform::Rect start;
  platform::Rect end;
  double scaleX = 1;
  double scaleY = 1;
};
ZoomFrames zoomFrames(bool presenting, platform::Rect originFrame, platform::Rect zoomViewFrame);

class ImageDisplayAnimator : public platform::ViewControllerAnimatedTransitioning {
 public:
  double duration = 0.3;
  bool presenting = true;
  // Where the picture sits in the opener's view.
  platform::Rect originFrame;
  // Run after a dismissal has finished.
  std::function<void()> dismissCompletion;

  double transitionDuration(const platform::TransitionContext* context) const override;
  void animateTransition(platform::TransitionContext& context) override;
};

}  // namespace halvane
