/*
 * Tests OperationQueue: its concurrency limit, the order of waiting operations by priority,
 * asynchronous operations that keep their slot until they finish on the main queue, cancellation,
 * and single runs. Concurrency wraps each operation body in enter and leave. It keeps atomic
 * counts of how many run now, the highest such number seen and how many have started. The
 * asynchronous test pumps the main run loop itself, because the work that finishes its operations
 * is queued there.
 */
#include "platform/testing/WaitBound.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/dispatch/OperationQueue.h"
#include "platform/dispatch/RunLoop.h"

#include <atomic>
#include <gtest/gtest.h>
#include <thread>

namespace platform {
namespace {

using namespace std::chrono_literals;

// Bounds both how long an operation lingers waiting for a partner and how long the main loop is
// pumped.
constexpr auto kQueueBound = platform::test::kStuckBound;

// Counts how many of its operations run at once.
struct Concurrency {
  std::atomic<int> active = 0;
  std::atomic<int> highest = 0;
  std::atomic<int> started = 0;

  void enter() {
    // The pre-increment yields the count including this operation.
    int now = ++active;
    ++started;
    int seen = highest.load();
    // Raises highest only upward: a failed compare_exchange_weak reloads seen, so the loop ends
    // once highest is at least now. Example: seen 1, now 2 stores 2; if another thread already
    // stored 3, seen becomes 3 and the loop stops.
    while (now > seen && !highest.compare_exchange_weak(seen, now)) {
    }
  }
  void leave() { --active; }
};

TEST(OperationQueueTest, LimitOfTwoNeverRunsThreeAtOnce) {
  constexpr int kCount = 30;
  Concurrency concurrency;
  OperationQueue queue("test.limit");
  queue.setMaxConcurrentOperationCount(2);
  for (int i = 0; i < kCount; ++i) {
    queue.addOperation([&] {
      concurrency.enter();
      // Linger until a second operation runs beside this one (or none can
      // come), so a third would be seen if the limit let it in.
      auto deadline = std::chrono::steady_clock::now() + kQueueBound;
      // Stops lingering once a partner runs, or once all 30 have started (the last one can get no
      // partner), or at the deadline.
      while (concurrency.active < 2 && concurrency.started < kCount && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
      // Keeps the pair overlapping a little longer, so a third admission would push highest to 3.
      for (int spin = 0; spin < 200; ++spin) std::this_thread::yield();
      concurrency.leave();
    });
  }
  queue.waitUntilAllOperationsAreFinished();
  EXPECT_EQ(concurrency.started, kCount);
  // Exactly 2 shows both that two ran together and that three never did.
  EXPECT_EQ(concurrency.highest, 2);
  EXPECT_EQ(queue.operationCount(), 0u);
}

TEST(OperationQueueTest, HigherPriorityWaitingOperationStartsFirst) {
  OperationQueue queue("test.priority");
  queue.setMaxConcurrentOperationCount(1);
  // Suspended so that all five are waiting before any starts; the start order then comes from
  // priority, not arrival, and the limit of 1 runs them one by one.
  queue.setSuspended(true);
  std::vector<std::string> order;
  auto add = [&](std::string name, QueuePriority priority) {
    auto operation = std::make_shared<BlockOperation>([&order, name] { order.push_back(name); });
    operation->setQueuePriority(priority);
    queue.addOperation(operation);
  };
  add("low", QueuePriority::low);
  add("normal 1", QueuePriority::normal);
  add("very high", QueuePriority::veryHigh);
  add("normal 2", QueuePriority::normal);
  add("high", QueuePriority::high);
  EXPECT_EQ(queue.operationCount(), 5u);
  EXPECT_TRUE(queue.isSuspended());
  queue.setSuspended(false);
  queue.waitUntilAllOperationsAreFinished();
  // The two normal ones keep the order they were added in.
  EXPECT_EQ(order, (std::vector<std::string>{"very high", "high", "normal 1", "normal 2", "low"}));
}

// Finishes on the main queue, like an operation waiting for an HTTP answer.
class MainQueueOperation : public Operation {
 public:
  explicit MainQueueOperation(Concurrency& concurrency) : concurrency_(concurrency) {}
  // The queue does not count a return from main as finishing; the slot stays taken until finish is
  // called.
  bool isAsynchronous() const override { return true; }
  void main() override {
    concurrency_.enter();
    // The captured shared_ptr keeps the operation alive until the main-queue block has run; this
    // is captured too, for member access.
    DispatchQueue::main().async([self = shared_from_this(), this] {
      concurrency_.leave();
      finish();
    });
  }

 private:
  Concurrency& concurrency_;
};

TEST(OperationQueueTest, AsynchronousOperationsHoldTheirSlotUntilTheyFinish) {
  Concurrency concurrency;
  OperationQueue queue("test.async");
  queue.setMaxConcurrentOperationCount(2);
  std::vector<std::shared_ptr<Operation>> operations;
  for (int i = 0; i < 6; ++i) {
    operations.push_back(std::make_shared<MainQueueOperation>(concurrency));
    queue.addOperation(operations.back());
  }
  // The main-queue blocks run only while this loop is pumped, and the loop stops once the queue is
  // empty or the bound has passed.
  EXPECT_TRUE(RunLoop::main().runUntil([&] { return queue.operationCount() == 0; }, kQueueBound));
  EXPECT_EQ(concurrency.started, 6);
  // At most two; the test does not require that two overlapped.
  EXPECT_LE(concurrency.highest, 2);
  for (const auto& operation : operations) {
    EXPECT_TRUE(operation->isFinished());
    EXPECT_FALSE(operation->isExecuting());
  }
}

TEST(OperationQueueTest, CancelledOperationsFinishWithoutRunning) {
  OperationQueue queue("test.cancel");
  queue.setSuspended(true);
  std::atomic<int> ran = 0, completed = 0;
  std::vector<std::shared_ptr<Operation>> operations;
  for (int i = 0; i < 3; ++i) {
    operations.push_back(std::make_shared<BlockOperation>([&] { ++ran; }));
    operations.back()->setCompletionBlock([&] { ++completed; });
    queue.addOperation(operations.back());
  }
  // Cancelling a waiting operation marks it but does not finish it; it finishes when the queue
  // reaches it.
  operations[0]->cancel();
  EXPECT_TRUE(operations[0]->isCancelled());
  EXPECT_FALSE(operations[0]->isFinished());
  queue.cancelAllOperations();
  queue.setSuspended(false);
  queue.waitUntilAllOperationsAreFinished();
  EXPECT_EQ(ran, 0);
  // Completion blocks still run for cancelled operations, though their bodies never did.
  EXPECT_EQ(completed, 3);
  for (const auto& operation : operations) EXPECT_TRUE(operation->isFinished());
}

TEST(OperationQueueTest, OperationRunsOnceOffTheCallingThread) {
  std::thread::id ranOn;
  int runs = 0;
  auto operation = std::make_shared<BlockOperation>([&] {
    ranOn = std::this_thread::get_id();
    ++runs;
  });
  {
    // Scoped so that the queue is destroyed before the direct start below.
    OperationQueue queue;
    queue.addOperation(operation);
    queue.addOperation(operation);  // an operation belongs to one queue, once
    operation->waitUntilFinished();
  }
  operation->start();  // a finished operation does not run again
  EXPECT_EQ(runs, 1);
  // The body ran on a queue thread, not the test's.
  EXPECT_NE(ranOn, std::this_thread::get_id());
}

}  // namespace
}  // namespace platform
