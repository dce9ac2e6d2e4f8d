#include "services/user/UserService.h"

#include "services/auth/SessionErrors.h"
#include "services/common/Keychain.h"

namespace plexa {

std::expected<void, AuthError> UserService::logoutAsked()
{
    // The identity server is told with the stored refresh token: one that
    // cannot be read now ends nothing, on the device or there.
    if (!standardKeychain()->string("Authorization-refresh")) return std::unexpected(unreadSessionError());
    if (!User::removeStoredSession()) return std::unexpected(unremovedSessionError());
    logout();
    return {};
}

} // namespace plexa
