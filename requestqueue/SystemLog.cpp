#include "requestqueue/SystemLog.h"

#include "platform/foundation/SystemLog.h"

#include <mutex>
#include <string>

namespace dossel {

namespace {

std::mutex& handlerMutex() {
  static std::mutex mutex;
  return mutex;
}

std::function<void(std::string_view)>& handler() {
  static std::function<void(std::string_view)> handler;
  return handler;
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
