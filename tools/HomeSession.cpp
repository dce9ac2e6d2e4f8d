#include "tools/HomeSession.h"

#include <iostream>
#include <string>

#include "events/Keychain.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/security/SessionLock.h"

namespace tools {

namespace {
// The settings key of the mark of the session the stored person belongs to.
constexpr std::string_view kPersonSessionKey = "PXData_session";
}  // namespace

bool decideHomeSession(std::string_view tool) {
  const auto lock = platform::SessionLock::take();
  if (!lock) {
    std::cerr << tool << ": the session's lock could not be had: " << lock.error() << "\n";
    return false;
  }
  // The settings as they are now, under the lock: another program may have
  // signed in or out since they were first read.
  const auto settings = platform::UserDefaults::standard();
  if (const auto refreshed = settings->refresh(); !refreshed) {
    std::cerr << tool << ": the settings could not be read: " << refreshed.error() << "\n";
    return false;
  }
  const auto mark = pellam::standardKeychain().string(pellam::kSessionMarkKey);
  if (!mark) {
    std::cerr << tool << ": the keychain could not be read: " << mark.error().message << "\n";
    return false;
  }
  if (*mark && settings->string(kPersonSessionKey) == **mark)
    platform::setSignedInUserLookup([mark = **mark] { return platform::SignedInUser{std::string(), mark}; });
  return true;
}

}  // namespace tools
