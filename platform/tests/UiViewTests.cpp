/*
 * Checks the view layer in four separate tests. One lays out a subview tree with layoutIfNeeded,
 * which applies each subview's layout rule. Another measures label text by character count. A
 * third shows that animation changes apply at once, while the completion fires through the main
 * run loop only once a manual clock has advanced the full duration. The last shows that display
 * skips hidden views.
 */
#include "platform/dispatch/Clock.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/ui/Label.h"
#include "platform/ui/View.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

TEST(UiView, LayoutRulesAndTheSubviewTree) {
  auto root = std::make_shared<View>(Rect{0, 0, 300, 200});
  auto fill = std::make_shared<View>();
  auto label = std::make_shared<Label>();
  auto top = std::make_shared<View>(Rect{1, 2, 3, 4});
  fill->setLayoutRule(LayoutRule::fillSuperview);
  // The label's size comes from its text: 10 characters at font 10 measure 50 by 12, so centring
  // in 300 by 200 puts it at ((300-50)/2, (200-12)/2) = (125, 94).
  label->setLayoutRule(LayoutRule::centreInSuperview, 20);
  label->setFont(Font::systemFont(10));
  label->setText("0123456789");
  root->addSubview(fill);
  root->addSubview(top);
  // This places the label just above fill, so the order becomes fill, label, top.
  root->insertSubview(label, fill.get());
  ASSERT_EQ(root->subviews().size(), 3u);
  EXPECT_EQ(root->subviews()[1], label);
  EXPECT_EQ(label->superview(), root.get());

  root->layoutIfNeeded();
  EXPECT_EQ(fill->frame(), (Rect{0, 0, 300, 200}));
  EXPECT_EQ(label->frame(), (Rect{125, 94, 50, 12}));
  EXPECT_EQ(top->frame(), (Rect{1, 2, 3, 4})) << "no rule, no change";

  // Too long for the room between the margins: the label wraps.
  label->setNumberOfLines(0);
  label->setText(std::string(100, 'x'));
  root->layoutIfNeeded();
  // At 5 per character, 100 characters need 500, more than 300 less two margins of 20, so the
  // width is capped at 260.
  EXPECT_EQ(label->frame().width(), 260);
  // 260 wide holds 52 characters a line, so the text takes two lines of 12.
  EXPECT_EQ(label->frame().height(), 24);

  top->removeFromSuperview();
  EXPECT_EQ(top->superview(), nullptr);
  EXPECT_EQ(root->subviews().size(), 2u);
}

TEST(UiLabel, NaturalSizeBySimpleMeasure) {
  Label label;
  EXPECT_EQ(label.intrinsicContentSize(), (Size{0, 0}));
  label.setFont(Font::systemFont(20));
  label.setText("héllo\nworld!");  // characters, not bytes
  // The longer line, "world!", has 6 characters at 10 each, giving a width of 60 and one line of
  // 24.
  EXPECT_EQ(label.intrinsicContentSize(), (Size{60, 24})) << "one line by default";
  label.setNumberOfLines(0);
  EXPECT_EQ(label.intrinsicContentSize(), (Size{60, 48}));
  // At width 30 only 3 characters fit a line, so "héllo" and "world!" take two lines each: four
  // lines of 24 is 96. A limit of 3 lines cuts that to 72.
  EXPECT_EQ(label.sizeThatFits({30, 100}), (Size{30, 96}));
  label.setNumberOfLines(3);
  EXPECT_EQ(label.sizeThatFits({30, 100}), (Size{30, 72}));
}

TEST(UiView, AnimationsEndAtOnceAndCompleteAfterTheirDuration) {
  auto clock = std::make_shared<ManualClock>();
  Clock::setCurrent(clock);
  View view;
  view.setAlpha(0);
  bool finished = false;
  // The change block runs at once, but the completion waits for 200 ms of the manual clock.
  View::animate(std::chrono::milliseconds(200), [&] { view.setAlpha(1); }, [&](bool done) { finished = done; });
  EXPECT_EQ(view.alpha(), 1);
  RunLoop::main().runUntilIdle();
  EXPECT_FALSE(finished);
  clock->advance(std::chrono::milliseconds(199));
  RunLoop::main().runUntilIdle();
  EXPECT_FALSE(finished);
  clock->advance(std::chrono::milliseconds(1));
  RunLoop::main().runUntilIdle();
  EXPECT_TRUE(finished);
  // This clears the manual clock set above.
  Clock::setCurrent(nullptr);
}

TEST(UiView, HiddenViewsAreNotDrawn) {
  auto root = std::make_shared<View>(Rect{0, 0, 100, 50});
  auto shown = std::make_shared<Label>(Rect{0, 0, 10, 10});
  auto hidden = std::make_shared<Label>(Rect{0, 0, 10, 10});
  hidden->setHidden(true);
  root->addSubview(shown);
  root->addSubview(hidden);
  root->display();
  EXPECT_EQ(shown->lastTextRect(), (Rect{0, 0, 10, 10}));
  // The hidden label was never drawn, so it holds no last text rect.
  EXPECT_FALSE(hidden->lastTextRect());
}

}  // namespace
}  // namespace platform
