/*
 * Sends every line to syslog and then, when one is installed, to a capture. setCapture swaps the
 * hook under a mutex, and write takes its own reference to the current hook before calling it.
 */
#include "platform/foundation/SystemLog.h"

#include <memory>
#include <mutex>
#include <string>
#include <syslog.h>

namespace platform {

namespace {

// The hook is never destroyed: threads that live for the process may log
// while it exits.
std::mutex captureMutex;
std::shared_ptr<const SystemLog::Capture>& captureHook() {
  static auto* hook = new std::shared_ptr<const SystemLog::Capture>;
  return *hook;
}

int syslogPriority(LogPriority priority) {
  switch (priority) {
    case LogPriority::debug: return LOG_DEBUG;
    case LogPriority::info: return LOG_INFO;
    case LogPriority::notice: return LOG_NOTICE;
    case LogPriority::warning: return LOG_WARNING;
    case LogPriority::error: return LOG_ERR;
  }
  return LOG_INFO;
}

}  // namespace

void SystemLog::write(LogPriority priority, std::string_view text) {
  const std::string line(text);
  ::syslog(syslogPriority(priority), "%s", line.c_str());
  std::shared_ptr<const Capture> hook;
  {
    std::lock_guard lock(captureMutex);
    // The copy is taken under the lock and called outside it. A capture that logs or calls
    // setCapture therefore does not deadlock, and a hook replaced meanwhile stays alive until this
    // call returns.
    hook = captureHook();
  }
  if (hook && *hook) (*hook)(priority, line);
}

void SystemLog::setCapture(Capture capture) {
  std::lock_guard lock(captureMutex);
  captureHook() = capture ? std::make_shared<const Capture>(std::move(capture)) : nullptr;
}

}  // namespace platform
