#pragma once
// A view whose content is larger than itself: the content has a size, the
// visible part starts at the content offset, and insets add room around the
// content. Drags move the offset within the content (paged to the view's
// size when paging is on) and tell the delegate as a finger would.

#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/View.h"

#include <memory>

namespace platform {

class ScrollView;

// Every call has an empty default; a delegate overrides what it needs.
class ScrollViewDelegate {
 public:
  virtual ~ScrollViewDelegate() = default;
  virtual void scrollViewDidScroll(ScrollView&) {}
  virtual void scrollViewWillBeginDragging(ScrollView&) {}
  virtual void scrollViewDidEndDecelerating(ScrollView&) {}
  virtual void scrollViewDidEndScrollingAnimation(ScrollView&) {}
  virtual void scrollViewWillBeginZooming(ScrollView&) {}
};

enum class ScrollViewContentInsetAdjustmentBehavior { automatic, scrollableAxes, never, always };
enum class ScrollViewKeyboardDismissMode { none, onDrag, interactive };

class ScrollView : public View {
 public:
  using View::View;

  bool isScrollEnabled() const { return scrollEnabled_; }
  void setScrollEnabled(bool enabled) { scrollEnabled_ = enabled; }
  Size contentSize() const { return contentSize_; }
  void setContentSize(Size size);
  Point contentOffset() const { return contentOffset_; }
  // Tells the delegate it scrolled when the offset changes (and, animated,
  // that the scrolling animation ended, on the next main-queue turn).
  void setContentOffset(Point offset, bool animated = false);
  EdgeInsets contentInset() const { return contentInset_; }
  void setContentInset(EdgeInsets insets);
  EdgeInsets scrollIndicatorInsets() const { return indicatorInsets_; }
  void setScrollIndicatorInsets(EdgeInsets insets) { indicatorInsets_ = insets; }
  bool isPagingEnabled() const { return paging_; }
  void setPagingEnabled(bool paging) { paging_ = paging; }
  bool bounces() const { return bounces_; }
  void setBounces(bool bounces) { bounces_ = bounces; }
  bool alwaysBounceVertical() const { return alwaysBounceVertical_; }
  void setAlwaysBounceVertical(bool bounce) { alwaysBounceVertical_ = bounce; }
  ScrollViewKeyboardDismissMode keyboardDismissMode() const { return dismissMode_; }
  void setKeyboardDismissMode(ScrollViewKeyboardDismissMode mode) { dismissMode_ = mode; }
  ScrollViewContentInsetAdjustmentBehavior contentInsetAdjustmentBehavior() const { return insetBehavior_; }
  void setContentInsetAdjustmentBehavior(ScrollViewContentInsetAdjustmentBehavior b) { insetBehavior_ = b; }
  std::weak_ptr<ScrollViewDelegate> delegate() const { return delegate_; }
  void setDelegate(std::weak_ptr<ScrollViewDelegate> delegate) { delegate_ = std::move(delegate); }
  GestureRecognizer& pinchGestureRecognizer() { return pinch_; }

  // The least and greatest offsets that keep the content (with its insets)
  // covering the view; the least when the content is smaller.
  Point minimumContentOffset() const;
  Point maximumContentOffset() const;
  // The part of the content the view shows: the offset and the view's size.
  Rect visibleRect() const { return Rect(contentOffset_, frame().size); }
  // Moves the offset the least so that `rect` (content coordinates) is
  // shown, within the offset range.
  void scrollRectToVisible(Rect rect, bool animated);

  // A pinch begins: the delegate is asked first; the page zooms only while
  // the pinch recognizer stays enabled. Gives whether it zoomed.
  bool pinch();
  // The content moves to `to` while scrolling is enabled, unbounded (a web
  // page has no content size here).
  void scroll(Point to);
  // A finger drags the content towards `to` and lets go: will-begin-dragging
  // (dismissing the keyboard first when the mode says so), the offset taken
  // into range and onto a page boundary when paging, did-scroll, then
  // did-end-decelerating. Nothing while scrolling is disabled.
  void drag(Point to);
  // Scrolls to the greatest offset by a drag.
  void dragToEnd() { drag(maximumContentOffset()); }

 protected:
  // Subclasses place their content for the new offset or size.
  virtual void contentDidMove() {}
  Point clampedOffset(Point offset) const;

 private:
  void notifyScrolled();

  bool scrollEnabled_ = true;
  Size contentSize_;
  Point contentOffset_;
  EdgeInsets contentInset_;
  EdgeInsets indicatorInsets_;
  bool paging_ = false;
  bool bounces_ = true;
  bool alwaysBounceVertical_ = false;
  ScrollViewKeyboardDismissMode dismissMode_ = ScrollViewKeyboardDismissMode::none;
  ScrollViewContentInsetAdjustmentBehavior insetBehavior_ = ScrollViewContentInsetAdjustmentBehavior::automatic;
  std::weak_ptr<ScrollViewDelegate> delegate_;
  GestureRecognizer pinch_;
};

}  // namespace platform
