#pragma once
// The source of the current time for scheduled work. Production code uses the
// system clock; tests install a ManualClock and move time by hand, which runs
// every `asyncAfter` whose deadline is reached.

#include <chrono>
#include <memory>
#include <mutex>

namespace platform {

class Clock {
 public:
  using TimePoint = std::chrono::system_clock::time_point;

  virtual ~Clock() = default;
  virtual TimePoint now() const = 0;
  // True for a clock that only moves when told to (timers then wait for it).
  virtual bool isManual() const { return false; }

  // The clock in force (the system clock unless replaced); thread-safe.
  static std::shared_ptr<Clock> current();
  // Replaces it; nullptr restores the system clock. Work already scheduled
  // with `asyncAfter` keeps its deadline and follows the new clock.
  static void setCurrent(std::shared_ptr<Clock> clock);
};

class SystemClock final : public Clock {
 public:
  TimePoint now() const override { return std::chrono::system_clock::now(); }
};

class ManualClock final : public Clock {
 public:
  explicit ManualClock(TimePoint start = std::chrono::system_clock::now());

  TimePoint now() const override;
  bool isManual() const override { return true; }

  // Moving the current clock queues every delayed task whose deadline has
  // been reached on its queue before returning, in deadline order.
  void set(TimePoint time);
  void advance(std::chrono::nanoseconds by);

 private:
  mutable std::mutex mutex_;
  TimePoint now_;
};

}  // namespace platform
