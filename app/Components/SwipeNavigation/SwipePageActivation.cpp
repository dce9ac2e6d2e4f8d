/*
 * Switches a pager's side-page state as a group: scrolling changes at once, the page indicator
 * changes inside a 0.2 s animation, and the swipe flag is set last.
 */
#include "Components/SwipeNavigation/SwipePageActivation.h"

#include "Components/SwipeNavigation/SwipeNavigationViewController.h"

#include <chrono>

namespace halvane {

void setSwipePageActive(const std::shared_ptr<SwipeNavigationViewController>& swipe, bool active) {
  if (!swipe) return;
  if (auto scroll = swipe->scrollView.lock()) scroll->setScrollEnabled(active);
  std::weak_ptr<SwipeNavigationViewController> weakSwipe = swipe;
  // The animation holds the pager only weakly, so a pager released before the block runs is
  // skipped.
  platform::View::animate(std::chrono::duration<double>(0.2), [weakSwipe, active] {
    if (auto pager = weakSwipe.lock()) pager->setPageControlVisible(active);
  });
  swipe->isSwipeEnabled = active;
}

}  // namespace halvane
