#pragma once
// The home pager: up to three full-screen pages side by side in a paging
// scroll view (left at 0, middle at W, right at 2W, W the pager's width),
// with a page indicator that follows the scroll position. The pages are
// installed from the pager's scene by the three swipe segues while its view
// loads; one page may be the delegate and hear which page became visible.

#include "platform/ui/ScrollView.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/ViewController.h"

#include <cstdint>
#include <memory>
#include <optional>

namespace platform {
class PageControl;
}

namespace halvane {

enum class SwipeViewPosition { left, main, right };

class SwipeNavigationViewController;

class SwipeNavigationViewControllerDelegate {
 public:
  virtual ~SwipeNavigationViewControllerDelegate() = default;
  // `didShow` became visible.
  virtual void swipeNavigation(SwipeNavigationViewController& controller, SwipeViewPosition didShow) = 0;
  // The pager is about to come on screen.
  virtual void swipeNavigation(SwipeNavigationViewController& controller, bool willAppear) = 0;
};

// Pages that reach the pager; they hold it weakly (it owns them).
class SwipableViewController {
 public:
  virtual ~SwipableViewController() = default;
  virtual std::shared_ptr<SwipeNavigationViewController> swipeNavigationController() const = 0;
  virtual void setSwipeNavigationController(const std::shared_ptr<SwipeNavigationViewController>& controller) = 0;
};

class SwipeNavigationViewController : public platform::ViewController, public platform::ScrollViewDelegate {
 public:
  SwipeNavigationViewController();
  ~SwipeNavigationViewController() override;

  std::shared_ptr<platform::ViewController> mainViewController;
  std::shared_ptr<platform::ViewController> leftViewController;
  std::shared_ptr<platform::ViewController> rightViewController;
  // Held weakly: the delegate is one of the pages.
  std::weak_ptr<SwipeNavigationViewControllerDelegate> delegate;
  // Outlets; the default view provides both.
  std::weak_ptr<platform::ScrollView> scrollView;
  std::weak_ptr<platform::PageControl> pagesControl;
  std::optional<SwipeViewPosition> currentPosition = SwipeViewPosition::main;
  // Switched by the pages; the pager does not read it.
  bool isSwipeEnabled = true;

  // A paging scroll view filling the view and a three-dot indicator.
  void loadView() override;
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  // Runs after each layout of the pager's view: the pages are placed again
  // and the current page shown without animation.
  virtual void viewDidLayoutSubviews();

  virtual void layoutPages();
  // Scrolls to the page and tells the delegate, even when already there.
  virtual void show(SwipeViewPosition position, bool animated);
  void setPageControlVisible(bool visible);
  void adjustLayoutOnOrientation() { layoutPages(); }

  void scrollViewDidScroll(platform::ScrollView& scrolled) override;
  void scrollViewDidEndDecelerating(platform::ScrollView& scrolled) override;

 private:
  std::shared_ptr<platform::ViewController> page(SwipeViewPosition position) const;
  void installPage(const std::shared_ptr<platform::ViewController>& page, platform::Rect frame);
  int pageCount() const;

  std::uint64_t orientationObserver_ = 0;
};

// The segues that install the pages; a source other than the pager logs
// why and changes nothing.
class SwipeLeftSegue : public platform::StoryboardSegue {
 public:
  using StoryboardSegue::StoryboardSegue;
  void perform() override;
  static platform::SegueTemplate::Factory factory();
};

class SwipeMainSegue : public platform::StoryboardSegue {
 public:
  using StoryboardSegue::StoryboardSegue;
  void perform() override;
  static platform::SegueTemplate::Factory factory();
};

class SwipeRightSegue : public platform::StoryboardSegue {
 public:
  using StoryboardSegue::StoryboardSegue;
  void perform() override;
  static platform::SegueTemplate::Factory factory();
};

}  // namespace halvane
