#include "requestqueue/SystemLog.h"

#include "platform/foundation/SystemLog.h"

#include <mutex>
#include <string>

namespace dossel {

namespace {

// Never destroyed: the queue may still log while the process exits (the
// event collector's last try stores into it then).
std::mutex& handlerMutex() {
  static auto* mutex = new std::mutex;
  return *mutex;
}

std::function<void(std::string_view)>& handler() {
  static auto* handler = new std::function<void(std::string_view)>;
  return *handler;
}

}  // namespace

void systemLog(std::string_view text) {
  {
    std::lock_guard lock(handlerMutex());
    if (handler()) {
      handler()(text);
      return;
    }
  }
  platform::SystemLog::info(text);
}

void setSystemLogHandler(std::function<void(std::string_view)> newHandler) {
  std::lock_guard lock(handlerMutex());
  handler() = std::move(newHandler);
}

}  // namespace dossel
