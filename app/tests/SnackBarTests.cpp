// The snack bar: attached out of sight, springs in and out on the manual
// clock, hides itself after a delay, grows with its message, and keeps
// 15 points from narrow screens' edges or 400 points wide on wide ones.

#include "modules/common/SnackBarView.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

#include "platform/testing/ScreenFixture.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Control.h"
#include "platform/ui/Label.h"
#include "platform/ui/LayoutConstraint.h"

namespace {

using namespace std::chrono_literals;
using halvane::SnackBarView;
using platform::Rect;

class SnackBarFixture : public ::testing::Test {
 protected:
  // Clearing the journal after the screen settles means lastSpring only sees springs started by
  // the test body, not any from showing the screen.
  void SetUp() override {
    fixture_.show(screen_);
    fixture_.settle();
    platform::AnimationJournal::clear();
  }
  std::shared_ptr<platform::View> parent() { return screen_->view(); }
  // The guide's bottom: the window keeps 34 points at the bottom.
  double guideBottom() { return parent()->frame().height() - 34; }
  // The double-second duration is cast to nanoseconds for the manual clock, so 0.6s advances it by
  // 600,000,000 ns; settle then runs whatever came due in that span.
  void pass(std::chrono::duration<double> time) {
    fixture_.clock().advance(std::chrono::duration_cast<std::chrono::nanoseconds>(time));
    fixture_.settle();
  }
  // An empty journal yields a default-constructed record, so a missing spring makes the comparison
  // fail instead of reading past the end.
  platform::AnimationRecord lastSpring() const {
    const auto records = platform::AnimationJournal::records();
    return records.empty() ? platform::AnimationRecord{} : records.back();
  }

