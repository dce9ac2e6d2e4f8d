#include "modules/common/ErrorView.h"

#include "platform/ui/Control.h"

#include <cassert>

namespace halvane {

void ErrorView::draw(platform::Rect rect) {
  View::draw(rect);
  layer().cornerRadius = 10;
  layer().masksToBounds = true;
  auto button = actionButton.lock();
  assert(button && "ErrorView: actionButton is not connected");
  if (!button) return;
  button->addTarget(this, "actionButtonDidTouch", platform::ControlEvent::touchUpInside,
                    [weakSelf = std::weak_ptr<View>(weak_from_this())](platform::Control&) {
                      if (auto self = weakSelf.lock()) static_cast<ErrorView&>(*self).actionButtonDidTouch();
                    });
}

void ErrorView::actionButtonDidTouch() {
  if (onActionClick) onActionClick();
}

}  // namespace halvane
