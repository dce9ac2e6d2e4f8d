#pragma once
// Push notifications without a push service: the provider answers a
// registration with the device token set for it, or with a clear error when
// none is set. The user-notification centre denies authorization.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {

class PushProvider {
 public:
  static constexpr const char* unavailableError = "Remote notifications are not available: no push service is configured";

  // What the next registrations answer: this token...
  static void setDeviceToken(std::vector<std::uint8_t> token);
  // ...or this error (the default is unavailableError).
  static void setFailure(std::string error);
  // Token, or error text.
  struct Outcome {
    std::optional<std::vector<std::uint8_t>> token;
    std::string error;
  };
  static Outcome outcome();
};

// Two lower-case hexadecimal digits per byte, no separator.
std::string hexadecimalToken(const std::vector<std::uint8_t>& token);

enum class AuthorizationOption : unsigned { badge = 1, sound = 2, alert = 4 };

class UserNotificationCenterDelegate {
 public:
  virtual ~UserNotificationCenterDelegate() = default;
};

class UserNotificationCenter {
 public:
  static UserNotificationCenter& current();

  std::shared_ptr<UserNotificationCenterDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(std::weak_ptr<UserNotificationCenterDelegate> delegate) { delegate_ = std::move(delegate); }
  // Answers on the next main-queue turn: not granted, no error.
  void requestAuthorization(unsigned options, std::function<void(bool granted, std::optional<std::string> error)> completion);

 private:
  std::weak_ptr<UserNotificationCenterDelegate> delegate_;
};

// The crash-reporting service's stand-in: configured at start, it keeps the
// user identifier and records what it is told to report.
class CrashRecorder {
 public:
  static CrashRecorder& shared();

  void configure();
  bool isConfigured() const { return configured_; }
  const std::optional<std::string>& userIdentifier() const { return userIdentifier_; }
  void setUserIdentifier(std::optional<std::string> identifier) { userIdentifier_ = std::move(identifier); }
  void record(std::string report);
  const std::vector<std::string>& reports() const { return reports_; }
  void reset();

 private:
  bool configured_ = false;
  std::optional<std::string> userIdentifier_;
  std::vector<std::string> reports_;
};

}  // namespace platform
