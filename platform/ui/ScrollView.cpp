/*
 * Keeps a scroll view's content offset within the range that the content size, insets and frame
 * allow, and tells the delegate when the content moves. Size and inset changes call contentDidMove
 * so subclasses can place their content. Each offset change goes through notifyScrolled, which
 * calls contentDidMove before the delegate's did-scroll. Of the ways to move, only drag and
 * scrollRectToVisible clamp the offset.
 */
#include "platform/ui/ScrollView.h"

#include "platform/dispatch/DispatchQueue.h"
#include "platform/ui/Window.h"

#include <algorithm>
#include <cmath>

namespace platform {

void ScrollView::setContentSize(Size size) {
  // Negative dimensions are stored as zero; the current offset is left as it is and not re-clamped
  // here.
  contentSize_ = {std::max(0.0, size.width), std::max(0.0, size.height)};
  contentDidMove();
}

void ScrollView::setContentInset(EdgeInsets insets) {
  contentInset_ = insets;
  contentDidMove();
}

Point ScrollView::minimumContentOffset() const { return {-contentInset_.left, -contentInset_.top}; }

Point ScrollView::maximumContentOffset() const {
  const Point least = minimumContentOffset();
  // Example: content 1000 tall with a bottom inset of 20 in a 500-tall frame gives 520. Content
  // only 300 tall gives -180, so the least offset wins and the range shrinks to one point.
  return {std::max(least.x, contentSize_.width + contentInset_.right - frame().width()),
          std::max(least.y, contentSize_.height + contentInset_.bottom - frame().height())};
}

Point ScrollView::clampedOffset(Point offset) const {
  const Point least = minimumContentOffset();
  const Point most = maximumContentOffset();
  return {std::clamp(offset.x, least.x, most.x), std::clamp(offset.y, least.y, most.y)};
}

void ScrollView::notifyScrolled() {
  contentDidMove();
  if (auto delegate = delegate_.lock()) delegate->scrollViewDidScroll(*this);
}

void ScrollView::setContentOffset(Point offset, bool animated) {
  // An unchanged offset returns before any delegate call, so an animated call to the current
  // offset posts no end-of-animation callback either.
  if (offset == contentOffset_) return;
  contentOffset_ = offset;
  notifyScrolled();
  if (!animated) return;
  std::weak_ptr<View> weak = weak_from_this();
  // The offset is already final; only the end callback is deferred, and the weak reference skips
  // it if the view is gone by then.
  DispatchQueue::main().async([weak] {
    auto self = std::static_pointer_cast<ScrollView>(weak.lock());
    if (!self) return;
    if (auto delegate = self->delegate_.lock()) delegate->scrollViewDidEndScrollingAnimation(*self);
  });
}

void ScrollView::scrollRectToVisible(Rect rect, bool animated) {
  Point offset = contentOffset_;
  const Size size = frame().size;
  // Each axis: move the least that brings the rectangle in; a rectangle
  // larger than the view shows its start.
  auto axis = [](double current, double start, double length, double room) {
    // Example: room 500 at offset 0. A rect at 600 of length 100 takes the second branch and gives
    // 200, which shows it at the far edge. A rect at -50, or one of length 700, gives its start.
    if (start < current || length > room) return start;
    if (start + length > current + room) return start + length - room;
    return current;
  };
  offset.x = axis(offset.x, rect.origin.x, rect.width(), size.width);
  offset.y = axis(offset.y, rect.origin.y, rect.height(), size.height);
  setContentOffset(clampedOffset(offset), animated);
}

bool ScrollView::pinch() {
  if (auto delegate = delegate_.lock()) delegate->scrollViewWillBeginZooming(*this);
  // The delegate hears will-begin-zooming even when the recognizer is disabled and this returns
  // false.
  return pinch_.isEnabled();
}

void ScrollView::scroll(Point to) {
  if (scrollEnabled_) setContentOffset(to, false);
}

void ScrollView::drag(Point to) {
  if (!scrollEnabled_) return;
  // Any mode but none, interactive included, resigns the window's first responder as the drag
  // starts.
  if (dismissMode_ != ScrollViewKeyboardDismissMode::none)
    if (Window* w = window(); w != nullptr && w->firstResponder() != nullptr) w->firstResponder()->resignFirstResponder();
  if (auto delegate = delegate_.lock()) delegate->scrollViewWillBeginDragging(*this);
  Point offset = clampedOffset(to);
  if (paging_) {
    // Pages are the view's size; a zero size has no pages.
    const Size page = frame().size;
    // Example: page width 500 and offset 730 round to 1 page, giving 500; 760 rounds to 2, giving
    // 1000. The clamp after this keeps a short last page within range.
    if (page.width > 0) offset.x = std::round(offset.x / page.width) * page.width;
    if (page.height > 0) offset.y = std::round(offset.y / page.height) * page.height;
    offset = clampedOffset(offset);
  }
  if (offset != contentOffset_) {
    contentOffset_ = offset;
    notifyScrolled();
  }
  // Sent on every drag while scrolling is enabled, even one that left the offset unchanged.
  if (auto delegate = delegate_.lock()) delegate->scrollViewDidEndDecelerating(*this);
}

}  // namespace platform
