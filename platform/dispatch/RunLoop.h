#pragma once
// The main run loop: runs the main queue's work on the main thread.
//
// The program calls `run()` on its main thread. Tests drive the loop on the
// test thread instead, which makes main-queue delivery deterministic:
// `runUntilIdle()` runs whatever is queued, `runFor(d)` also waits for work
// that other threads post, and `runUntil(predicate, timeout)` runs until a
// condition holds. Timeouts are real (steady) time, whatever the Clock says.

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

namespace platform {

class RunLoop {
 public:
  using Task = std::function<void()>;

  static RunLoop& main();
  // True on the process's main thread.
  static bool isMainThread();

  void post(Task task);

  // Runs queued work, including work queued by that work, until none is
  // left; gives the number of tasks run.
  std::size_t runUntilIdle();
  // Runs work as it arrives until `duration` has passed.
  void runFor(std::chrono::steady_clock::duration duration);
  // Runs work as it arrives until `predicate` holds (checked before each
  // task and at least every millisecond) or `timeout` has passed; gives the
  // predicate's last value. A stop request ends it at once and stays set, so
  // that the `run()` around it ends too.
  bool runUntil(const std::function<bool()>& predicate, std::chrono::steady_clock::duration timeout);
  // Runs work until `stop()` is called.
  void run();
  void stop();
  // True from `stop()` until the `run()` it ends returns.
  bool stopPending();

 private:
  bool runOne();

  std::mutex mutex_;
  std::condition_variable posted_;
  std::deque<Task> tasks_;
  bool stopRequested_ = false;
};

}  // namespace platform
