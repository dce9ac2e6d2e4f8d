#pragma once
// Queues of work items.
//
// - `DispatchQueue::main()` runs its work on the main run loop (RunLoop).
// - `DispatchQueue("label")` makes a serial queue with its own thread: work
//   runs one item at a time, in the order it was queued.
// - `DispatchQueue::global()` is a concurrent queue over a small thread pool.
//
// A DispatchQueue is a cheap handle; copies refer to the same queue. A serial
// queue ends when its last handle goes, after running the work it holds.
// Delayed work (`asyncAfter`) follows the current Clock and keeps its queue
// alive until it runs.

#include "platform/dispatch/Clock.h"

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <utility>

namespace platform {

namespace detail {
class QueueCore;
}

class DispatchQueue {
 public:
  using Task = std::function<void()>;

  explicit DispatchQueue(std::string label);

  static DispatchQueue main();
  static DispatchQueue global();

  const std::string& label() const;
  // The label of the serial queue whose thread is calling; empty on any
  // other thread.
  static std::string currentSerialQueueLabel();

  void async(Task task) const;
  // Runs `task` on the queue and waits for it. Runs it at once on the calling
  // thread when that thread is already running this queue's work (or is the
  // main thread, for the main queue), and always for the global queue.
  void sync(const Task& task) const;
  void asyncAfter(std::chrono::nanoseconds delay, Task task) const;
  void asyncAfter(Clock::TimePoint deadline, Task task) const;

  // Counted: work queued on a suspended serial queue waits until as many
  // `resume` calls as `suspend` calls were made. No effect on the main and
  // global queues.
  void suspend() const;
  void resume() const;

  // True when the calling thread is running this queue's work (for the main
  // queue: the calling thread is the main thread).
  bool isCurrent() const;

  friend bool operator==(const DispatchQueue& a, const DispatchQueue& b) { return a.core_ == b.core_; }

 private:
  explicit DispatchQueue(std::shared_ptr<detail::QueueCore> core) : core_(std::move(core)) {}
  std::shared_ptr<detail::QueueCore> core_;
};

// Lets `held` (a callback, and all it captures) go on `queue`: here when the
// calling thread runs that queue, else in a task queued there. A callback
// given with a queue may hold what only that queue's thread may destroy (a
// screen's views, on the main queue), whichever thread lets it go last.
template <class Callback>
void releaseOn(const DispatchQueue& queue, Callback held) {
  if (!held || queue.isCurrent()) return;
  queue.async([held = std::move(held)] {});
}

}  // namespace platform
