/*
 * Holds process-wide hooks for finding the signed-in user and for hearing that the stored session
 * changed, and builds a session's bearer header from the app keychain. Hooks are copied out under
 * their mutex and called after it is released, so a hook may itself set hooks without deadlocking
 * on the non-recursive mutex.
 */
#include "platform/security/AppKeychains.h"

#include <atomic>
#include <mutex>
#include <string>

#include "platform/foundation/Bundle.h"

namespace platform {

namespace {
std::atomic<bool> endedKept{false};

constexpr std::string_view kAccessTokenKey = "Authorization";

// Never destroyed: read by request threads until the process ends.
struct Hooks {
    std::mutex mutex;
    SignedInUserLookup lookup;
    std::function<void(const std::optional<std::string>&)> changedElsewhere;
};
Hooks& hooks() {
    static auto* value = new Hooks;
    return *value;
}
}  // namespace

void setEndedSessionKept(bool kept) { endedKept = kept; }
bool endedSessionKept() { return endedKept; }

void setSignedInUserLookup(SignedInUserLookup lookup) {
    std::lock_guard lock(hooks().mutex);
    hooks().lookup = std::move(lookup);
}

std::optional<SignedInUser> signedInUser() {
    SignedInUserLookup lookup;
    {
        std::lock_guard lock(hooks().mutex);
        lookup = hooks().lookup;
    }
    return lookup ? lookup() : std::nullopt;
}

void setSessionChangedElsewhereHandler(std::function<void(const std::optional<std::string>&)> handler) {
    std::lock_guard lock(hooks().mutex);
    hooks().changedElsewhere = std::move(handler);
}

std::expected<std::optional<std::string>, KeychainError> sessionBearer(const std::optional<std::string>& madeIn) {
    const auto user = signedInUser();
    // No user, or an ended session being kept, gives no header rather than an error.
    if (!user || endedSessionKept()) return std::nullopt;
    // The mark and the token read at one moment: a sign-in writes both at
    // once, so a mark is never paired with another session's token.
    constexpr std::string_view keys[] = {kSessionMarkKey, kAccessTokenKey};
    const auto stored = standardAppKeychain().strings(keys);
    if (!stored) return std::unexpected(stored.error());
    const auto& mark = (*stored)[0];
    const auto& token = (*stored)[1];
    // A stored mark that differs from the user's means another session was written here; the
    // handler gets the stored mark and no header is sent.
    if (user->sessionMark && mark != user->sessionMark) {
        std::function<void(const std::optional<std::string>&)> changed;
        {
            std::lock_guard lock(hooks().mutex);
            changed = hooks().changedElsewhere;
        }
        if (changed) changed(mark);
        return std::nullopt;
    }
    if (!token) return std::nullopt;
    // A request made in one session gets no header once the stored mark belongs to another.
    if (madeIn && madeIn != mark) return std::nullopt;
    return "Bearer " + *token;
}

Keychain standardAppKeychain() {
    // Falls back to the fixed service name when the bundle has no identifier.
    return Keychain(Bundle::main()->bundleIdentifier().value_or(std::string(kStandardKeychainFallbackService)));
}

Keychain& sharedAppKeychain() {
    static Keychain store{std::string(kSharedKeychainService), std::string(kVextraSharedKeychainGroup)};
    return store;
}

}  // namespace platform
