// The home pager: pages installed by its segues, their slots, the indicator,
// swipes that end on a page or between pages, relayout after rotation.

#include "Components/SwipeNavigation/SwipeNavigationViewController.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/NotificationCenter.h"
#include "platform/testing/ScreenFixture.h"
#include "platform/ui/Controls.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "services/common/Log.h"

namespace {

using halvane::SwipeNavigationViewController;
using halvane::SwipeViewPosition;
using platform::Rect;

// A page that reaches the pager, hears it as its delegate and counts its
// appearance calls.
class SwipePage : public platform::ViewController,
                  public halvane::SwipableViewController,
                  public halvane::SwipeNavigationViewControllerDelegate {
 public:
  // The pager is held weakly so a page never owns it; the no-cycle test depends on this.
  std::shared_ptr<SwipeNavigationViewController> swipeNavigationController() const override { return pager_.lock(); }
  void setSwipeNavigationController(const std::shared_ptr<SwipeNavigationViewController>& controller) override {
    pager_ = controller;
  }
  // The two delegate overloads differ only by their last parameter: a position records a page
  // shown, a bool counts a will-appear call.
  void swipeNavigation(SwipeNavigationViewController&, SwipeViewPosition didShow) override { shown.push_back(didShow); }
  void swipeNavigation(SwipeNavigationViewController&, bool) override { ++willAppear; }
  void viewDidAppear(bool) override { ++appeared; }

  std::vector<SwipeViewPosition> shown;
  int willAppear = 0;
  int appeared = 0;

 private:
  std::weak_ptr<SwipeNavigationViewController> pager_;
};

// Builds a custom segue whose class comes from the given factory, the kind the pager uses to
// install a page into one slot.
platform::SegueTemplate swipeTemplate(std::string identifier, std::string destination, platform::SegueTemplate::Factory factory) {
  platform::SegueTemplate segue;
  segue.identifier = std::move(identifier);
  segue.kind = platform::SegueKind::custom;
  segue.destination = std::move(destination);
  segue.customClass = std::move(factory);
  return segue;
}

class SwipeFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    // The pager scene fills three slots: left with a navigation screen around a page, main and
    // right with bare pages; onlyMain shares the builder but installs just the main slot.
    platform::StoryboardDefinition board;
    board.initialScene = "pager";
    board.scenes["pager"].build = [](platform::Storyboard&) { return std::make_shared<SwipeNavigationViewController>(); };
    board.scenes["pager"].segues = {swipeTemplate("left", "history", halvane::SwipeLeftSegue::factory()),
                                    swipeTemplate("main", "scan", halvane::SwipeMainSegue::factory()),
                                    swipeTemplate("right", "upgrade", halvane::SwipeRightSegue::factory())};
    board.scenes["onlyMain"].build = board.scenes["pager"].build;
    board.scenes["onlyMain"].segues = {swipeTemplate("main", "scan", halvane::SwipeMainSegue::factory())};
    auto page = [](platform::Storyboard&) { return std::make_shared<SwipePage>(); };
    board.scenes["scan"].build = page;
    board.scenes["upgrade"].build = page;
    board.scenes["history"].build = [](platform::Storyboard&) {
      return std::make_shared<platform::NavigationController>(std::make_shared<SwipePage>());
    };
    // Registered for each test and unregistered in TearDown, so a name never lingers between
    // tests.
    platform::Storyboard::registerStoryboard("SwipeTest", board);
  }
  void TearDown() override { platform::Storyboard::unregisterStoryboard("SwipeTest"); }

  std::shared_ptr<SwipeNavigationViewController> showPager(const char* scene = "pager") {
    auto pager = std::dynamic_pointer_cast<SwipeNavigationViewController>(
        fixture_.storyboard("SwipeTest")->instantiateViewController(scene));
    pager->loadViewIfNeeded();
    // The main page becomes the delegate; the cast gives null if main is not a SwipePage.
    pager->delegate = std::dynamic_pointer_cast<SwipePage>(pager->mainViewController);
    fixture_.show(pager);
    fixture_.settle();
    // Forcing layout makes the page frames and content size final before tests read them.
    pager->view()->layoutIfNeeded();
    return pager;
  }
  static SwipePage& mainPage(const SwipeNavigationViewController& pager) {
    return dynamic_cast<SwipePage&>(*pager.mainViewController);
  }

  platform::test::ScreenFixture fixture_;
};

