#pragma once
// Stands, in tests, for what a caller's callback holds (a screen, its
// overlay), which must be released on the queue that runs the callback.
// Capture a ReleaseProbe by value in the callback: it counts the copies made
// of it (a copy is a second owner, which may die on another thread) and the
// copies that died off the main thread.

#include "platform/dispatch/RunLoop.h"

#include <atomic>
#include <memory>

namespace platform::testing {

class ReleaseProbe {
 public:
  struct Record {
    std::atomic<int> copies = 0;
    std::atomic<int> releasedOffMain = 0;
    std::atomic<int> released = 0;
  };

  ReleaseProbe() : record_(std::make_shared<Record>()) {}
  ReleaseProbe(const ReleaseProbe& other) : record_(other.record_) { ++record_->copies; }
  ReleaseProbe(ReleaseProbe&& other) noexcept = default;
  ReleaseProbe& operator=(const ReleaseProbe&) = delete;
  ReleaseProbe& operator=(ReleaseProbe&&) = delete;
  ~ReleaseProbe() {
    if (!record_) return;  // moved from
    ++record_->released;
    if (!RunLoop::isMainThread()) ++record_->releasedOffMain;
  }

  // Shared by the probe and its copies; read it before handing the probe on.
  std::shared_ptr<const Record> record() const { return record_; }

 private:
  std::shared_ptr<Record> record_;
};

}  // namespace platform::testing
