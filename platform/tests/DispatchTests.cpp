#include "platform/testing/WaitBound.h"
#include "TestSupport.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/dispatch/Timers.h"

#include <algorithm>
#include <atomic>
#include <functional>
#include <gtest/gtest.h>
#include <thread>
#include <utility>
#include <vector>

namespace platform {
namespace {

using namespace std::chrono_literals;

constexpr auto kBound = platform::test::kStuckBound;  // upper bound on waits for work that should happen

RunLoop& loop() { return RunLoop::main(); }

TEST(DispatchQueueTest, SerialQueueKeepsOrder) {
  DispatchQueue queue("test.order");
  std::vector<int> seen;
  for (int i = 0; i < 1000; ++i) queue.async([&seen, i] { seen.push_back(i); });
  queue.sync([] {});
  ASSERT_EQ(seen.size(), 1000u);
  for (int i = 0; i < 1000; ++i) ASSERT_EQ(seen[i], i);
}

TEST(DispatchQueueTest, SyncOntoTheCurrentQueueRunsInline) {
  DispatchQueue queue("test.reentrant");
  std::atomic<int> steps = 0;
  queue.async([&] {
    queue.sync([&] {
      queue.sync([&] { ++steps; });
      ++steps;
    });
    ++steps;
  });
  queue.sync([] {});
  EXPECT_EQ(steps, 3);

  // The main queue, from the main thread, also runs inline.
  bool ran = false;
  DispatchQueue::main().sync([&] { ran = true; });
  EXPECT_TRUE(ran);
}

TEST(DispatchQueueTest, SyncFromAnotherThreadWaitsForTheQueue) {
  DispatchQueue queue("test.sync");
  std::thread::id ranOn;
  queue.sync([&] { ranOn = std::this_thread::get_id(); });
  EXPECT_NE(ranOn, std::this_thread::get_id());

  // A serial queue's sync onto the main queue is served by the run loop.
  std::atomic<bool> done = false;
  std::thread::id mainRanOn;
  queue.async([&] {
    DispatchQueue::main().sync([&] { mainRanOn = std::this_thread::get_id(); });
    done = true;
  });
  EXPECT_TRUE(loop().runUntil([&] { return done.load(); }, kBound));
  EXPECT_EQ(mainRanOn, std::this_thread::get_id());
}

TEST(DispatchQueueTest, SuspendedQueueHoldsItsWorkUntilResumedAsOftenAsSuspended) {
  DispatchQueue queue("test.suspend");
  std::atomic<int> ran = 0;
  queue.suspend();
  queue.suspend();
  queue.async([&] { ++ran; });
  queue.async([&] { ++ran; });
  loop().runFor(20ms);
  EXPECT_EQ(ran, 0);
  queue.resume();
  loop().runFor(20ms);
  EXPECT_EQ(ran, 0);
  queue.resume();
  EXPECT_TRUE(loop().runUntil([&] { return ran == 2; }, kBound));
}

TEST(DispatchQueueTest, IsCurrentOnlyWhileRunningTheQueuesWork) {
  DispatchQueue queue("test.current"), other("test.other");
  EXPECT_TRUE(DispatchQueue::main().isCurrent());
  EXPECT_FALSE(queue.isCurrent());
  bool onQueue = false, onOther = true, onMain = true;
  queue.sync([&] {
    onQueue = queue.isCurrent();
    onOther = other.isCurrent();
    onMain = DispatchQueue::main().isCurrent();
  });
  EXPECT_TRUE(onQueue);
  EXPECT_FALSE(onOther);
  EXPECT_FALSE(onMain);
  EXPECT_EQ(queue.label(), "test.current");
  EXPECT_TRUE(queue == DispatchQueue(queue));
  EXPECT_FALSE(queue == other);
}

TEST(DispatchQueueTest, MainQueueWorkRunsOnTheTestThreadWhenTheLoopRuns) {
  DispatchQueue queue("test.deliver");
  std::vector<std::thread::id> ranOn;
  bool wasMain = false;
  queue.async([&] {
    DispatchQueue::main().async([&] {
      ranOn.push_back(std::this_thread::get_id());
      wasMain = DispatchQueue::main().isCurrent();
    });
  });
  EXPECT_TRUE(loop().runUntil([&] { return !ranOn.empty(); }, kBound));
  EXPECT_EQ(ranOn, std::vector<std::thread::id>{std::this_thread::get_id()});
  EXPECT_TRUE(wasMain);
}

TEST(DispatchQueueTest, RunUntilIdleRunsWorkQueuedByWork) {
  // Tasks are counted on a loop of the test's own: the main loop may also be
  // given tasks by an earlier test's threads (a request's callbacks are let go
  // on their queue after the request has ended).
  RunLoop own;
  std::vector<int> seen;
  own.post([&] {
    seen.push_back(1);
    own.post([&] { seen.push_back(2); });
  });
  EXPECT_EQ(own.runUntilIdle(), 2u);
  EXPECT_EQ(seen, (std::vector<int>{1, 2}));
  EXPECT_EQ(own.runUntilIdle(), 0u);
  EXPECT_FALSE(own.runUntil([] { return false; }, 1ms));

  // The main queue's work is run by the main loop the same way.
  seen.clear();
  DispatchQueue::main().async([&] {
    seen.push_back(1);
    DispatchQueue::main().async([&] { seen.push_back(2); });
  });
  loop().runUntilIdle();
  EXPECT_EQ(seen, (std::vector<int>{1, 2}));
}

TEST(DispatchQueueTest, RunStopsWhenAsked) {
  bool ran = false;
  DispatchQueue::main().async([&] {
    ran = true;
    loop().stop();
  });
  loop().run();
  EXPECT_TRUE(ran);
}

TEST(DispatchQueueTest, AStopEndsANestedRunAtOnceAndStaysForTheOuterRun) {
  const std::vector<std::pair<const char*, std::function<void()>>> runs = {
      {"runFor", [] { loop().runFor(kBound); }},
      {"runUntil", [] { loop().runUntil([] { return false; }, kBound); }},
  };
  for (const auto& [name, nested] : runs) {
    SCOPED_TRACE(name);
    std::thread poster([] {
      std::this_thread::sleep_for(50ms);
      DispatchQueue::main().async([] { loop().stop(); });
    });
    const auto start = std::chrono::steady_clock::now();
    nested();
    poster.join();
    EXPECT_LT(std::chrono::steady_clock::now() - start, kBound) << "the stop ended it";
    EXPECT_TRUE(loop().stopPending());
    loop().run();  // returns at once on the request the nested run left
    EXPECT_FALSE(loop().stopPending());
  }
}

class ManualClockTest : public ::testing::Test {
 protected:
  void SetUp() override { Clock::setCurrent(clock); }
  void TearDown() override { Clock::setCurrent(nullptr); }
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
};

TEST_F(ManualClockTest, DrivesDelayedWorkOnTheMainQueue) {
  std::vector<std::string> seen;
  auto main = DispatchQueue::main();
  main.asyncAfter(5s, [&] { seen.push_back("5s"); });
  main.asyncAfter(1s, [&] { seen.push_back("1s"); });
  main.asyncAfter(1s, [&] { seen.push_back("1s again"); });
  main.asyncAfter(0s, [&] { seen.push_back("now"); });
  loop().runUntilIdle();
  EXPECT_EQ(seen, std::vector<std::string>{"now"});

  clock->advance(999ms);
  loop().runUntilIdle();
  EXPECT_EQ(seen.size(), 1u);
  clock->advance(1ms);
  loop().runUntilIdle();
  EXPECT_EQ(seen, (std::vector<std::string>{"now", "1s", "1s again"}));
  clock->advance(10s);
  loop().runUntilIdle();
  EXPECT_EQ(seen.back(), "5s");
}

// A manual clock whose time can move before the timers are told, as on a
// busy machine between the two steps of a move.
class SteppedClock final : public Clock {
 public:
  TimePoint now() const override { return now_.load(); }
  bool isManual() const override { return true; }
  void moveSilently(std::chrono::nanoseconds by) {
    now_.store(now_.load() + std::chrono::duration_cast<TimePoint::duration>(by));
  }

