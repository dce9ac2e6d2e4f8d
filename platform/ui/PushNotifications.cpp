/*
 * Holds a process-wide push outcome behind a mutex: setting a token or a failure replaces it, and
 * `outcome` returns a copy. The centre and the recorder are function-local singletons.
 */
#include "platform/ui/PushNotifications.h"

#include "platform/dispatch/DispatchQueue.h"

#include <mutex>

namespace platform {

namespace {

std::mutex pushMutex;
// Until something is set, registrations get no token and `unavailableError`.
PushProvider::Outcome pushOutcome{std::nullopt, PushProvider::unavailableError};

}  // namespace

void PushProvider::setDeviceToken(std::vector<std::uint8_t> token) {
  std::lock_guard lock(pushMutex);
  pushOutcome = {std::move(token), {}};
}

void PushProvider::setFailure(std::string error) {
  std::lock_guard lock(pushMutex);
  // An empty error text falls back to `unavailableError`.
  pushOutcome = {std::nullopt, error.empty() ? std::string(unavailableError) : std::move(error)};
}

PushProvider::Outcome PushProvider::outcome() {
  std::lock_guard lock(pushMutex);
  return pushOutcome;
}

std::string hexadecimalToken(const std::vector<std::uint8_t>& token) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string text;
  text.reserve(token.size() * 2);
  for (std::uint8_t byte : token) {
    // The high nibble comes first: {0x0F, 0xA0} gives "0fa0".
    text += digits[byte >> 4];
    text += digits[byte & 0x0F];
  }
  return text;
}

UserNotificationCenter& UserNotificationCenter::current() {
  static UserNotificationCenter center;
  return center;
}

void UserNotificationCenter::requestAuthorization(unsigned, std::function<void(bool, std::optional<std::string>)> completion) {
  if (!completion) return;
  // The options are ignored, and with no completion nothing is queued.
  DispatchQueue::main().async([completion = std::move(completion)] { completion(false, std::nullopt); });
}

CrashRecorder& CrashRecorder::shared() {
  static CrashRecorder recorder;
  return recorder;
}

void CrashRecorder::configure() { configured_ = true; }

void CrashRecorder::record(std::string report) { reports_.push_back(std::move(report)); }

// Returns the recorder to its state before `configure`.
void CrashRecorder::reset() {
  configured_ = false;
  userIdentifier_.reset();
  reports_.clear();
}

}  // namespace platform
