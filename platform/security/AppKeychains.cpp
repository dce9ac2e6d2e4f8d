#include "platform/security/AppKeychains.h"

#include <string>

#include "platform/foundation/Bundle.h"

namespace platform {

Keychain standardAppKeychain() {
    return Keychain(Bundle::main()->bundleIdentifier().value_or(std::string(kStandardKeychainFallbackService)));
}

Keychain& sharedAppKeychain() {
    static Keychain store{std::string(kSharedKeychainService), std::string(kVextraSharedKeychainGroup)};
    return store;
}

}  // namespace platform
