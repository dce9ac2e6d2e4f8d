#pragma once
// The user service over the networking layer and the user operations; the
// avatar goes straight to the store endpoint through the HTTP client.

#include <cstdint>
#include <optional>
#include <string>

#include "services/common/UserResponseOptions.h"
#include "services/user/UserService.h"

namespace plexa {

class Networking;
class MessagingService;

// The sign-in cookie's name.
inline constexpr std::string_view kAuthCookieName = "auth-vextra";

// Lives in a std::shared_ptr: answers reach the service through it.
class UserServiceImpl : public UserService, public std::enable_shared_from_this<UserServiceImpl> {
public:
    UserServiceImpl(std::shared_ptr<Networking> networking, std::shared_ptr<MessagingService> messagingService,
                    UserResponseOptions options);

    void authenticate(const std::string& email, const std::string& password, const Tenant& tenant, bool save,
                      UserCompletion completion) override;
    void register_(const std::shared_ptr<User>& user, const std::string& password, const Tenant& tenant,
                   UserCompletion completion) override;
    std::shared_ptr<Cancellable> assign(const Workspace& to, UserCompletion completion) override;
    std::shared_ptr<Cancellable> assign(const std::shared_ptr<User>& user, const Workspace& to,
                                        UserCompletion completion) override;
    std::shared_ptr<Cancellable> me(const Tenant& tenant, UserCompletion completion) override;
    std::shared_ptr<Cancellable> me(const Tenant& tenant, const std::string& accessToken,
                                    UserCompletion completion) override;
    void update(const std::shared_ptr<User>& user, UserCompletion completion) override;
    // Reports failures: the transport's, a status outside 2xx, or the first
    // GraphQL error; on success the user is read again first.
    void update(std::shared_ptr<const platform::Image> avatar, const std::shared_ptr<User>& for_,
                ServerCompletion completion) override;
    void resetForgottenPassword(const std::string& email, const Tenant& tenant, ServerCompletion completion) override;
    void changePassword(const std::string& newPassword, const std::string& oldPassword, AuthCompletion completion) override;
    void changeEmail(const std::string& email, AuthCompletion completion) override;
    void logout() override;

    // The "auth-vextra" cookie with the stored access token, for the host of
    // the base URL with the signed-in user's tenant in place of "%@", path
    // "/", expiring after the lifetime (a year of seconds without one),
    // secure for https. Nothing without a token state, a stored token, a
    // current user, or a tenant that is a host label.
    virtual void setAuthCookie(std::optional<std::int64_t> lifetime);
    // Deletes every cookie held for the base URL with the tenant in place
    // of "%@", whatever its name.
    virtual void removeAuthCookies(const std::string& tenant);

    const std::shared_ptr<Networking>& networking() const { return networking_; }
    const std::shared_ptr<MessagingService>& messagingService() const { return messagingService_; }
    UserResponseOptions options() const { return options_; }

private:
    std::shared_ptr<Networking> networking_;
    std::shared_ptr<MessagingService> messagingService_;
    UserResponseOptions options_;
};

} // namespace plexa
