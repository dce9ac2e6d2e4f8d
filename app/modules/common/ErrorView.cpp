/*
 * Implements the rounded error panel and wires its action button to onActionClick through one
 * named touch-up-inside target.
 */
#include "modules/common/ErrorView.h"

#include "platform/ui/Control.h"

namespace halvane {

namespace {
constexpr const char* kErrorViewAction = "actionButtonDidTouch";
}  // namespace

ErrorView::ErrorView(platform::Rect frame) : View(frame) {
  layer().cornerRadius = 10;
  // Clips the subviews to the rounded corners.
  layer().masksToBounds = true;
}

void ErrorView::setActionButton(const std::shared_ptr<platform::Button>& button) {
  auto previous = actionButton_.lock();
  // The old target is removed only when the button changes. Setting the same button again re-adds
  // it under the same name.
  if (previous && previous != button) {
    previous->removeTarget(this, kErrorViewAction, platform::ControlEvent::touchUpInside);
  }
  actionButton_ = button;
  if (!button) return;
  button->addTarget(this, kErrorViewAction, platform::ControlEvent::touchUpInside,
                    [weakSelf = std::weak_ptr<View>(weak_from_this())](platform::Control&) {
                      if (auto self = weakSelf.lock()) static_cast<ErrorView&>(*self).actionButtonDidTouch();
                    });
}

void ErrorView::actionButtonDidTouch() {
  if (onActionClick) onActionClick();
}

}  // namespace halvane
