/*
 * Keeps the main queue's work in a mutex-guarded deque and runs it on whichever thread drives the
 * loop. post wakes any waiting driver, and stop sets a flag that only run() clears, when it
 * returns.
 */
#include "platform/dispatch/RunLoop.h"

#include <sys/syscall.h>
#include <unistd.h>

namespace platform {

RunLoop& RunLoop::main() {
  static auto* loop = new RunLoop;  // lives for the process: other threads may still post at exit
  return *loop;
}

// On Linux the main thread's thread id equals the process id.
bool RunLoop::isMainThread() { return ::syscall(SYS_gettid) == ::getpid(); }

void RunLoop::post(Task task) {
  {
    std::lock_guard lock(mutex_);
    tasks_.push_back(std::move(task));
  }
  posted_.notify_all();
}

bool RunLoop::runOne() {
  Task task;
  {
    std::lock_guard lock(mutex_);
    if (tasks_.empty()) return false;
    task = std::move(tasks_.front());
    tasks_.pop_front();
  }
  // Runs after the lock is released, so a task may post more work to this loop.
  task();
  return true;
}

std::size_t RunLoop::runUntilIdle() {
  std::size_t count = 0;
  while (runOne()) ++count;
  return count;
}

void RunLoop::runFor(std::chrono::steady_clock::duration duration) {
  runUntil([] { return false; }, duration);
}

bool RunLoop::runUntil(const std::function<bool()>& predicate, std::chrono::steady_clock::duration timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    if (predicate()) return true;
    // The stop flag is left set, so the run() this call sits inside sees it and ends as well.
    if (stopPending()) return predicate();
    if (runOne()) continue;
    auto now = std::chrono::steady_clock::now();
    if (now >= deadline) return predicate();
    // The predicate may turn true through other threads without posting, so
    // it is checked again after a short wait.
    std::unique_lock lock(mutex_);
    posted_.wait_until(lock, std::min(deadline, now + std::chrono::milliseconds(1)),
                       [this] { return stopRequested_ || !tasks_.empty(); });
  }
}

void RunLoop::run() {
  for (;;) {
    {
      std::unique_lock lock(mutex_);
      posted_.wait(lock, [this] { return stopRequested_ || !tasks_.empty(); });
      // A stop wins over queued work; tasks still queued stay for a later run.
      if (stopRequested_) {
        stopRequested_ = false;
        return;
      }
    }
    runOne();
  }
}

bool RunLoop::stopPending() {
  std::lock_guard lock(mutex_);
  return stopRequested_;
}

void RunLoop::stop() {
  {
    std::lock_guard lock(mutex_);
    stopRequested_ = true;
  }
  posted_.notify_all();
}

}  // namespace platform