  platform::test::ScreenFixture fixture_;
  std::shared_ptr<platform::ViewController> screen_ = std::make_shared<platform::ViewController>();
};

TEST_F(SnackBarFixture, ShownForItsDelayThenSlidesOutAndLeaves) {
  std::weak_ptr<SnackBarView> weakBar;
  {
    // The bar is made inside a block so only the weak pointer outlives it; from then on the
    // parent's subview list is what keeps the bar alive.
    auto bar = SnackBarView::make(parent(), "Draft saved", SnackBarView::ActionTitle::action("open"));
    weakBar = bar;
    // Before show the bar's bottom sits 150 points below the guide's bottom, out of sight; the
    // action title "open" is shown as "OPEN".
    EXPECT_EQ(bar->frame().origin.y + bar->frame().height(), guideBottom() + 150);
    EXPECT_EQ(bar->actionButton().title(), "OPEN");
    bar->show(3s);
  }
  auto bar = weakBar.lock();
  // Right after show the frame already holds the shown position, 25 points above the guide's
  // bottom, and the spring record is compared field by field.
  EXPECT_EQ(bar->frame().origin.y + bar->frame().height(), guideBottom() - 25);
  EXPECT_EQ(lastSpring(), (platform::AnimationRecord{"spring", 0.6, 0, platform::AnimationOptions::none, 0.8, 0.2, ""}));
  bar.reset();

  // The 3s delay is counted from the end of the 0.6s entrance: after 0.6 + 2.9 = 3.5s the constant
  // is still 25, and the exit spring starts at 3.6s.
  pass(0.6s);
  pass(2.9s);
  EXPECT_EQ(weakBar.lock()->bottomLayoutConstraint()->constant(), 25);
  pass(0.1s);
  EXPECT_EQ(lastSpring(), (platform::AnimationRecord{"spring", 0.7, 0, platform::AnimationOptions::none, 0.9, 0.1, ""}));
  // The frame moves off screen as soon as the exit spring is recorded, but the bar stays attached
  // until its 0.7s run ends.
  EXPECT_EQ(weakBar.lock()->frame().origin.y + weakBar.lock()->frame().height(), guideBottom() + 150);
  EXPECT_NE(weakBar.lock()->superview(), nullptr);
  pass(0.7s);
  // Removed from the parent, which held the only reference.
  EXPECT_TRUE(weakBar.expired());
  EXPECT_TRUE(parent()->subviews().empty());
}

TEST_F(SnackBarFixture, WithoutDelayItStaysAndHidingTwiceIsHarmless) {
  auto bar = SnackBarView::make(parent(), "Pair this thing?", SnackBarView::ActionTitle::none());
  bar->show();
  // Without a delay nothing hides the bar, even after 60 seconds.
  pass(60s);
  EXPECT_EQ(bar->superview(), parent().get());
  bar->hide();
  pass(0.7s);
  EXPECT_EQ(bar->superview(), nullptr);
  // A hidden bar is not put back by showing it again, nor hurt by hiding it.
  bar->show(1s);
  // 1.6s covers a 0.6s entrance plus the 1s delay, and 0.7s covers any exit spring.
  pass(1.6s);
  pass(0.7s);
  EXPECT_EQ(bar->superview(), nullptr);
  EXPECT_TRUE(parent()->subviews().empty());
}

TEST_F(SnackBarFixture, ActionRunsTheCompletionAtOnceWhileTheBarSlidesOut) {
  int completions = 0;
  auto bar = SnackBarView::make(parent(), "Pair this thing?", SnackBarView::ActionTitle::action("Pair"),
                                [&completions](SnackBarView&) { ++completions; });
  bar->show();
  pass(0.6s);
  // The completion runs synchronously on the tap, before the 0.7s exit spring removes the bar.
  ASSERT_TRUE(bar->actionButton().tap());
  EXPECT_EQ(completions, 1);
  EXPECT_EQ(bar->superview(), parent().get());
  pass(0.7s);
  EXPECT_EQ(bar->superview(), nullptr);
}

TEST_F(SnackBarFixture, ALateDelayedHideOfARemovedBarChangesNothing) {
  std::weak_ptr<SnackBarView> weakBar;
  {
    // A percentage title starts with its label at "0 %".
    auto bar = SnackBarView::make(parent(), "Loading file...", SnackBarView::ActionTitle::percentage());
    EXPECT_EQ(bar->percentLabel().text(), "0 %");
    bar->show(3s);
    weakBar = bar;
  }
  pass(0.6s);
  weakBar.lock()->hide();
  pass(0.7s);
  EXPECT_TRUE(weakBar.expired());
  // After the hide at 0.6s and removal at 1.3s, waiting 3s more passes the 3.6s mark where the
  // delayed hide fires; it must add no spring record.
  const auto records = platform::AnimationJournal::records().size();
  pass(3s);
  EXPECT_EQ(platform::AnimationJournal::records().size(), records);
}

TEST_F(SnackBarFixture, ALongMessageGrowsTheBar) {
  auto shortBar = SnackBarView::make(parent(), "Saved", SnackBarView::ActionTitle::action("Undo"));
  // A one-line message gives the bar a height of 50 points.
  EXPECT_EQ(shortBar->frame().height(), 50);
  auto longBar = SnackBarView::make(parent(), std::string(200, 'm'), SnackBarView::ActionTitle::action("Undo"));
  const Rect bar = longBar->frame();
  const Rect message = longBar->titleLabel().frame();
  EXPECT_GT(bar.height(), 50);
  // The message keeps 15 points from the bar's top and bottom, so a longer text grows the bar by
  // the label's extra height.
  EXPECT_EQ(message.origin.y, 15);
  EXPECT_EQ(message.origin.y + message.height(), bar.height() - 15);
  // The message ends 15 points before the button, which ends 15 points before the bar's end.
  const Rect button = longBar->actionButton().frame();
  EXPECT_EQ(message.origin.x + message.width(), button.origin.x - 15);
  EXPECT_EQ(button.origin.x + button.width(), bar.width() - 15);
}

TEST(SnackBarWidth, NarrowKeepsMarginsWideStaysAt400Centred) {
  struct WidthCase {
    double parentWidth;
    Rect expected;
  };
  // At 375 points the 15-point margins hold: 375 - 2 * 15 = 345. At 768 the width caps at 400,
  // centred: (768 - 400) / 2 = 184.
  for (const WidthCase& item : {WidthCase{375, Rect(15, 0, 345, 0)}, WidthCase{768, Rect(184, 0, 400, 0)}}) {
    auto parent = std::make_shared<platform::View>(Rect(0, 0, item.parentWidth, 600));
    auto bar = SnackBarView::make(parent, "Saved", SnackBarView::ActionTitle::none());
    EXPECT_EQ(bar->frame().origin.x, item.expected.origin.x) << item.parentWidth;
    EXPECT_EQ(bar->frame().width(), item.expected.width()) << item.parentWidth;
    // The leading constraint at 950 ranks below the width constraint at 1000, which is how the
    // wide case keeps 400 centred rather than the margins.
    EXPECT_EQ(bar->leadingLayoutConstraint()->priority(), 950);
    EXPECT_EQ(bar->widthLayoutConstraint()->priority(), 1000);
  }
}

}  // namespace
