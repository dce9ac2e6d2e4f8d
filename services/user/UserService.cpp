#include "services/user/UserService.h"

#include "services/auth/SessionErrors.h"

namespace plexa {

std::expected<void, AuthError> UserService::logoutAsked()
{
    if (!User::removeStoredSession()) return std::unexpected(unremovedSessionError());
    logout();
    return {};
}

} // namespace plexa
