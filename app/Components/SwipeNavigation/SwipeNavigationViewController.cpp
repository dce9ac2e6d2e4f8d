/*
 * Builds a horizontal pager from a paging scroll view and a page indicator, then lets the scene's
 * swipe segues fill the left, main and right slots while the view loads. Each segue also hands the
 * pager to a destination that is a SwipableViewController, or to the first child of a destination
 * navigation stack. viewDidLoad then places the pages, and every layout or orientation change
 * places them again and re-shows the current position. Scroll callbacks drive the indicator's
 * progress and tell the delegate which page settled.
 */
#include "Components/SwipeNavigation/SwipeNavigationViewController.h"

#include "modules/common/ScreenLayoutView.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Controls.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "services/common/Log.h"

#include <cassert>
#include <string>
#include <vector>

namespace halvane {

using platform::Rect;
using platform::ViewController;

SwipeNavigationViewController::SwipeNavigationViewController() = default;

SwipeNavigationViewController::~SwipeNavigationViewController() {
  // An id of 0 means no observer was ever added, for example when the view never loaded.
  if (orientationObserver_ != 0) platform::NotificationCenter::defaultCenter().removeObserver(orientationObserver_);
}

void SwipeNavigationViewController::loadView() {
  auto root = std::make_shared<ScreenLayoutView>(platform::Screen::main().bounds());
  // The hook captures the pager weakly because the view it is set on is owned by the pager; a
  // strong capture would keep the pager alive through its own view.
  root->didLayoutSubviews = [weakSelf = std::weak_ptr<ViewController>(weak_from_this())] {
    if (auto self = weakSelf.lock()) static_cast<SwipeNavigationViewController&>(*self).viewDidLayoutSubviews();
  };
  auto scroll = std::make_shared<platform::ScrollView>(root->bounds());
  scroll->setPagingEnabled(true);
  scroll->setLayoutRule(platform::LayoutRule::fillSuperview);
  root->addSubview(scroll);
  // The indicator is 20 tall, 60 above the bottom, and always shows three dots whatever pageCount
  // is.
  auto dots = std::make_shared<platform::PageControl>(Rect(0, root->bounds().height() - 60, root->bounds().width(), 20));
  dots->setNumberOfPages(3);
  root->addSubview(dots);
  scrollView = scroll;
  pagesControl = dots;
  setView(root);
}

std::shared_ptr<ViewController> SwipeNavigationViewController::page(SwipeViewPosition position) const {
  switch (position) {
    case SwipeViewPosition::left: return leftViewController;
    case SwipeViewPosition::main: return mainViewController;
    case SwipeViewPosition::right: return rightViewController;
  }
  // Reached only for a value outside the three enumerators.
  return nullptr;
}

int SwipeNavigationViewController::pageCount() const {
  // The main page is always counted: a left page with no right gives 2.
  return 1 + (leftViewController ? 1 : 0) + (rightViewController ? 1 : 0);
}

void SwipeNavigationViewController::installPage(const std::shared_ptr<ViewController>& page, Rect frame) {
  // The calls follow container order: addChild, then the view is framed and added, then didMove
  // finishes the handover.
  addChild(page);
  page->view()->setFrame(frame);
  scrollView.lock()->addSubview(page->view());
  page->didMove(this);
}

void SwipeNavigationViewController::viewDidLoad() {
  ViewController::viewDidLoad();
  auto scroll = scrollView.lock();
  assert(scroll && pagesControl.lock() && "SwipeNavigationViewController: its scene provides no scroll view or page control");
  if (!scroll) return;
  // The aliasing constructor shares the pager's ownership while pointing at its ScrollViewDelegate
  // base, so the delegate lives exactly as long as the pager.
  scroll->setDelegate(std::shared_ptr<platform::ScrollViewDelegate>(shared_from_this(), this));

  // The scene's segues install the pages.
  for (const auto& segue : segueTemplates())
    if (!segue.identifier.empty()) performSegue(segue.identifier, shared_from_this());

  assert(mainViewController && "SwipeNavigationViewController: its scene connects no middle page");
  if (!mainViewController) return;
  const Rect frame = view()->frame();
  const double width = frame.width(), height = frame.height();
  scroll->setContentSize({width * pageCount(), mainViewController->view()->frame().height()});
  // The main page sits at x = W whether or not a left page exists. With W = 320: left at 0, main
  // at 320, right at 640.
  installPage(mainViewController, Rect(width, frame.origin.y, width, height));
  if (rightViewController) installPage(rightViewController, Rect(2 * mainViewController->view()->frame().width(), 0, width, height));
  if (leftViewController) installPage(leftViewController, Rect(0, 0, width, height));

  orientationObserver_ = platform::NotificationCenter::defaultCenter().addObserver(
      platform::Device::orientationDidChangeNotification,
      [weakSelf = std::weak_ptr<ViewController>(weak_from_this())](const platform::Notification&) {
        if (auto self = weakSelf.lock()) static_cast<SwipeNavigationViewController&>(*self).adjustLayoutOnOrientation();
      });
}

void SwipeNavigationViewController::viewWillAppear(bool animated) {
  ViewController::viewWillAppear(animated);
  if (auto listener = delegate.lock()) listener->swipeNavigation(*this, animated);
}

void SwipeNavigationViewController::viewDidLayoutSubviews() {
  layoutPages();
  // show also tells the delegate, so the delegate hears the current position again after every
  // layout.
  if (currentPosition) show(*currentPosition, false);
}

void SwipeNavigationViewController::layoutPages() {
  auto scroll = scrollView.lock();
  // Returns before the view loads, since view() would otherwise load it.
  if (!scroll || !isViewLoaded()) return;
  const Rect frame = view()->frame();
  const double y = frame.origin.y, width = frame.width(), height = frame.height();
  if (mainViewController) mainViewController->view()->setFrame(Rect(width, y, width, height));
  if (rightViewController) rightViewController->view()->setFrame(Rect(2 * width, y, width, height));
  if (leftViewController) leftViewController->view()->setFrame(Rect(0, y, width, height));
  // Unlike viewDidLoad, every page here uses the frame's origin.y, and the content height is the
  // pager's height rather than the main page's.
  scroll->setContentSize({width * pageCount(), height});
  for (const auto& shown : {leftViewController, mainViewController, rightViewController})
    if (shown) shown->view()->layoutIfNeeded();
}

void SwipeNavigationViewController::show(SwipeViewPosition position, bool animated) {
  if (auto scroll = scrollView.lock(); scroll && isViewLoaded()) {
    const Rect frame = view()->frame();
    // The enumerator's index times the width picks the page: right (2) with W = 320 scrolls to x =
    // 640.
    scroll->scrollRectToVisible(Rect(static_cast<int>(position) * frame.width(), 0, frame.width(), frame.height()), animated);
  }
  // The delegate is told, and currentPosition updated, even when the view is not loaded yet and
  // nothing scrolled.
  if (auto listener = delegate.lock()) listener->swipeNavigation(*this, position);
  currentPosition = position;
}

void SwipeNavigationViewController::setPageControlVisible(bool visible) {
  // Only the alpha changes, so the indicator keeps its place in the layout.
  if (auto dots = pagesControl.lock()) dots->setAlpha(visible ? 1 : 0);
}

void SwipeNavigationViewController::scrollViewDidScroll(platform::ScrollView& scrolled) {
  // A single page cannot scroll: no progress rather than a division by zero.
  const double range = scrolled.contentSize().width - scrolled.bounds().width();
  // With three pages of W = 320 the range is 640. An offset of 320 gives progress 1 and an offset
  // of 640 gives 2, so progress runs from 0 to 2.
  const double progress = range > 0 ? scrolled.contentOffset().x / range * 2 : 0;
  if (auto dots = pagesControl.lock()) dots->setProgress(progress);
}

void SwipeNavigationViewController::scrollViewDidEndDecelerating(platform::ScrollView& scrolled) {
  const double offset = scrolled.contentOffset().x, width = scrolled.bounds().width();
  std::optional<SwipeViewPosition> position;
  // Offsets are compared exactly against 0, W and 2W; an offset that settles between them returns
  // without notifying anyone.
  if (offset == 0) position = SwipeViewPosition::left;
  else if (offset == width) position = SwipeViewPosition::main;
  else if (offset == 2 * width) position = SwipeViewPosition::right;
  if (!position) return;
  if (auto listener = delegate.lock()) listener->swipeNavigation(*this, *position);
  currentPosition = position;
  if (auto shown = page(*position)) {
    // The settled page gets the appearance calls by hand, since scrolling alone does not send
    // them.
    shown->viewWillAppear(true);
    shown->viewDidAppear(true);
    shown->view()->layoutIfNeeded();
  }
}

namespace {

// The common part of the three segues: installs the destination in the
// pager's slot `slot`.
void performSwipeSegue(platform::StoryboardSegue& segue, std::shared_ptr<ViewController> SwipeNavigationViewController::*slot) {
  // The source must be the pager itself; anything else is logged at debug level and leaves every
  // slot unchanged.
  auto pager = std::dynamic_pointer_cast<SwipeNavigationViewController>(segue.source());
  if (!pager) {
    plexa::Log("Failed perform segue " + segue.identifier() +
                   " because source view controller must be an instance of SwipeNavigationViewController.",
               plexa::LogLevel::debug);
    return;
  }
  const auto& destination = segue.destination();
  // A Swipable destination gets the pager directly. For a navigation stack only its first child is
  // checked, and a first child that is not Swipable gets nothing.
  if (auto* swipable = dynamic_cast<SwipableViewController*>(destination.get())) {
    swipable->setSwipeNavigationController(pager);
  } else if (auto* navigation = dynamic_cast<platform::NavigationController*>(destination.get());
             navigation && !navigation->viewControllers().empty()) {
    if (auto* first = dynamic_cast<SwipableViewController*>(navigation->viewControllers().front().get()))
      first->setSwipeNavigationController(pager);
  }
  (*pager).*slot = destination;
}

// Returns a factory that builds a Segue from the identifier, source and destination it is given,
// so the storyboard can create each swipe segue by type.
template <class Segue>
platform::SegueTemplate::Factory swipeSegueFactory() {
  return [](std::string identifier, std::shared_ptr<ViewController> source, std::shared_ptr<ViewController> destination) {
    return std::make_shared<Segue>(std::move(identifier), std::move(source), std::move(destination));
  };
}

}  // namespace

// Each segue differs only in the pager slot, passed as a pointer to member, that receives its
// destination.
void SwipeLeftSegue::perform() { performSwipeSegue(*this, &SwipeNavigationViewController::leftViewController); }
void SwipeMainSegue::perform() { performSwipeSegue(*this, &SwipeNavigationViewController::mainViewController); }
void SwipeRightSegue::perform() { performSwipeSegue(*this, &SwipeNavigationViewController::rightViewController); }

// Each factory creates the matching segue class, whose perform() then fills that segue's slot.
platform::SegueTemplate::Factory SwipeLeftSegue::factory() { return swipeSegueFactory<SwipeLeftSegue>(); }
platform::SegueTemplate::Factory SwipeMainSegue::factory() { return swipeSegueFactory<SwipeMainSegue>(); }
platform::SegueTemplate::Factory SwipeRightSegue::factory() { return swipeSegueFactory<SwipeRightSegue>(); }

}  // namespace halvane
