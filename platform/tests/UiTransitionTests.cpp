// Appearance calls of every screen transition, animated or not, refusals,
// alerts and custom animators.

#include "platform/testing/ScreenFixture.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Control.h"
#include "platform/ui/Journal.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TextField.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <map>

namespace platform {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using Log = std::vector<std::string>;

// Logs each appearance call as "<name>.<call>" into a shared log, and counts viewDidLoad so tests
// can check that a view loads at most once; the title is the name, which the bar and journal lines
// show.
class Recorder : public ViewController {
 public:
  Recorder(std::string name, Log& log) : name_(std::move(name)), log_(log) { setTitle(name_); }
  void viewDidLoad() override { ++loads; }
  void viewWillAppear(bool) override { log_.push_back(name_ + ".willAppear"); }
  void viewDidAppear(bool) override { log_.push_back(name_ + ".didAppear"); }
  void viewWillDisappear(bool) override { log_.push_back(name_ + ".willDisappear"); }
  void viewDidDisappear(bool) override { log_.push_back(name_ + ".didDisappear"); }
  int loads = 0;

 private:
  std::string name_;
  // A reference: the Log must outlive the Recorder, which is why Screens declares log before the
  // screens that point at it.
  Log& log_;
};

struct Screens {
  Log log;
  std::shared_ptr<Recorder> a = std::make_shared<Recorder>("A", log);
  std::shared_ptr<Recorder> b = std::make_shared<Recorder>("B", log);
  std::shared_ptr<Recorder> c = std::make_shared<Recorder>("C", log);
  std::shared_ptr<NavigationController> nav;
};

// One transition: setup builds the starting screens, act starts the transition; willCalls are
// expected as soon as act returns, didCalls only once the transition ends.
struct TransitionCase {
  const char* name;
  std::function<void(test::ScreenFixture&, Screens&)> setup;
  std::function<void(Screens&, bool animated)> act;
  Log willCalls;  // at once
  Log didCalls;   // at the end
};

// Built once as a function-local static; its eleven entries must match the Range(0, 11) in the
// suite instantiation below.
const std::vector<TransitionCase>& transitionCases() {
  static const std::vector<TransitionCase> cases = {
      {"push",
       [](auto& f, Screens& s) { s.nav = std::make_shared<NavigationController>(s.a); f.show(s.nav); },
       [](Screens& s, bool animated) { s.nav->pushViewController(s.b, animated); },
       {"A.willDisappear", "B.willAppear"}, {"A.didDisappear", "B.didAppear"}},
      {"pop",
       [](auto& f, Screens& s) { s.nav = std::make_shared<NavigationController>(s.a); s.nav->pushViewController(s.b, false); f.show(s.nav); },
       [](Screens& s, bool animated) { s.nav->popViewController(animated); },
       {"B.willDisappear", "A.willAppear"}, {"B.didDisappear", "A.didAppear"}},
      {"pop to root",
       [](auto& f, Screens& s) {
         s.nav = std::make_shared<NavigationController>(s.a);
         // The stack becomes A, B, C without animation; only the top, C, appears, so B gets no
         // calls before the pop to root.
         s.nav->setViewControllers({s.a, s.b, s.c}, false);
         f.show(s.nav);
       },
       [](Screens& s, bool animated) { s.nav->popToRootViewController(animated); },
       {"C.willDisappear", "A.willAppear"}, {"C.didDisappear", "A.didAppear"}},
      {"set stack",
       [](auto& f, Screens& s) { s.nav = std::make_shared<NavigationController>(s.a); f.show(s.nav); },
       [](Screens& s, bool animated) { s.nav->setViewControllers({s.b, s.c}, animated); },
       {"A.willDisappear", "C.willAppear"}, {"A.didDisappear", "C.didAppear"}},
      {"present full screen",
       [](auto& f, Screens& s) { f.show(s.a); },
       [](Screens& s, bool animated) { s.a->present(s.b, animated); },
       {"A.willDisappear", "B.willAppear"}, {"A.didDisappear", "B.didAppear"}},
      {"present over full screen",
       [](auto& f, Screens& s) { f.show(s.a); s.b->setModalPresentationStyle(ModalPresentationStyle::overFullScreen); },
       [](Screens& s, bool animated) { s.a->present(s.b, animated); },
       {"B.willAppear"}, {"B.didAppear"}},
      {"present from a pushed child goes through its stack",
       [](auto& f, Screens& s) { s.nav = std::make_shared<NavigationController>(s.a); s.nav->pushViewController(s.b, false); f.show(s.nav); },
       [](Screens& s, bool animated) { s.b->present(s.c, animated); },
       {"B.willDisappear", "C.willAppear"}, {"B.didDisappear", "C.didAppear"}},
      {"dismiss from the presented screen",
       [](auto& f, Screens& s) { f.show(s.a); s.a->present(s.b, false); },
       [](Screens& s, bool animated) { s.b->dismiss(animated); },
       {"B.willDisappear", "A.willAppear"}, {"B.didDisappear", "A.didAppear"}},
      {"dismiss from the presenter",
       [](auto& f, Screens& s) { f.show(s.a); s.a->present(s.b, false); },
       [](Screens& s, bool animated) { s.a->dismiss(animated); },
       {"B.willDisappear", "A.willAppear"}, {"B.didDisappear", "A.didAppear"}},
      {"dismiss a chain closes every screen above",
       [](auto& f, Screens& s) { f.show(s.a); s.a->present(s.b, false); s.b->present(s.c, false); },
       [](Screens& s, bool animated) { s.a->dismiss(animated); },
       {"C.willDisappear", "A.willAppear"}, {"C.didDisappear", "A.didAppear"}},
      {"dismiss from a pushed child of a presented stack",
       [](auto& f, Screens& s) {
         // C is pushed inside a navigation stack that A presented; dismissing from C closes that
         // whole stack and returns to A.
         f.show(s.a);
         s.nav = std::make_shared<NavigationController>(s.b);
         s.a->present(s.nav, false);
         s.nav->pushViewController(s.c, false);
       },
       [](Screens& s, bool animated) { s.c->dismiss(animated); },
       {"C.willDisappear", "A.willAppear"}, {"C.didDisappear", "A.didAppear"}},
  };
  return cases;
}

// Parameters are a case index into transitionCases() and whether to animate.
class TransitionOrder : public ::testing::TestWithParam<std::tuple<std::size_t, bool>> {};

TEST_P(TransitionOrder, WillCallsFirstDidCallsAtTheEnd) {
  const auto& [index, animated] = GetParam();
  const TransitionCase& c = transitionCases()[index];
  SCOPED_TRACE(c.name);
  Screens screens;  // outlives the window that shows its screens
  test::ScreenFixture fixture;
  c.setup(fixture, screens);
  // Setup transitions are settled and the log cleared, so only the calls caused by act are
  // compared.
  fixture.settle();
  screens.log.clear();

  c.act(screens, animated);
  Log expected = c.willCalls;
  // Without animation the did calls have already arrived when act returns; with animation only the
  // will calls have.
  if (!animated) expected.insert(expected.end(), c.didCalls.begin(), c.didCalls.end());
  EXPECT_EQ(screens.log, expected);

  fixture.settle();
  expected = c.willCalls;
  expected.insert(expected.end(), c.didCalls.begin(), c.didCalls.end());
  EXPECT_EQ(screens.log, expected);
  // No transition may load a screen's view twice.
  for (const auto& screen : {screens.a, screens.b, screens.c}) EXPECT_LE(screen->loads, 1);
}

INSTANTIATE_TEST_SUITE_P(Screens, TransitionOrder,
                         ::testing::Combine(::testing::Range<std::size_t>(0, 11), ::testing::Bool()));

TEST(ScreenTransitions, RootChangeAndChildScreensGetTheCalls) {
  Screens s;  // outlives the window that shows its screens
  test::ScreenFixture fixture;
  s.a->addChild(s.c);
  fixture.show(s.a);
  // The child C follows its parent A in each phase, and every will call comes before any did call.
  EXPECT_THAT(s.log, ElementsAre("A.willAppear", "C.willAppear", "A.didAppear", "C.didAppear"));
  s.log.clear();
  // A root change delivers every call at once: old root and child disappear, new root appears,
  // wills before dids.
  fixture.window()->setRootViewController(s.b);
  EXPECT_THAT(s.log, ElementsAre("A.willDisappear", "C.willDisappear", "B.willAppear", "A.didDisappear", "C.didDisappear",
                                 "B.didAppear"));
  EXPECT_EQ(s.a->loads, 1);
}

TEST(ScreenTransitions, RootChangeClosesWhatTheOldRootPresented) {
  Screens s;  // outlives the window that shows its screens
  test::ScreenFixture fixture;
  fixture.show(s.a);
  s.a->present(s.b, false);
  s.log.clear();
  // A was covered by B, so only B disappears; both presentation links are cleared and C becomes
  // the topmost screen.
  fixture.window()->setRootViewController(s.c);
  EXPECT_THAT(s.log, ElementsAre("B.willDisappear", "C.willAppear", "B.didDisappear", "C.didAppear"));
  EXPECT_EQ(s.a->presentedViewController(), nullptr);
  EXPECT_EQ(s.b->presentingViewController(), nullptr);
  EXPECT_EQ(fixture.window()->topPresentedViewController(), s.c.get());
}

TEST(ScreenTransitions, CompletionRunsAfterTheDidCalls) {
  Screens s;  // outlives the window that shows its screens
  test::ScreenFixture fixture;
  fixture.show(s.a);
  s.log.clear();
  s.a->present(s.b, true, [&] { s.log.push_back("presented"); });
  fixture.settle();
  s.a->dismiss(true, [&] { s.log.push_back("dismissed"); });
  fixture.settle();
  // Each completion runs after its transition's did calls and before the next transition begins.
  EXPECT_THAT(s.log, ElementsAre("A.willDisappear", "B.willAppear", "A.didDisappear", "B.didAppear", "presented",
                                 "B.willDisappear", "A.willAppear", "B.didDisappear", "A.didAppear", "dismissed"));
}

TEST(ScreenTransitions, ANewTransitionEndsTheOneInFlightFirst) {
  Screens s;  // outlives the window that shows its screens
  test::ScreenFixture fixture;
  s.nav = std::make_shared<NavigationController>(s.a);
  fixture.show(s.nav);
  s.log.clear();
  s.nav->pushViewController(s.b, true);
  // The second push starts while the first is animating; the log shows the first push's did calls
  // before the second's will calls.
  s.nav->pushViewController(s.c, true);
  fixture.settle();
  EXPECT_THAT(s.log, ElementsAre("A.willDisappear", "B.willAppear", "A.didDisappear", "B.didAppear", "B.willDisappear",
                                 "C.willAppear", "B.didDisappear", "C.didAppear"));
}

// Stores the transition context and never completes it itself, so the transition stays open until
// the test calls completeTransition.
class HeldAnimator : public ViewControllerAnimatedTransitioning, public ViewControllerTransitioningDelegate {
 public:
  double transitionDuration(const TransitionContext*) const override { return 0.3; }
  void animateTransition(TransitionContext& context) override { held = &context; }
  std::shared_ptr<ViewControllerAnimatedTransitioning> animationControllerForPresented(ViewController&, ViewController&,
                                                                                      ViewController&) override {
    // The aliasing constructor with an empty owner yields a pointer to this that owns nothing; the
    // test's own shared pointer keeps the animator alive.
    return std::shared_ptr<ViewControllerAnimatedTransitioning>(std::shared_ptr<void>(), this);
  }
  TransitionContext* held = nullptr;
};

TEST(ScreenTransitions, ACustomAnimatorEndsTheTransitionWhenItCompletes) {
  Screens s;  // outlives the window that shows its screens
  test::ScreenFixture fixture;
  fixture.show(s.a);
  auto animator = std::make_shared<HeldAnimator>();
  s.b->setTransitioningDelegate(animator);
  s.log.clear();
  bool completed = false;
  s.a->present(s.b, true, [&] { completed = true; });
  fixture.settle();
  // Five seconds is well past the reported 0.3 s, yet no did call arrives: a custom animator's
  // transition ends only on completeTransition.
  fixture.clock().advance(std::chrono::seconds(5));
  fixture.settle();
  EXPECT_THAT(s.log, ElementsAre("A.willDisappear", "B.willAppear"));
  ASSERT_NE(animator->held, nullptr);
  EXPECT_EQ(animator->held->viewController(TransitionContextKey::to), s.b.get());
  // Completing synchronously delivers both did calls and then the completion.
  animator->held->completeTransition(true);
  EXPECT_THAT(s.log, ElementsAre("A.willDisappear", "B.willAppear", "A.didDisappear", "B.didAppear"));
  EXPECT_TRUE(completed);
}

TEST(ScreenTransitions, RefusedPresentationsChangeNothing) {
  Screens s;  // outlives the window that shows its screens
  test::ScreenFixture fixture;
  bool completed = false;
  // Not in a window.
  s.a->present(s.b, false, [&] { completed = true; });
  EXPECT_EQ(s.a->presentedViewController(), nullptr);
  // Already presenting.
  fixture.show(s.a);
  s.a->present(s.b, false);
  s.log.clear();
  // A already presents B, so presenting C is refused with no appearance calls and no links on C.
  s.a->present(s.c, false, [&] { completed = true; });
  fixture.settle();
  EXPECT_FALSE(completed);
  EXPECT_TRUE(s.log.empty());
  EXPECT_EQ(s.a->presentedViewController(), s.b.get());
  EXPECT_EQ(s.c->presentingViewController(), nullptr);
  const auto lines = Journal::lines();
  ASSERT_FALSE(lines.empty());
  EXPECT_THAT(lines.back(), HasSubstr("refused present Recorder \"C\": Recorder \"A\" is already presenting Recorder \"B\""));
  // Exactly two journal lines start with "refused", one for each refused presentation.
  EXPECT_EQ(std::ranges::count_if(Journal::lines(), [](const auto& l) { return l.starts_with("refused"); }), 2);
}

TEST(ScreenTransitions, RefusedPushesChangeNothing) {
  Screens s;  // outlives the window that shows its screens
  test::ScreenFixture fixture;
  s.nav = std::make_shared<NavigationController>(s.a);
  fixture.show(s.nav);
  s.nav->pushViewController(s.b, false);
  s.log.clear();
  // Pushing B, already on the stack, and pushing a navigation controller are both refused, leaving
  // two screens and no calls.
  s.nav->pushViewController(s.b, false);
  s.nav->pushViewController(std::make_shared<NavigationController>(), false);
  EXPECT_EQ(s.nav->viewControllers().size(), 2u);
  EXPECT_TRUE(s.log.empty());
  EXPECT_EQ(s.nav->popViewController(false), s.b);
  // Popping the root is refused and returns null; A stays on top.
  EXPECT_EQ(s.nav->popViewController(false), nullptr);
  EXPECT_EQ(s.nav->topViewController(), s.a.get());
}

TEST(ScreenAlerts, AnAlertLeavesItsPresenterOnDisplayAndItsHandlerMayPresentAgain) {
  Screens s;  // outlives the window that shows its screens
  test::ScreenFixture fixture;
  fixture.show(s.a);
  s.log.clear();
  auto second = std::make_shared<AlertController>("Second", std::nullopt, AlertControllerStyle::alert);
  second->addAction(std::make_shared<AlertAction>("OK", AlertActionStyle::default_));
  auto first = std::make_shared<AlertController>("First", "Pick one", AlertControllerStyle::actionSheet);
  first->addAction(std::make_shared<AlertAction>("Cancel", AlertActionStyle::cancel));
  // The handler presents again from A; the check after the tap shows the first sheet is already
  // gone by the time it runs.
  first->addAction(std::make_shared<AlertAction>("Again", AlertActionStyle::default_, [&](AlertAction&) {
    s.log.push_back("handler");
    s.a->present(second, true);
  }));
  s.a->present(first, true);
  fixture.settle();
  // The sheet lists the cancel action last although it was added first.
  EXPECT_THAT(fixture.describe(), HasSubstr("sheet \"First\"\n  Pick one\n  1. Again\n  2. Cancel (cancel)\n"));
  ASSERT_TRUE(fixture.driver().tap("Again"));
  EXPECT_THAT(s.log, ElementsAre("handler"));
  EXPECT_EQ(s.a->presentedViewController(), second.get());
  EXPECT_THAT(fixture.describe(), HasSubstr("alert \"Second\"\n  1. OK\n"));
  // A tap by number picks the action listed at that position.
  ASSERT_TRUE(fixture.driver().tap("1"));
  EXPECT_EQ(s.a->presentedViewController(), nullptr);
}

TEST(ScreenAlerts, DisabledActionsAndSecureFieldsAreShownSafely) {
  Screens s;  // outlives the window that shows its screens
  test::ScreenFixture fixture;
  fixture.show(s.a);
  auto alert = std::make_shared<AlertController>("Sign in", std::nullopt, AlertControllerStyle::alert);
  alert->addTextField([](TextField& field) {
    field.setPlaceholder("Password");
    field.setSecureTextEntry(true);
    field.setText("hunter2");
  });
  auto go = std::make_shared<AlertAction>("Go", AlertActionStyle::default_);
  go->setEnabled(false);
  alert->addAction(go);
  s.a->present(alert, false);
  const std::string text = fixture.describe();
  EXPECT_THAT(text, HasSubstr("\" (secure)"));
  EXPECT_THAT(text, ::testing::Not(HasSubstr("hunter2")));
  // Tapping a disabled action fails with an error and does not run it.
  auto tapped = fixture.driver().tap("Go");
  ASSERT_FALSE(tapped);
  EXPECT_THAT(tapped.error(), HasSubstr("is disabled"));
  // No journal line may contain the secure field's text.
  for (const auto& line : Journal::lines()) EXPECT_THAT(line, ::testing::Not(HasSubstr("hunter2")));
}

}  // namespace
}  // namespace platform

