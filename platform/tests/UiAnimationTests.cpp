// Animations by the clock: delayed and spring animations, the property
// animator's states, layer animations by key, and shape layers' fill rules.

#include "platform/testing/ScreenFixture.h"
#include "platform/ui/Animation.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

using namespace std::chrono_literals;

// The spring animation takes 300 ms in all (0.2 s plus 0.1 s), so nothing is done at 250 ms and it
// completes at 300 ms. The zero-duration completion waits for the next settle and does not run
// inside animate.
TEST(UiAnimation, CompletionsComeAtDelayPlusDurationAndAreJournaled) {
  test::ScreenFixture fixture;
  AnimationJournal::clear();
  View view;
  std::vector<std::string> done;
  View::animate(0.2s, 0.1s, 0.6, 0.1, AnimationOptions::none, [&] { view.setAlpha(0); }, [&](bool) { done.push_back("spring"); });
  View::animate(0s, [&] {}, [&](bool) { done.push_back("zero"); });
  // The animations block runs at once, so the view holds its end state before any clock time
  // passes.
  EXPECT_EQ(view.alpha(), 0) << "end state at once";
  fixture.settle();
  EXPECT_EQ(done, (std::vector<std::string>{"zero"})) << "zero duration: next turn";
  fixture.clock().advance(250ms);
  fixture.settle();
  EXPECT_EQ(done.size(), 1u);
  fixture.clock().advance(50ms);
  fixture.settle();
  EXPECT_EQ(done.back(), "spring");
  // Both animate calls are journaled. The first record carries the spring's parameters and an
  // empty key path.
  const auto records = AnimationJournal::records();
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0], (AnimationRecord{"spring", 0.2, 0.1, AnimationOptions::none, 0.6, 0.1, {}}));

  Layer layer;
  // Adding a second animation under the same key replaces the first: one key is left, and its
  // toValue is the second animation's.
  layer.add({"fillColor", Color::clear(), Color{0, 0, 0, 0.3}, 0.1}, "fillColor");
  layer.add({"fillColor", Color{0, 0, 0, 0.3}, Color::clear(), 0.1}, "fillColor");
  EXPECT_EQ(layer.animationKeys(), (std::vector<std::string>{"fillColor"}));
  EXPECT_EQ(std::get<Color>(layer.animation("fillColor")->toValue), Color::clear());
  EXPECT_EQ(AnimationJournal::records().back().keyPath, "fillColor");
}

