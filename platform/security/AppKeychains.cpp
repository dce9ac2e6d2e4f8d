#include "platform/security/AppKeychains.h"

#include <atomic>
#include <string>

#include "platform/foundation/Bundle.h"

namespace platform {

namespace {
std::atomic<bool> endedKept{false};
}  // namespace

void setEndedSessionKept(bool kept) { endedKept = kept; }
bool endedSessionKept() { return endedKept; }

Keychain standardAppKeychain() {
    return Keychain(Bundle::main()->bundleIdentifier().value_or(std::string(kStandardKeychainFallbackService)));
}

Keychain& sharedAppKeychain() {
    static Keychain store{std::string(kSharedKeychainService), std::string(kVextraSharedKeychainGroup)};
    return store;
}

}  // namespace platform
