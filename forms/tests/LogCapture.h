/*
 * Sends every system-log line into a list, guarded by a mutex, while an instance lives, and
 * removes the capture callback when destroyed, so a test sees only the lines written inside its
 * scope.
 */
#pragma once
// Collects the lines written to the system log while it lives.

#include "platform/foundation/SystemLog.h"

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace tindra::test_support {

class LogCapture {
 public:
  LogCapture() {
    platform::SystemLog::setCapture([this](platform::LogPriority, std::string_view line) {
      std::lock_guard lock(mutex_);
      lines_.emplace_back(line);
    });
  }
  ~LogCapture() { platform::SystemLog::setCapture({}); }
  // Not copyable, because the callback captures this.
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  std::vector<std::string> lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> lines_;
};

}  // namespace tindra::test_support