namespace platform {
namespace {

TEST(ScreenDriving, TapsNeedOneEnabledMatchAndWaitFollowsTheClock) {
  Screens s;  // outlives the window that shows its screens
  test::ScreenFixture fixture;
  s.nav = std::make_shared<NavigationController>(s.a);
  fixture.show(s.nav);
  auto view = s.a->view();
  int saved = 0;
  for (const char* title : {"Save", "Save"}) {
    auto button = std::make_shared<Button>(title, Rect(0, 0, 80, 44));
    button->addTarget(&saved, "save", ControlEvent::touchUpInside, [&](Control&) { ++saved; });
    view->addSubview(button);
  }
  auto hidden = std::make_shared<Button>("Hidden", Rect(0, 0, 80, 44));
  hidden->setHidden(true);
  view->addSubview(hidden);

  // Two enabled buttons share the title, so the tap is refused and names the candidates; the
  // hidden button counts as nothing to tap.
  auto several = fixture.driver().tap("Save");
  ASSERT_FALSE(several);
  EXPECT_EQ(several.error(), "several elements named \"Save\"; candidates: Save, Save");
  auto none = fixture.driver().tap("Hidden");
  ASSERT_FALSE(none);
  EXPECT_THAT(none.error(), HasSubstr("nothing to tap named \"Hidden\""));
  EXPECT_EQ(saved, 0);
  // back fails when the stack holds only its root.
  EXPECT_FALSE(fixture.driver().back());

  bool animated = false;
  View::animate(std::chrono::milliseconds(300), {}, [&](bool) { animated = true; });
  // The completion runs only once the clock has covered the full 300 ms: 299 ms is not enough, one
  // more is.
  fixture.driver().wait(std::chrono::milliseconds(299));
  EXPECT_FALSE(animated);
  fixture.driver().wait(std::chrono::milliseconds(1));
  EXPECT_TRUE(animated);

  s.nav->pushViewController(s.b, true);
  fixture.settle();
  // The bar shows the back button "< A" for the previous screen and B's title; tapping "A" presses
  // that back button and pops.
  EXPECT_THAT(fixture.describe(), HasSubstr("screen Recorder \"B\"\nbar < A | B |\n"));
  ASSERT_TRUE(fixture.driver().tap("A"));  // the back button
  EXPECT_EQ(s.nav->topViewController(), s.a.get());
}

}  // namespace
}  // namespace platform
