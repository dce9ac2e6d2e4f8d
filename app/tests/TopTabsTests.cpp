/*
 * Tests the top tab bar screen against a storyboard registered in SetUp. Its initial scene carries
 * two custom tab segues to "Page", which must become two side-by-side pages in a scroll view. The
 * titles become buttons in a stack view, and an active indicator's constraints follow the scroll
 * offset. Log lines go to a sink that stores them, so a tab segue fired from a plain screen can be
 * checked by its message. The pure helpers in toptabs are checked on their own with worked
 * numbers.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "modules/common/controller/tabs/TopTabBarViewController.h"
#include "platform/testing/ScreenFixture.h"
#include "platform/ui/Control.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/StackView.h"
#include "services/common/Log.h"

namespace halvane {
namespace {

// The titles are mutable so a test can change them after the screen is loaded. selectTab reads
// tabTitles when it is called.
class TitledTabs final : public TopTabBarViewController {
 public:
  std::vector<std::string> titles{"ONE", "TWO"};
  std::vector<std::string> tabTitles() const override { return titles; }
};

class TopTabsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Log writing is switched on for each test and restored in TearDown, and the sink keeps every
    // line in `lines`.
    plexa::LogConfig::default_()->setWriteToFile(true);
    plexa::setSystemLogSink([this](plexa::LogLevel, std::string_view line) { lines.emplace_back(line); });
    platform::StoryboardDefinition definition;
    definition.initialScene = "Tabs";
    // Both segues point at the same "Page" scene. Each one uses the tab segue, which puts the page
    // inside the tab screen instead of pushing it.
    definition.scenes["Tabs"] = {[](platform::Storyboard&) { return std::make_shared<TitledTabs>(); },
                                 {{.identifier = "First", .kind = platform::SegueKind::custom, .destination = "Page",
                                   .customClass = TabSegue::factory()},
                                  {.identifier = "Second", .kind = platform::SegueKind::custom, .destination = "Page",
                                   .customClass = TabSegue::factory()}}};
    definition.scenes["Page"] = {[](platform::Storyboard&) { return std::make_shared<platform::ViewController>(); }, {}};
    // A plain screen whose segue is a tab segue.
    definition.scenes["Other"] = {[](platform::Storyboard&) { return std::make_shared<platform::ViewController>(); },
                                  {{.identifier = "Stray", .kind = platform::SegueKind::custom, .destination = "Page",
                                    .customClass = TabSegue::factory()}}};
    platform::Storyboard::registerStoryboard("TopTabsTest", std::move(definition));
  }
  void TearDown() override {
    // Clearing the window and settling lets the screens go away before their storyboard and the
    // log sink are removed.
    screens.show(nullptr);
    screens.settle();
    platform::Storyboard::unregisterStoryboard("TopTabsTest");
    plexa::setSystemLogSink(nullptr);
    plexa::LogConfig::default_()->setWriteToFile(false);
  }
  // The tabs are wrapped in a navigation controller and settled, so the segues have run and the
  // layout is done before checks read frames.
  std::shared_ptr<TitledTabs> showTabs() {
    auto tabs = std::dynamic_pointer_cast<TitledTabs>(screens.storyboard("TopTabsTest")->instantiateInitialViewController());
    screens.show(std::make_shared<platform::NavigationController>(tabs));
    screens.settle();
    return tabs;
  }
  platform::Button& button(TitledTabs& tabs, std::size_t index) {
    // This takes every arranged subview to be a Button.
    return static_cast<platform::Button&>(*tabs.stackView->arrangedSubviews().at(index));
  }

  platform::test::ScreenFixture screens;
  std::vector<std::string> lines;
};

// For a view width w, each button and the indicator are w/2 wide, the bar is 45 high, and the
// second page starts at x = w.
TEST_F(TopTabsTest, TwoSeguesGiveTwoPagesAndHalfWidthButtons) {
  auto tabs = showTabs();
  ASSERT_TRUE(tabs);
  ASSERT_EQ(tabs->tabs.size(), 2u);
  EXPECT_EQ(tabs->children().size(), 2u);
  EXPECT_TRUE(tabs->hasOpaqueNavigationBar());
  const double width = tabs->view()->frame().width();
  ASSERT_EQ(tabs->stackView->arrangedSubviews().size(), 2u);
  EXPECT_EQ(button(*tabs, 0).title(platform::ControlState::normal), "ONE");
  EXPECT_EQ(button(*tabs, 1).title(platform::ControlState::normal), "TWO");
  EXPECT_DOUBLE_EQ(button(*tabs, 0).frame().width(), width / 2);
  EXPECT_DOUBLE_EQ(tabs->activeIndicatorWidthConstraint->constant(), width / 2);
  EXPECT_DOUBLE_EQ(tabs->stackView->frame().height(), 45);
  EXPECT_DOUBLE_EQ(tabs->tabs[1]->view()->frame().origin.x, width);

  // Half a page moves the bar a quarter of the width.
  tabs->scrollView->setContentOffset({width / 2, 0});
  // The leading edge is the offset divided by the page count: (w/2)/2 = w/4. Half a page still
  // counts as page 0.
  EXPECT_DOUBLE_EQ(tabs->activeIndicatorLeadingConstraint->constant(), width / 4);
  EXPECT_EQ(tabs->activeIndex, 0);
  tabs->scrollView->setContentOffset({width, 0});
  EXPECT_EQ(tabs->activeIndex, 1);

  // The second button scrolls to the second page.
  tabs->scrollView->setContentOffset({0, 0});
  // tap reports whether a control was hit. The settle lets the scroll to the second page finish
  // before the offset is read.
  ASSERT_TRUE(button(*tabs, 1).tap());
  screens.settle();
  EXPECT_DOUBLE_EQ(tabs->scrollView->contentOffset().x, width);
}

// Titles are matched when a tab is selected, so the changed titles count. The first "SAME" wins,
// scrolling back to offset 0. A button with no title matches nothing, and the offset stays at w.
TEST_F(TopTabsTest, ADuplicateTitleSelectsTheFirstPageAndAMissingOneNothing) {
  auto tabs = showTabs();
  ASSERT_TRUE(tabs);
  const double width = tabs->view()->frame().width();
  tabs->titles = {"SAME", "SAME"};
  tabs->scrollView->setContentOffset({width, 0});
  platform::Button same;
  same.setTitle("SAME", platform::ControlState::normal);
  tabs->selectTab(same);
  screens.settle();
  EXPECT_DOUBLE_EQ(tabs->scrollView->contentOffset().x, 0);

  tabs->scrollView->setContentOffset({width, 0});
  platform::Button untitled;
  tabs->selectTab(untitled);
  screens.settle();
  EXPECT_DOUBLE_EQ(tabs->scrollView->contentOffset().x, width);
}

TEST_F(TopTabsTest, ATabSegueFromAnotherScreenLogsAndAddsNothing) {
  auto other = screens.storyboard("TopTabsTest")->instantiateViewController("Other");
  screens.show(other);
  other->performSegue("Stray", other);
  screens.settle();
  // The plain screen gets neither a child nor a presented screen.
  EXPECT_TRUE(other->children().empty());
  EXPECT_EQ(other->presentedViewController(), nullptr);
  EXPECT_TRUE(std::ranges::any_of(lines, [](const std::string& line) {
    return line.find("Failed perform segue Stray because source view controller must be an instance of "
                     "TopTabBarViewController.") != std::string::npos;
  }));
}

// leading = offset / pages, e.g. 599 / 2 = 299.5 and 300 / 3 = 100. The indicator width is width /
// pages, e.g. 300 / 3 = 100. The index is offset / width truncated: 599 / 400 gives 1 and 200 /
// 400 gives 0. Zero pages or zero width gives 0, not a division by zero.
TEST(TopTabsRules, IndicatorAndIndexMaths) {
  struct Case {
    double offset, width;
    std::size_t pages;
    double leading, indicatorWidth;
    int index;
  };
  for (const auto& c : std::vector<Case>{{0, 400, 2, 0, 200, 0},
                                         {200, 400, 2, 100, 200, 0},
                                         {400, 400, 2, 200, 200, 1},
                                         {599, 400, 2, 299.5, 200, 1},
                                         {300, 300, 3, 100, 100, 1},
                                         // No page, no width: nothing to share, page 0.
                                         {100, 400, 0, 0, 0, 0},
                                         {100, 0, 2, 50, 0, 0}}) {
    SCOPED_TRACE(std::to_string(c.offset) + " over " + std::to_string(c.pages));
    EXPECT_DOUBLE_EQ(toptabs::indicatorLeading(c.offset, c.pages), c.leading);
    EXPECT_DOUBLE_EQ(toptabs::indicatorWidth(c.width, c.pages), c.indicatorWidth);
    EXPECT_EQ(toptabs::activeIndex(c.offset, c.width), c.index);
  }
  const std::vector<std::string> titles{"A", "B", "A"};
  // tabIndex returns the first matching position. A title that is not found, or no title at all,
  // gives nullopt.
  EXPECT_EQ(toptabs::tabIndex(titles, "A"), 0u);
  EXPECT_EQ(toptabs::tabIndex(titles, "B"), 1u);
  EXPECT_EQ(toptabs::tabIndex(titles, "C"), std::nullopt);
  EXPECT_EQ(toptabs::tabIndex(titles, std::nullopt), std::nullopt);
}

}  // namespace
}  // namespace halvane
