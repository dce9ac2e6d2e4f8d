#pragma once
// Sign-in, token renewal and sign-out against the platform's identity server
// (OpenID Connect token and logout endpoints of the tenant's realm).

#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "services/auth/AuthError.h"
#include "services/auth/TokenRefreshService.h"
#include "services/common/Networking.h"
#include "services/common/ServerError.h"
#include "services/common/User.h"
#include "services/user/UserService.h"

namespace plexa {

// Names of the notifications about the signed-in user.
namespace Notifications {
// Posted after a sign-in's completion has run; the object is the User.
inline constexpr const char* userLoggedIn = "user-logged-in";
// Posted by the user service's logout, with no object.
inline constexpr const char* userLoggedOut = "user-logged-out";
} // namespace Notifications

// Any authentication service also renews tokens for the request interceptor.
class AuthService : public TokenRefreshService {
public:
    using SignInCompletion = std::function<void(std::expected<std::shared_ptr<User>, AuthError>)>;
    // The current user after a renewal, or null when nobody is current.
    using RefreshCompletion = std::function<void(std::expected<std::shared_ptr<User>, AuthError>)>;
    using LogoutCompletion = std::function<void(std::expected<void, ServerError>)>;

    virtual ~AuthService() = default;

    // Password grant, then the new person's user read with the new bearer;
    // without a tenant name the default tenant is used. The new tokens and
    // user become the stored session together once both are there (and the
    // session they replace ends: its late answers change nothing). Until
    // then whoever is signed in stays, with their tokens; a sign-in that
    // fails, or is ended (SignInStamp), leaves them as they were.
    virtual void signIn(const std::string& username, const std::string& password,
                        const std::optional<std::string>& tenant, SignInCompletion completion) = 0;
    // Refresh-token grant. A session the server has ended completes with
    // server(sessionExpired) and signs the user out. A renewal answered
    // after its session ended stores nothing and signs nobody out.
    virtual void refreshToken(RefreshCompletion completion) = 0;
    // Ends the identity-server session; the local state is the caller's.
    virtual void logout(LogoutCompletion completion = nullptr) = 0;

    // For the request interceptor: the renewal with its failure as the
    // server error it wraps.
    void refreshToken(std::function<void(std::expected<void, RefreshFailure>)> completion) override;
};

class AuthServiceImpl final : public AuthService {
public:
    AuthServiceImpl(std::shared_ptr<Networking> networking, std::shared_ptr<UserService> userService)
        : networking(std::move(networking)), userService(std::move(userService))
    {
    }

    void signIn(const std::string& username, const std::string& password, const std::optional<std::string>& tenant,
                SignInCompletion completion) override;
    void refreshToken(RefreshCompletion completion) override;
    using AuthService::refreshToken;
    void logout(LogoutCompletion completion = nullptr) override;
    // Ends the identity-server session of `refreshToken` in `tenant`'s realm
    // (none: the default tenant's).
    void logoutRefreshToken(const std::string& refreshToken, const std::optional<std::string>& tenant,
                LogoutCompletion completion = nullptr);

    // The token (or logout) endpoint of the realm: the tenant name
    // percent-encoded and lower-cased, or the default tenant as it is.
    std::optional<std::string> tokenURL(bool logout, const std::optional<std::string>& tenant) const;

    std::shared_ptr<Networking> networking;
    std::shared_ptr<UserService> userService;
};

} // namespace plexa
