#pragma once
// The two keychain stores the app's libraries share. The services library
// writes the token items and the device identifier; the event collector reads
// them. Both reach the stores through these definitions so they cannot drift.
//
// - standard store: service name the main bundle's identifier (or
//   kStandardKeychainFallbackService when the bundle has none), no access group.
// - shared store: service "Vextra", access group kVextraSharedKeychainGroup.

#include <string_view>

#include "platform/security/Keychain.h"

namespace platform {

inline constexpr std::string_view kStandardKeychainFallbackService = "com.halvane.app";
inline constexpr std::string_view kSharedKeychainService = "Vextra";
inline constexpr std::string_view kVextraSharedKeychainGroup = "VXTRA00001.com.vextra.shared.keychain";
// The standard store's mark of the signed-in session: a random identifier,
// not a secret, made at each sign-in, kept through token renewals and
// removed with the tokens. What was made in a session carries its mark.
inline constexpr std::string_view kSessionMarkKey = "Authorization-session";

// Set while a session this process ended keeps items in the standard store
// because the store refused their removal: until it is cleared, nothing of
// that session (its token, its mark) is sent, whoever reads the store.
void setEndedSessionKept(bool kept);
bool endedSessionKept();

// The standard store, for the main bundle as it is now.
Keychain standardAppKeychain();
// The shared store, made once on first use.
Keychain& sharedAppKeychain();

}  // namespace platform
