#pragma once
// The keychain stores the collector shares with the services library: the
// standard store holds the access token under "Authorization" and the
// session's mark, the shared store the device identifier.

#include <string_view>

#include "platform/security/AppKeychains.h"

namespace pellam {

using platform::endedSessionKept;
using platform::kSessionMarkKey;
using platform::kSharedKeychainService;
using platform::kStandardKeychainFallbackService;
using platform::kVextraSharedKeychainGroup;

// Keychain key of the device identifier.
inline constexpr std::string_view kUniversalDeviceIdentifier = "PlexaUniversalDeviceIdentifier";
// Keychain key of the access token, in the standard store.
inline constexpr std::string_view kAccessTokenKey = "Authorization";

inline platform::Keychain standardKeychain() { return platform::standardAppKeychain(); }
inline platform::Keychain& sharedKeychain() { return platform::sharedAppKeychain(); }

}  // namespace pellam
