// Constraints, the responder chain and gesture recognizers.

#include "platform/testing/ScreenFixture.h"
#include "platform/ui/Control.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextField.h"
#include "platform/ui/ViewController.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

// One row of the table below: the parent's width and the frame the bar must take there.
struct CapCase {
  double width;
  Rect expected;
};

// A bar pinned 15 points from both edges with a lower priority than its
// centring and its 400-point cap, 25 points above the bottom.
TEST(Constraints, ACappedBarKeepsItsMarginsOnNarrowScreensAndCentresOnWideOnes) {
  // At 375 points the priority-950 margins fit under the cap: 375 - 2 × 15 = 345 wide at x 15. At
  // 768 they would make 738, so the required 400 cap wins and centring places it at (768 - 400) /
  // 2 = 184. In both, y = 812 - 25 - 50 = 737.
  for (const CapCase& c : {CapCase{375, Rect(15, 737, 345, 50)}, CapCase{768, Rect(184, 737, 400, 50)}}) {
    auto parent = std::make_shared<View>(Rect(0, 0, c.width, 812));
    auto bar = std::make_shared<View>();
    bar->setTranslatesAutoresizingMaskIntoConstraints(false);
    parent->addSubview(bar);
    auto leading = bar->leadingAnchor().constraintEqualTo(parent->leadingAnchor(), 15);
    auto trailing = bar->trailingAnchor().constraintEqualTo(parent->trailingAnchor(), -15);
    // Lower than required, so these two give way when the width cap and the centring cannot all
    // hold with them.
    leading->setPriority(950);
    trailing->setPriority(950);
    // The safe-area bottom is the first item, so a positive constant lifts the bar above the edge
    // and a negative one pushes it below.
    auto bottom = parent->safeAreaLayoutGuide().bottomAnchor().constraintEqualTo(bar->bottomAnchor(), 25);
    LayoutConstraint::activate({leading, trailing, bottom, bar->centerXAnchor().constraintEqualTo(parent->centerXAnchor()),
                                bar->widthAnchor().constraintLessThanOrEqualToConstant(400),
                                bar->heightAnchor().constraintGreaterThanOrEqualToConstant(50)});
    parent->layoutIfNeeded();
    EXPECT_EQ(bar->frame(), c.expected) << "width " << c.width;

    // Now the bar's bottom sits at 812 + 150 = 962, and its top at 962 - 50 = 912, past the
    // parent's bounds.
    bottom->setConstant(-150);  // moved out of sight
    parent->layoutIfNeeded();
    EXPECT_EQ(bar->frame().origin.y, 812 + 150 - 50);

    // Leaving the parent takes the constraints to it along, not its own.
    bar->removeFromSuperview();
    // The bar still holds two constraints: the width cap and the height minimum, which involve
    // only its own anchors.
    EXPECT_FALSE(leading->isActive());
    EXPECT_EQ(bar->constraints().size(), 2u);
  }
}

TEST(Constraints, TheSafeAreaOfTheWindowAndWrappedLabels) {
  test::ScreenFixture fixture;
  auto screen = std::make_shared<ViewController>();
  fixture.show(screen);
  auto view = screen->view();
  auto label = std::make_shared<Label>();
  label->setNumberOfLines(0);
  label->setFont(Font::systemFont(10));
  // Each character is 5 points wide at this font size.
  label->setText(std::string(100, 'x'));  // 500 points of text
  label->setTranslatesAutoresizingMaskIntoConstraints(false);
  view->addSubview(label);
  LayoutConstraint::activate({label->topAnchor().constraintEqualTo(view->safeAreaLayoutGuide().topAnchor(), 8),
                              label->leadingAnchor().constraintEqualTo(view->leadingAnchor(), 20),
                              label->trailingAnchor().constraintEqualTo(view->trailingAnchor(), -20)});
  // The window is laid out, not the view, so the fixture window's safe-area insets reach the view
  // first.
  fixture.window()->layoutIfNeeded();
  // The label's top is 44 + 8 = 52, and its width is the screen's 375 minus 2 × 20 = 335.
  EXPECT_EQ(view->safeAreaInsets(), (EdgeInsets{44, 0, 34, 0}));
  // 335 points hold 67 characters a line: two lines of 12 points.
  EXPECT_EQ(label->frame(), Rect(20, 52, 335, 24));
}

TEST(Gestures, TapsCountOnlyWithinTheirInterval) {
  test::ScreenFixture fixture;
  int fired = 0;
  TapGestureRecognizer doubleTap([&](GestureRecognizer&) { ++fired; }, 2);
  doubleTap.tap();
  // A 400 ms gap breaks the pair, so this next tap starts a new sequence. The tap 350 ms after it
  // completes that sequence and fires once.
  fixture.clock().advance(std::chrono::milliseconds(400));
  doubleTap.tap();
  EXPECT_EQ(fired, 0);
  fixture.clock().advance(std::chrono::milliseconds(350));
  doubleTap.tap();
  EXPECT_EQ(fired, 1);

  LongPressGestureRecognizer press([&](GestureRecognizer&) { fired += 10; });
  // 499 ms is too short to fire and 500 ms is enough; the one firing adds 10, so the count goes
  // from 1 to 11.
  press.press(std::chrono::milliseconds(499));
  press.press(std::chrono::milliseconds(500));
  EXPECT_EQ(fired, 11);
}

// Counts the touches that reach the controller through the responder chain.
class TouchedScreen : public ViewController {
 public:
  void touchesBegan(const std::vector<Touch>&) override { ++touches; }
  int touches = 0;
};

TEST(Responders, TouchesClimbToTheScreenAndOneFieldIsFirstResponder) {
  test::ScreenFixture fixture;
  auto screen = std::make_shared<TouchedScreen>();
  fixture.show(screen);
  auto inner = std::make_shared<View>();
  auto first = std::make_shared<TextField>();
  auto second = std::make_shared<TextField>();
  screen->view()->addSubview(inner);
  inner->addSubview(first);
  inner->addSubview(second);
  // The inner view does not handle the touch, so it climbs through the root view to the screen's
  // controller.
  inner->touchesBegan({Touch{}});
  EXPECT_EQ(screen->touches, 1);
  EXPECT_TRUE(first->becomeFirstResponder());
  // The window keeps one first responder, so the second field takes it from the first.
  EXPECT_TRUE(second->becomeFirstResponder());
  EXPECT_FALSE(first->isFirstResponder());
  EXPECT_EQ(fixture.window()->firstResponder(), second.get());
  // A plain view refuses first-responder status, and so does a field outside any window.
  EXPECT_FALSE(inner->becomeFirstResponder());
  auto outside = std::make_shared<TextField>();
  EXPECT_FALSE(outside->becomeFirstResponder());
}

}  // namespace
}  // namespace platform
