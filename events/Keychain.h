#pragma once
// The keychain stores the collector shares with the services library, built
// to the same definitions so that both see the same items:
//
// - the standard store: service name the main bundle's identifier (or
//   kStandardKeychainFallbackService), no access group; holds the access
//   token under "Authorization".
// - the shared store: service "Vextra", access group
//   kVextraSharedKeychainGroup; holds the device identifier.

#include <string_view>

#include "platform/security/Keychain.h"

namespace pellam {

inline constexpr std::string_view kStandardKeychainFallbackService = "com.halvane.app";
inline constexpr std::string_view kSharedKeychainService = "Vextra";
inline constexpr std::string_view kVextraSharedKeychainGroup = "VXTRA00001.com.vextra.shared.keychain";

// Keychain key of the device identifier.
inline constexpr std::string_view kUniversalDeviceIdentifier = "PlexaUniversalDeviceIdentifier";
// Keychain key of the access token, in the standard store.
inline constexpr std::string_view kAccessTokenKey = "Authorization";

// The standard store, for the main bundle as it is now.
platform::Keychain standardKeychain();
// The shared store, made once on first use.
platform::Keychain& sharedKeychain();

}  // namespace pellam