 private:
  std::atomic<TimePoint> now_{std::chrono::system_clock::now()};
};

// Under a manual clock only the mover hands due work over, before its move
// returns; the timer thread, though woken by every move, leaves it alone
// (taken there, it could reach its queue after the mover's next look).
TEST(DispatchQueueTest, WorkMadeDueByAManualMoveIsHandedOverByTheMover) {
  auto clock = std::make_shared<SteppedClock>();
  Clock::setCurrent(clock);
  int ran = 0;
  DispatchQueue::main().asyncAfter(2ms, [&] { ++ran; });
  std::this_thread::sleep_for(20ms);  // the timer thread waits for a move
  clock->moveSilently(1ms);
  detail::clockChanged();  // wakes the timer thread, nothing due yet
  clock->moveSilently(1ms);
  std::this_thread::sleep_for(20ms);
  loop().runUntilIdle();
  EXPECT_EQ(ran, 0);
  detail::clockChanged();
  loop().runUntilIdle();
  EXPECT_EQ(ran, 1);
  Clock::setCurrent(nullptr);
}

TEST_F(ManualClockTest, DrivesDelayedWorkOnASerialQueue) {
  std::atomic<bool> ran = false;
  {
    DispatchQueue queue("test.delayed");
    queue.asyncAfter(2s, [&] { ran = true; });
  }  // the pending work keeps the queue alive
  loop().runFor(10ms);
  EXPECT_FALSE(ran);
  clock->set(clock->now() + 2s);
  EXPECT_TRUE(loop().runUntil([&] { return ran.load(); }, kBound));
}

TEST(DispatchQueueTest, DelayedWorkFollowsTheSystemClock) {
  auto start = std::chrono::steady_clock::now();
  bool ran = false;
  DispatchQueue::main().asyncAfter(30ms, [&] { ran = true; });
  EXPECT_TRUE(loop().runUntil([&] { return ran; }, kBound));
  EXPECT_GE(std::chrono::steady_clock::now() - start, 30ms);
}

TEST(DispatchQueueTest, GlobalQueueRunsWorkConcurrently) {
  auto global = DispatchQueue::global();
  std::atomic<int> arrived = 0;
  // Both tasks wait for each other, which only ends when they run at once.
  auto meet = [&] {
    ++arrived;
    auto deadline = std::chrono::steady_clock::now() + kBound;
    while (arrived < 2 && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
  };
  std::atomic<int> done = 0;
  global.async([&] { meet(); ++done; });
  global.async([&] { meet(); ++done; });
  EXPECT_TRUE(loop().runUntil([&] { return done == 2; }, kBound));
  EXPECT_EQ(arrived, 2);

  std::thread::id ranOn;
  global.sync([&] { ranOn = std::this_thread::get_id(); });
  EXPECT_EQ(ranOn, std::this_thread::get_id());
}

TEST(DispatchQueueTest, LastHandleReleasedByTheQueuesOwnWorkEndsCleanly) {
  std::atomic<bool> ran = false;
  {
    DispatchQueue queue("test.self-release");
    queue.async([queue, &ran] { ran = true; });
  }
  EXPECT_TRUE(loop().runUntil([&] { return ran.load(); }, kBound));
}

}  // namespace
}  // namespace platform
