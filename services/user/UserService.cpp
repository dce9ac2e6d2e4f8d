#include "services/user/UserService.h"

#include "platform/security/SessionLock.h"
#include "services/auth/SessionErrors.h"
#include "services/common/Keychain.h"

namespace plexa {

std::expected<void, AuthError> UserService::logoutAsked()
{
    // The removal and the sign-out are one step for every other program.
    const auto session = platform::SessionLock::take();
    if (!session) return std::unexpected(unremovedSessionError());
    // The identity server is told with the stored refresh token: one that
    // cannot be read now ends nothing, on the device or there.
    if (!standardKeychain()->string("Authorization-refresh")) return std::unexpected(unreadSessionError());
    // A session the home no longer holds is only ended here.
    if (User::removeStoredSession() == User::Removal::refused) return std::unexpected(unremovedSessionError());
    logout();
    return {};
}

} // namespace plexa
