/*
 * Makes the standard keychain under the main bundle's identifier, or under a fallback service name
 * when there is none, and one shared keychain created on first use.
 */
#include "events/Keychain.h"

#include <string>

#include "platform/foundation/Bundle.h"

namespace pellam {

platform::Keychain standardKeychain() {
  return platform::Keychain(
      platform::Bundle::main()->bundleIdentifier().value_or(std::string(kStandardKeychainFallbackService)));
}

platform::Keychain& sharedKeychain() {
  static platform::Keychain store{std::string(kSharedKeychainService), std::string(kVextraSharedKeychainGroup)};
  return store;
}

}  // namespace pellam