TEST(UiAnimation, PropertyAnimatorStatesFollowTheClock) {
  struct Case {
    const char* name;
    std::function<void(PropertyAnimator&, test::ScreenFixture&)> act;
    ViewAnimatingState state;
    std::vector<ViewAnimatingPosition> completions;
  };
  // Moves the fake clock and then runs the loop, so timers due by then fire.
  auto advance = [](test::ScreenFixture& f, std::chrono::milliseconds by) {
    f.clock().advance(by);
    f.settle();
  };
  const std::vector<Case> cases{
      {"runs to its end", [&](PropertyAnimator&, test::ScreenFixture& f) { advance(f, 1000ms); }, ViewAnimatingState::inactive,
       {ViewAnimatingPosition::end}},
      {"stopped mid-way without finishing: no completion",
       [&](PropertyAnimator& a, test::ScreenFixture& f) {
         advance(f, 400ms);
         // Stopping with true goes straight to inactive, and no completion fires even after the
         // clock passes the end.
         a.stopAnimation(true);
         advance(f, 1000ms);
       },
       ViewAnimatingState::inactive, {}},
      {"stopped, then finished at the current position",
       [&](PropertyAnimator& a, test::ScreenFixture& f) {
         advance(f, 400ms);
         // Stopping with false leaves the animator in the stopped state, whatever time passes,
         // until finishAnimation ends it at the position given.
         a.stopAnimation(false);
         advance(f, 1000ms);
         EXPECT_EQ(a.state(), ViewAnimatingState::stopped);
         a.finishAnimation(ViewAnimatingPosition::current);
       },
       ViewAnimatingState::inactive, {ViewAnimatingPosition::current}},
      {"paused mid-way, resumed: runs what is left",
       [&](PropertyAnimator& a, test::ScreenFixture& f) {
         advance(f, 400ms);
         // While paused, 2 s of clock leave the fraction at 0.4. After the restart the 600 ms left
         // still run: the animator is running at 500 ms and finished at 600 ms.
         a.pauseAnimation();
         advance(f, 2000ms);
         EXPECT_NEAR(a.fractionComplete(), 0.4, 1e-9);
         a.startAnimation();
         advance(f, 500ms);
         EXPECT_TRUE(a.isRunning());
         advance(f, 100ms);
       },
       ViewAnimatingState::inactive, {ViewAnimatingPosition::end}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::ScreenFixture fixture;
    View view;
    std::vector<ViewAnimatingPosition> completions;
    // Each case gets a fresh fixture, view and 1 s animator, so no timing leaks from one case to
    // the next.
    auto animator = std::make_shared<PropertyAnimator>(1s, MediaTimingFunction::easeInEaseOut, [&] { view.setAlpha(0.5); });
    animator->addCompletion([&](ViewAnimatingPosition at) { completions.push_back(at); });
    EXPECT_EQ(animator->state(), ViewAnimatingState::inactive);
    animator->startAnimation();
    // Starting applies the animations block at once, as View::animate does.
    EXPECT_EQ(view.alpha(), 0.5);
    EXPECT_TRUE(animator->isRunning());
    c.act(*animator, fixture);
    EXPECT_FALSE(animator->isRunning());
    EXPECT_EQ(animator->state(), c.state);
    EXPECT_EQ(completions, c.completions);
  }
}

// (30, 30) is filled under nonZero and not under even-odd, which holds only when the oval winds
// the same way as the square. (61, 61) lies in the rounded rectangle's box but in the corner that
// its radius of 10 cuts off, so only the square covers it.
TEST(UiShapeLayer, ContainsHonoursTheFillRule) {
  // A 100 x 100 square with an oval hole and a rounded-rectangle hole.
  BezierPath path = BezierPath::rect(Rect(0, 0, 100, 100));
  path.append(BezierPath::oval(Rect(10, 10, 40, 40)));
  path.append(BezierPath::roundedRect(Rect(60, 60, 30, 30), 10));
  ShapeLayer layer;
  layer.setPath(path);
  struct Case {
    Point point;
    bool evenOdd;
    bool nonZero;
  };
  const std::vector<Case> cases{
      {{5, 5}, true, true},       // square only
      {{30, 30}, false, true},    // inside the oval: a hole under even-odd
      {{12, 12}, true, true},     // inside the oval's box, outside the oval
      {{75, 75}, false, true},    // rounded hole
      {{61, 61}, true, true},     // the rounded corner is cut away
      {{150, 50}, false, false},  // outside
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.point.x) + "," + std::to_string(c.point.y));
    // The same layer is asked under both rules, so the rule alone decides the answer.
    layer.setFillRule(FillRule::evenOdd);
    EXPECT_EQ(layer.contains(c.point), c.evenOdd);
    layer.setFillRule(FillRule::nonZero);
    EXPECT_EQ(layer.contains(c.point), c.nonZero);
  }
  EXPECT_FALSE(ShapeLayer().contains({0, 0})) << "an empty path holds nothing";
  ShapeLayer flat;
  flat.setPath(BezierPath::oval(Rect(0, 0, 0, 10)));
  // An oval of zero width must give false for a point on its axis, not a result of dividing by its
  // width.
  EXPECT_FALSE(flat.contains({0, 5})) << "a zero-width oval divides by nothing";
}

}  // namespace
}  // namespace platform
