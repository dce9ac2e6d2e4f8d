#pragma once
// What a side page of the pager does as it appears and disappears: it
// switches the pager's scrolling, its page indicator (in a 0.2 s animation)
// and its swipe flag on or off together.

#include <memory>

namespace halvane {

class SwipeNavigationViewController;

// Nothing without a pager.
void setSwipePageActive(const std::shared_ptr<SwipeNavigationViewController>& swipe, bool active);

}  // namespace halvane