TEST_F(SwipeFixture, PagesSitInTheirSlotsAndTheIndicatorFollows) {
  auto pager = showPager();
  auto& scan = mainPage(*pager);
  auto* history = dynamic_cast<platform::NavigationController*>(pager->leftViewController.get());
  ASSERT_NE(history, nullptr);
  // The navigation screen is the page; its first child reaches the pager.
  EXPECT_EQ(dynamic_cast<SwipePage&>(*history->viewControllers().front()).swipeNavigationController(), pager);
  EXPECT_EQ(scan.swipeNavigationController(), pager);
  // Showing the pager counts exactly one will-appear call.
  EXPECT_EQ(scan.willAppear, 1);

  const double width = pager->view()->frame().width(), height = pager->view()->frame().height();
  // Pages sit side by side one width apart: left at 0, main at width, right at 2 * width, so the
  // content is 3 widths and an offset of one width shows main with progress 1.
  EXPECT_EQ(pager->leftViewController->view()->frame(), Rect(0, 0, width, height));
  EXPECT_EQ(pager->mainViewController->view()->frame(), Rect(width, 0, width, height));
  EXPECT_EQ(pager->rightViewController->view()->frame(), Rect(2 * width, 0, width, height));
  auto scroll = pager->scrollView.lock();
  auto dots = pager->pagesControl.lock();
  EXPECT_EQ(scroll->contentSize(), (platform::Size{3 * width, height}));
  EXPECT_EQ(scroll->contentOffset().x, width);
  EXPECT_DOUBLE_EQ(dots->progress(), 1);

  // Swipes that end on a page: the delegate hears it, the page appears.
  auto& upgrade = dynamic_cast<SwipePage&>(*pager->rightViewController);
  const int appearances = upgrade.appeared;
  // Dragging to 2 * width ends on the right page: progress 2, position right, the delegate told,
  // the page's appearance counted.
  scroll->drag({2 * width, 0});
  EXPECT_DOUBLE_EQ(dots->progress(), 2);
  EXPECT_EQ(pager->currentPosition, SwipeViewPosition::right);
  EXPECT_EQ(scan.shown.back(), SwipeViewPosition::right);
  EXPECT_EQ(upgrade.appeared, appearances + 1);
  scroll->drag({0, 0});
  EXPECT_DOUBLE_EQ(dots->progress(), 0);
  EXPECT_EQ(pager->currentPosition, SwipeViewPosition::left);

  // A swipe coming to rest between pages changes nothing.
  const auto heard = scan.shown.size();
  // Half a width lies between left (0) and main (width), so ending the deceleration there keeps
  // the position and tells the delegate nothing.
  scroll->setContentOffset({width / 2, 0});
  pager->scrollViewDidEndDecelerating(*scroll);
  EXPECT_EQ(pager->currentPosition, SwipeViewPosition::left);
  EXPECT_EQ(scan.shown.size(), heard);

  // Showing the page already shown still tells the delegate.
  pager->show(SwipeViewPosition::main, false);
  pager->show(SwipeViewPosition::main, false);
  // Each of the two shows notifies the delegate, giving heard + 2.
  EXPECT_EQ(scan.shown.size(), heard + 2);
  EXPECT_EQ(scroll->contentOffset().x, width);

  // Hiding the page control sets its alpha to 0.
  pager->setPageControlVisible(false);
  EXPECT_EQ(dots->alpha(), 0);
}

TEST_F(SwipeFixture, RotationPutsPagesBackAndReplaysThePosition) {
  auto pager = showPager();
  pager->show(SwipeViewPosition::right, false);
  // After rotation to 812 x 375 the right page moves to 2 * 812 = 1624.
  pager->view()->setFrame(Rect(0, 0, 812, 375));
  platform::NotificationCenter::defaultCenter().post(platform::Device::orientationDidChangeNotification);
  EXPECT_EQ(pager->rightViewController->view()->frame(), Rect(1624, 0, 812, 375));
  EXPECT_EQ(pager->mainViewController->view()->frame(), Rect(812, 0, 812, 375));
  auto scroll = pager->scrollView.lock();
  EXPECT_EQ(scroll->contentSize(), (platform::Size{3 * 812, 375}));

  // A layout pass replays the current position, restoring the offset to 1624, the right slot.
  pager->view()->setNeedsLayout();
  pager->view()->layoutIfNeeded();
  EXPECT_EQ(scroll->contentOffset().x, 1624);
  EXPECT_EQ(pager->currentPosition, SwipeViewPosition::right);
}

TEST_F(SwipeFixture, SinglePageHasNoProgressAndPagerAndPagesMakeNoCycle) {
  std::weak_ptr<SwipeNavigationViewController> weakPager;
  std::weak_ptr<platform::ViewController> weakPage;
  {
    auto pager = showPager("onlyMain");
    auto scroll = pager->scrollView.lock();
    // With only the main slot, the content is one view width wide, and an offset of 10 still gives
    // progress 0.
    EXPECT_EQ(scroll->contentSize().width, pager->view()->frame().width());
    scroll->setContentOffset({10, 0});
    EXPECT_EQ(pager->pagesControl.lock()->progress(), 0);
    weakPager = pager;
    weakPage = pager->mainViewController;
  }
  // Showing nothing drops the window's reference; both pointers expiring means neither pager nor
  // page holds the other strongly.
  fixture_.show(nullptr);
  fixture_.settle();
  EXPECT_TRUE(weakPager.expired());
  EXPECT_TRUE(weakPage.expired());
}

TEST(SwipeSegue, AWrongSourceLogsAndChangesNothing) {
  platform::test::ScreenFixture fixture;
  std::vector<std::string> lines;
  // The sink collects log lines for the duration of the call; both settings are reset afterwards
  // so later tests are unaffected.
  plexa::LogConfig::default_()->setWriteToFile(true);
  plexa::setSystemLogSink([&lines](plexa::LogLevel, std::string_view line) { lines.emplace_back(line); });
  auto source = std::make_shared<platform::ViewController>();
  auto page = std::make_shared<SwipePage>();
  // A plain view controller as source must make the segue log one line and do nothing; the
  // expected text keeps two spaces after "segue", matching the empty identifier passed here.
  halvane::SwipeMainSegue("", source, page).perform();
  plexa::setSystemLogSink({});
  plexa::LogConfig::default_()->setWriteToFile(false);

  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("Failed perform segue  because source view controller must be an instance of "
                          "SwipeNavigationViewController."),
            std::string::npos);
  // The failed segue leaves the page unattached to any pager.
  EXPECT_EQ(page->swipeNavigationController(), nullptr);
}

}  // namespace
