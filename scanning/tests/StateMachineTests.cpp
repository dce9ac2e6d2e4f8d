// The three state machines over scripted frame sequences on a manual clock:
// states, durations, cover calls, resolutions, vibration and notices.

#include "CoverFakes.h"
#include "ombrix/MonoTagStateMachine.h"
#include "ombrix/MultiTagStateMachine.h"
#include "ombrix/SplashStateMachine.h"
#include "platform/dispatch/Clock.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/media/SystemSound.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace ombrix {
namespace {

using test::FakeResolver;
using test::RecordingCoverView;
using Calls = std::vector<std::string>;
using Notices = std::vector<std::pair<State, State>>;

// One frame: when it comes (ms from the start), its tags ("-" is an element
// that is not a tag), the state it leads to and the cover calls it makes.
struct Step {
  // Milliseconds from the fixture's start time; play sets the manual clock to start plus this
  // value before the frame.
  std::int64_t at;
  std::vector<std::string> tags;
  State expected;
  Calls calls;
};

// Each code becomes a Quorb with id 0, an empty homography and a view homography of [0.5], which
// shows up in cover calls as "onQuorb [0.5]".
TagList tags(const std::vector<std::string>& codes) {
  TagList list;
  for (const auto& code : codes) {
    if (code == "-") list.push_back(std::make_shared<Tag>());
    else list.push_back(std::make_shared<Quorb>(0, code, std::vector<double>{}, std::vector<double>{0.5}));
  }
  return list;
}

class StateMachineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::Clock::setCurrent(clock);
    platform::clearPlayedAlertSounds();
  }
  void TearDown() override {
    platform::RunLoop::main().runUntilIdle();
    platform::Clock::setCurrent(nullptr);
  }

  template <class Machine>
  std::shared_ptr<Machine> make(FakeResolver::Answer answer = FakeResolver::Answer::cover) {
    resolver = std::make_shared<FakeResolver>(answer);
    // Each notice is recorded as a (current, next) pair when it is delivered.
    auto machine = Machine::create(resolver, [this](State current, State next) { notices.emplace_back(current, next); });
    machine->setCoverView(view);
    return machine;
  }

  // For each step: set the clock, process the frame, and compare the state and cover calls.
  // Clearing the recorded calls after each step keeps every step's calls its own.
  void play(StateMachine& machine, const std::vector<Step>& steps) {
    for (const auto& step : steps) {
      SCOPED_TRACE("frame at " + std::to_string(step.at) + " ms");
      clock->set(start + std::chrono::milliseconds(step.at));
      machine.process(tags(step.tags));
      EXPECT_EQ(machine.currentState(), step.expected);
      EXPECT_EQ(view->calls(), step.calls);
      view->clear();
    }
  }

  // Notices arrive through the main run loop, so it is drained before the collected notices are
  // handed over and emptied.
  Notices delivered() {
    platform::RunLoop::main().runUntilIdle();
    return std::exchange(notices, {});
  }

  const platform::Clock::TimePoint start = platform::Clock::TimePoint(std::chrono::seconds(1'800'000'000));
  std::shared_ptr<platform::ManualClock> clock = std::make_shared<platform::ManualClock>(start);
  std::shared_ptr<RecordingCoverView> view = std::make_shared<RecordingCoverView>();
  std::shared_ptr<FakeResolver> resolver;
  Notices notices;
};

TEST_F(StateMachineTest, DurationsHaveTheirDefaults) {
  // All durations are in milliseconds.
  EXPECT_EQ(defaultDuration(Duration::transit), 400);
  EXPECT_EQ(defaultDuration(Duration::stall), 400);
  EXPECT_EQ(defaultDuration(Duration::betweenTracking), 0);
  EXPECT_EQ(defaultDuration(Duration::toSplash), 250);
  EXPECT_EQ(defaultDuration(Duration::fromStallToTrack), 50);
  EXPECT_EQ(defaultDuration(Duration::fromTransitToTrack), 50);
}

TEST_F(StateMachineTest, MonoFollowsStallsAndParks) {
  // At 40 the first element is B, not A, so the machine stalls on A. At 440 A returns and moves
  // with the stall-to-track duration of 50. The stall begun at 450 lasts 400 ms, so at 850 it
  // becomes transit with the 250 ms splash move. Transit also lasts 400 ms, so at 1250 it ends in
  // splash, which ignores later frames.
  auto machine = make<MonoTagStateMachine>();
  play(*machine, {
      {0, {"A"}, State::nothing, {}},  // the first frame only leaves initial
      {10, {"-", "A"}, State::nothing, {}},  // only the first element counts
      {20, {"A", "B"}, State::tracking, {"init A onQuorb [0.5]", "content A page A"}},
      {30, {"B", "A"}, State::tracking, {"move A onQuorb [0.5] 0"}},
      {40, {"B"}, State::stall, {}},
      {439, {}, State::stall, {}},
      {440, {"A"}, State::tracking, {"move A onQuorb [0.5] 50"}},
      {450, {}, State::stall, {}},  // a new stall timer
      {849, {}, State::stall, {}},
      {850, {}, State::transit, {"move A inSplash 0.9 250"}},
      {1249, {}, State::transit, {}},
      {1250, {}, State::splash, {"move A inSplash 0.9 0"}},
      {1260, {"A"}, State::splash, {}},
  });
  EXPECT_EQ(resolver->requested, Calls{"A"});
  // One alert sound with ID 4095 is played over the whole run, with vibration left at its default.
  EXPECT_EQ(platform::playedAlertSounds(), std::vector<platform::SystemSoundID>{4095});
  // Every pair starts with splash because notices are delivered after all frames, when splash is
  // the current state.
  EXPECT_EQ(delivered(), (Notices{{State::splash, State::nothing}, {State::splash, State::tracking},
                                  {State::splash, State::stall}, {State::splash, State::tracking},
                                  {State::splash, State::stall}, {State::splash, State::transit},
                                  {State::splash, State::splash}}));
}

TEST_F(StateMachineTest, MonoReturnsFromTransitAndHonoursCustomDurations) {
  auto machine = make<MonoTagStateMachine>();
  // With a 100 ms stall, the stall begun at 20 becomes transit at 120. At 130 A comes back from
  // transit with the transit-to-track duration of 50.
  machine->setCustomDurations([](Duration d) { return d == Duration::stall ? std::int64_t{100} : defaultDuration(d); });
  machine->setVibrationEnabled(false);
  play(*machine, {
      {0, {}, State::nothing, {}},
      {10, {"A"}, State::tracking, {"init A onQuorb [0.5]", "content A page A"}},
      {20, {}, State::stall, {}},
      {120, {}, State::transit, {"move A inSplash 0.9 250"}},
      {130, {"A"}, State::tracking, {"move A onQuorb [0.5] 50"}},
  });
  // With vibration turned off, no alert sound is played.
  EXPECT_TRUE(platform::playedAlertSounds().empty());
}

TEST_F(StateMachineTest, MonoForcedSplash) {
  auto machine = make<MonoTagStateMachine>();
  // Without a code and nothing followed: nothing happens in any state.
  for (auto state : {State::initial, State::nothing, State::splash}) {
    machine->setCurrentState(state);
    machine->forceSplash(std::nullopt);
    EXPECT_EQ(machine->currentState(), state);
  }
  EXPECT_TRUE(view->calls().empty());
  machine->setCurrentState(State::initial);

  play(*machine, {{0, {}, State::nothing, {}}, {10, {"A"}, State::tracking, {"init A onQuorb [0.5]", "content A page A"}}});
  delivered();
  machine->forceSplash(std::nullopt);
  EXPECT_EQ(machine->currentState(), State::splash);
  // While following A, forcing a splash without a code moves A's cover into the splash with the
  // 250 ms duration.
  EXPECT_EQ(view->calls(), Calls{"move A inSplash 0.9 250"});
  view->clear();

  machine->forceSplash("B");
  EXPECT_EQ(machine->currentState(), State::splash);
  // With a code, every cover is closed and B opens directly in the splash. B's cover is requested
  // and a second alert sound plays.
  EXPECT_EQ(view->calls(), (Calls{"closeAll", "init B inSplash 0.9", "content B page B"}));
  EXPECT_EQ(resolver->requested, (Calls{"A", "B"}));
  EXPECT_EQ(platform::playedAlertSounds().size(), 2u);
  // The notices show the machine passing through initial between the two splashes when a code is
  // forced.
  EXPECT_EQ(delivered(), (Notices{{State::splash, State::splash}, {State::splash, State::initial},
                                  {State::splash, State::splash}}));
}

TEST_F(StateMachineTest, MultiGivesEachTagItsCover) {
  // In the frame at 20, only the two A elements get moves; B, after the non-tag element, moves
  // again only at 30. C, last seen at 10, starts its stall timer at 20 and is hidden at 420. B,
  // last seen at 30, starts its timer at 420 and is hidden at 820. A's timer starts at 819, so A
  // is hidden at 1219 and the machine reports nothing.
  auto machine = make<MultiTagStateMachine>();
  // Every entry seen by a frame starts its stall timer in the next one, so a
  // tag seen in every frame moves with the stall-to-track duration; a second
  // element with the same code moves with the between-tracking one.
  play(*machine, {
      {0, {"A"}, State::nothing, {}},
      {10, {"A", "B", "C"}, State::tracking,
       {"init A onQuorb [0.5]", "content A page A", "init B onQuorb [0.5]", "content B page B", "init C onQuorb [0.5]",
        "content C page C"}},
      {20, {"A", "A", "-", "B"}, State::tracking, {"move A onQuorb [0.5] 50", "move A onQuorb [0.5] 0"}},
      {30, {"A", "B"}, State::tracking, {"move A onQuorb [0.5] 50", "move B onQuorb [0.5] 50"}},
      {420, {"A"}, State::tracking, {"hide C", "move A onQuorb [0.5] 50"}},
      {819, {}, State::tracking, {}},
      {820, {}, State::tracking, {"hide B"}},
      {1218, {}, State::tracking, {}},
      {1219, {}, State::nothing, {"hide A"}},
      {1230, {"B"}, State::tracking, {"init B onQuorb [0.5]", "content B page B"}},  // new again
  });
  // B's cover is requested a second time because B was hidden at 820 and came back as a new tag.
  EXPECT_EQ(resolver->requested, (Calls{"A", "B", "C", "B"}));
  // The multi-tag machine plays no alert sound here.
  EXPECT_TRUE(platform::playedAlertSounds().empty());
}

TEST_F(StateMachineTest, SplashParksTheFirstTag) {
  auto machine = make<SplashStateMachine>();
  // Nothing is followed yet, so forcing a splash without a code has no effect.
  machine->forceSplash(std::nullopt);
  play(*machine, {
      {0, {"A"}, State::nothing, {}},
      {10, {"-", "A"}, State::nothing, {}},
      {20, {"A", "B"}, State::splash, {"init A inSplash 0.9", "content A page A"}},
      {30, {"B"}, State::splash, {}},
  });
  machine->forceSplash(std::nullopt);
  EXPECT_TRUE(view->calls().empty());
  // A forced code closes A, opens C in the splash and plays the second alert sound.
  machine->forceSplash("C");
  EXPECT_EQ(view->calls(), (Calls{"closeAll", "init C inSplash 0.9", "content C page C"}));
  EXPECT_EQ(platform::playedAlertSounds().size(), 2u);
  machine->reset();
  EXPECT_EQ(machine->currentState(), State::initial);
}

// A resolver that answers "no cover" at once, inside the frame handling:
// the machine must end reset, not following a tag without a cover.
TEST_F(StateMachineTest, ImmediateNoCoverResetsAfterTheFrame) {
  auto mono = make<MonoTagStateMachine>(FakeResolver::Answer::nothing);
  // The resolver answers "no cover" during processing, so the frame that starts tracking A ends in
  // initial with every cover closed.
  play(*mono, {{0, {}, State::nothing, {}}, {10, {"A"}, State::initial, {"init A onQuorb [0.5]", "closeAll"}}});
  // The notices go nothing, tracking, initial, showing that tracking was reached before the reset.
  EXPECT_EQ(delivered(), (Notices{{State::initial, State::nothing}, {State::initial, State::tracking},
                                  {State::initial, State::initial}}));
  mono->forceSplash("B");
  EXPECT_EQ(mono->currentState(), State::initial);
  // A forced code with no cover also closes everything again and leaves the machine in initial.
  EXPECT_EQ(view->calls(), (Calls{"closeAll", "init B inSplash 0.9", "closeAll"}));
  view->clear();

  auto multi = make<MultiTagStateMachine>(FakeResolver::Answer::nothing);
  play(*multi, {{0, {}, State::nothing, {}}, {10, {"A"}, State::initial, {"init A onQuorb [0.5]", "closeAll"}}});
}

TEST_F(StateMachineTest, LateNoCoverResetsWhateverTheMachineDoes) {
  auto machine = make<MonoTagStateMachine>(FakeResolver::Answer::later);
  machine->setInitState(State::nothing);
  play(*machine, {{0, {}, State::nothing, {}}, {10, {"A"}, State::tracking, {"init A onQuorb [0.5]"}}});
  machine->forceSplash("B");
  view->clear();
  // The answer for A comes while the machine shows B: still a reset.
  std::thread([&] { resolver->pending.front()(nullptr); }).join();
  EXPECT_EQ(machine->currentState(), State::nothing);  // initState: the initial step is skipped
  EXPECT_EQ(view->calls(), Calls{"closeAll"});
  view->clear();
  // A cover for a tag no longer shown still goes to the cover view.
  resolver->pending.back()(std::make_shared<const Cover>("late", "", "", ""));
  EXPECT_EQ(view->calls(), Calls{"content B late"});
}

TEST_F(StateMachineTest, NoticesCarryTheStateCurrentAtDelivery) {
  auto machine = make<MonoTagStateMachine>();
  machine->update(State::initial);  // unchanged: no notice
  // update changes the state at once, but each notice is delivered later and carries the state
  // current at delivery, so both pairs start with stall.
  machine->update(State::tracking);
  machine->update(State::stall);
  machine->update(State::stall);
  EXPECT_EQ(delivered(), (Notices{{State::stall, State::tracking}, {State::stall, State::stall}}));

  // No handler at delivery: nothing; machine gone: nothing.
  machine->update(State::nothing);
  // The handler is cleared before delivery, so the queued notice is dropped.
  machine->setOnStateChanged({});
  EXPECT_TRUE(delivered().empty());
  machine->setOnStateChanged([this](State c, State n) { notices.emplace_back(c, n); });
  machine->update(State::tracking);
  // Destroying the machine before delivery drops its queued notice.
  machine.reset();
  EXPECT_TRUE(delivered().empty());
}

TEST_F(StateMachineTest, ResetWithoutCoverViewOnlyChangesTheState) {
  auto machine = make<SplashStateMachine>();
  // Without a cover view, reset and the frame that reaches splash make no cover calls, but A's
  // cover is still requested.
  machine->setCoverView(nullptr);
  machine->setCurrentState(State::splash);
  machine->reset();
  EXPECT_EQ(machine->currentState(), State::initial);
  play(*machine, {{0, {}, State::nothing, {}}, {10, {"A"}, State::splash, {}}});
  EXPECT_EQ(resolver->requested, Calls{"A"});
}

}  // namespace
}  // namespace ombrix
