/*
 * Zooms the tag picture viewer in and out. `zoomFrames` works out where the viewer's image view
 * starts, where it ends and at what scale. `animateTransition` applies those frames while the
 * backdrop fades. The owner sets `presenting`, `originFrame` and `dismissCompletion` before each
 * transition.
 */
#include "Application/History/ImageDisplayAnimator.h"

#include "Application/History/ImageDisplayerViewController.h"

#include <chrono>
#include <cmath>

namespace halvane {

namespace {

// A side of 0 or a non-finite quotient gives 1, so the view is never scaled to nothing or to
// infinity.
double zoomRatio(double numerator, double denominator) {
  if (numerator == 0 || denominator == 0) return 1;
  const double ratio = numerator / denominator;
  return std::isfinite(ratio) ? ratio : 1;
}

// The frame of the same size centred on `centre`'s midpoint.
platform::Rect centred(platform::Rect frame, platform::Rect on) {
  return platform::Rect(on.midX() - frame.width() / 2, on.midY() - frame.height() / 2, frame.width(), frame.height());
}

}  // namespace

// Both directions scale by origin size over zoom size, and dismissal only swaps start and end. For
// example, an origin of 60×60 and a zoom view of 300×300 give a scale of 0.2 each way.
ZoomFrames zoomFrames(bool presenting, platform::Rect originFrame, platform::Rect zoomViewFrame) {
  ZoomFrames frames;
  frames.start = presenting ? originFrame : zoomViewFrame;
  frames.end = presenting ? zoomViewFrame : originFrame;
  if (presenting) {
    frames.scaleX = zoomRatio(frames.start.width(), frames.end.width());
    frames.scaleY = zoomRatio(frames.start.height(), frames.end.height());
  } else {
    frames.scaleX = zoomRatio(frames.end.width(), frames.start.width());
    frames.scaleY = zoomRatio(frames.end.height(), frames.start.height());
  }
  return frames;
}

double ImageDisplayAnimator::transitionDuration(const platform::TransitionContext* /*context*/) const { return 0.3; }

void ImageDisplayAnimator::animateTransition(platform::TransitionContext& context) {
  // Copied so the completion keeps the direction this run began with.
  const bool isPresenting = presenting;
  auto* screen = context.viewController(isPresenting ? platform::TransitionContextKey::to : platform::TransitionContextKey::from);
  auto* viewer = dynamic_cast<ImageDisplayerViewController*>(screen);
  // When there is no viewer, or (below) its outlets are gone, the transition ends at once without
  // animating.
  if (viewer == nullptr) {
    context.completeTransition(true);
    return;
  }
  auto viewerView = viewer->view();
  auto zoomView = viewer->quorbImageView.lock();
  auto backdrop = viewer->backgroundView.lock();
  if (!zoomView || !backdrop) {
    context.completeTransition(true);
    return;
  }
  const ZoomFrames frames = zoomFrames(isPresenting, originFrame, zoomView->frame());
  const auto scale = platform::AffineTransform::scale(frames.scaleX, frames.scaleY);
  // The picture starts shrunk to the origin scale and centred over the row's picture, and the mask
  // clips its content to its bounds.
  if (isPresenting) {
    zoomView->setTransform(scale);
    zoomView->setFrame(centred(zoomView->frame(), frames.start));
    zoomView->layer().masksToBounds = true;
  }
  viewerView->removeFromSuperview();
  context.containerView().addSubview(viewerView);  // on top
  backdrop->setAlpha(isPresenting ? 0 : 1);

  // A copy of the context: its end call holds the transition weakly, so it
  // stays safe when the window ended the transition first.
  auto completion = [isPresenting, context, viewerView, onDismissed = dismissCompletion](bool) mutable {
    // Only a dismissal removes the view and runs `dismissCompletion`, taken as it was when the
    // animation began.
    if (!isPresenting) {
      // The dismissed viewer leaves the window with its transition.
      viewerView->removeFromSuperview();
      if (onDismissed) onDismissed();
    }
    context.completeTransition(true);
  };
  platform::View::animate(
      std::chrono::duration<double>(duration), std::chrono::duration<double>(0), 0.8, 0.4, platform::AnimationOptions::none,
      [&] {
        backdrop->setAlpha(isPresenting ? 1 : 0);
        // Dismissing ends at the origin scale, so the picture shrinks back onto its row.
        zoomView->setTransform(isPresenting ? platform::AffineTransform::identity() : scale);
        zoomView->setFrame(centred(zoomView->frame(), frames.end));
      },
      completion);
}

}  // namespace halvane
