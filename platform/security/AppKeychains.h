#pragma once
// The two keychain stores the app's libraries share. The services library
// writes the token items and the device identifier; the event collector reads
// them. Both reach the stores through these definitions so they cannot drift.
//
// - standard store: service name the main bundle's identifier (or
//   kStandardKeychainFallbackService when the bundle has none), no access group.
// - shared store: service "Vextra", access group kVextraSharedKeychainGroup.

#include <expected>
#include <functional>
#include <optional>
#include <string>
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

// Who is signed in, as requests need to know it. The user model answers
// through the lookup it installs; until one is installed nobody is.
struct SignedInUser {
    // The user's tenant name ("public" for a user without id).
    std::string tenant;
    // The mark of the user's session: only the token stored with the same
    // mark is the user's. None: the user has no mark to check.
    std::optional<std::string> sessionMark = std::nullopt;
};
using SignedInUserLookup = std::function<std::optional<SignedInUser>()>;
// Thread-safe; an empty function means nobody is signed in.
void setSignedInUserLookup(SignedInUserLookup lookup);
std::optional<SignedInUser> signedInUser();

// The bearer of every request that carries the stored session's token: the
// platform's requests, uploads, downloads and events alike. "Bearer " and
// the access token the standard store holds, only when someone is signed in,
// no end of a session is owed here (endedSessionKept), and the token is
// stored with the signed-in user's mark. A request made earlier in a session
// (a stored event) names it as `madeIn`: it goes with the bearer only while
// that session is still the signed-in one. None when any of that does not
// hold; a failure when the keychain cannot be read now. A token stored with
// another mark than the one signed in here (another program signed in on the
// same home) is reported to the session-change handler.
std::expected<std::optional<std::string>, KeychainError> sessionBearer(
    const std::optional<std::string>& madeIn = std::nullopt);
// Called (on the thread asking for a bearer) when the keychain holds another
// session than the one signed in here, with the mark it holds (none: no
// session); installed by the user model, which decides anew who is signed in.
void setSessionChangedElsewhereHandler(std::function<void(const std::optional<std::string>& storedMark)> handler);

// The standard store, for the main bundle as it is now.
Keychain standardAppKeychain();
// The shared store, made once on first use.
Keychain& sharedAppKeychain();

}  // namespace platform
