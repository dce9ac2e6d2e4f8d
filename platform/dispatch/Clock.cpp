#include "platform/dispatch/Clock.h"

#include "platform/dispatch/Timers.h"

#include <condition_variable>
#include <map>
#include <thread>
#include <utility>
#include <vector>

namespace platform {

namespace {

// Never destroyed: the timer thread reads the clock until the process ends.
std::mutex& clockMutex() {
  static auto* mutex = new std::mutex;
  return *mutex;
}

std::shared_ptr<Clock>& clockSlot() {
  static auto* clock = new std::shared_ptr<Clock>(std::make_shared<SystemClock>());
  return *clock;
}

}  // namespace

std::shared_ptr<Clock> Clock::current() {
  std::lock_guard lock(clockMutex());
  return clockSlot();
}

void Clock::setCurrent(std::shared_ptr<Clock> clock) {
  {
    std::lock_guard lock(clockMutex());
    clockSlot() = clock ? std::move(clock) : std::make_shared<SystemClock>();
  }
  detail::clockChanged();
}

ManualClock::ManualClock(TimePoint start) : now_(start) {}

Clock::TimePoint ManualClock::now() const {
  std::lock_guard lock(mutex_);
  return now_;
}

void ManualClock::set(TimePoint time) {
  {
    std::lock_guard lock(mutex_);
    now_ = time;
  }
  detail::clockChanged();
}

void ManualClock::advance(std::chrono::nanoseconds by) {
  {
    std::lock_guard lock(mutex_);
    now_ += std::chrono::duration_cast<Clock::TimePoint::duration>(by);
  }
  detail::clockChanged();
}

namespace detail {

namespace {

// One thread waits for the earliest deadline of the system clock; with a
// manual clock it sleeps until the clock is moved.
class Timers {
 public:
  static Timers& shared() {
    static auto* timers = new Timers;  // lives for the process, with its thread
    return *timers;
  }

  void schedule(Clock::TimePoint deadline, std::function<void()> fire) {
    {
      // Compared under the lock, so a clock moved meanwhile fires it after.
      std::lock_guard lock(mutex_);
      if (deadline > Clock::current()->now()) {
        pending_.emplace(std::make_pair(deadline, sequence_++), std::move(fire));
        if (!thread_.joinable()) thread_ = std::thread([this] { loop(); });
        changed_.notify_one();
        return;
      }
    }
    fire();
  }

  void fireDue() {
    std::vector<std::function<void()>> due;
    {
      std::lock_guard lock(mutex_);
      takeDueLocked(due, Clock::current()->now());
      changed_.notify_one();
    }
    for (auto& fire : due) fire();
  }

 private:
  void takeDueLocked(std::vector<std::function<void()>>& due, Clock::TimePoint now) {
    while (!pending_.empty() && pending_.begin()->first.first <= now) {
      due.push_back(std::move(pending_.begin()->second));
      pending_.erase(pending_.begin());
    }
  }

  // With a manual clock the thread only waits: the mover of the clock hands
  // what became due to its queues before `advance` or `set` returns (fired
  // from here too, a task could reach its queue only after the mover had
  // already looked there).
  [[noreturn]] void loop() {
    std::unique_lock lock(mutex_);
    for (;;) {
      std::shared_ptr<Clock> clock = Clock::current();
      if (pending_.empty() || clock->isManual()) {
        changed_.wait(lock);
        continue;
      }
      const Clock::TimePoint now = clock->now();
      auto wait = pending_.begin()->first.first - now;
      if (wait > Clock::TimePoint::duration::zero()) {
        changed_.wait_for(lock, wait);
        continue;
      }
      // Due by the clock just read, even if a manual one has replaced it.
      std::vector<std::function<void()>> due;
      takeDueLocked(due, now);
      lock.unlock();
      for (auto& fire : due) fire();
      lock.lock();
    }
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  std::map<std::pair<Clock::TimePoint, std::uint64_t>, std::function<void()>> pending_;
  std::uint64_t sequence_ = 0;
  std::thread thread_;
};

}  // namespace

void scheduleTimer(Clock::TimePoint deadline, std::function<void()> fire) {
  Timers::shared().schedule(deadline, std::move(fire));
}

void clockChanged() { Timers::shared().fireDue(); }

}  // namespace detail

}  // namespace platform
