#pragma once
// The account side of the platform's user service: sign-in through the
// user service, registration, workspaces, the signed-in user, profile and
// avatar updates, passwords and e-mail, and sign-out. Completions come on
// the main queue.

#include <expected>
#include <functional>
#include <memory>
#include <string>

#include "services/auth/AuthError.h"
#include "services/common/Cancellable.h"
#include "services/common/ServerError.h"
#include "services/common/Service.h"
#include "services/common/User.h"
#include "services/common/Workspace.h"

namespace platform {
class Image;
}

namespace plexa {

class UserService {
public:
    using UserCompletion = std::function<void(std::expected<std::shared_ptr<User>, AuthError>)>;
    using AuthCompletion = std::function<void(std::expected<void, AuthError>)>;
    using ServerCompletion = std::function<void(std::expected<void, ServerError>)>;

    virtual ~UserService() = default;

    // Signs in through the user service; saves the user when `save` is set.
    virtual void authenticate(const std::string& email, const std::string& password, const Tenant& tenant, bool save,
                              UserCompletion completion) = 0;
    // Creates the account, then signs it in.
    virtual void register_(const std::shared_ptr<User>& user, const std::string& password, const Tenant& tenant,
                           UserCompletion completion) = 0;
    // Adds the signed-in user to the workspace and reads the user again.
    virtual std::shared_ptr<Cancellable> assign(const Workspace& to, UserCompletion completion) = 0;
    virtual std::shared_ptr<Cancellable> assign(const std::shared_ptr<User>& user, const Workspace& to,
                                                UserCompletion completion) = 0;
    // Reads the signed-in user into User::current and saves it. Without a
    // token state it sends nothing, returns nothing and never completes.
    virtual std::shared_ptr<Cancellable> me(const Tenant& tenant, UserCompletion completion) = 0;
    // Reads the user an access token signs in, sending that token in place
    // of the stored session's: a new user that is neither current nor
    // stored, for a sign-in to store with its tokens once it completes.
    virtual std::shared_ptr<Cancellable> me(const Tenant& tenant, const std::string& accessToken,
                                            UserCompletion completion) = 0;
    virtual void update(const std::shared_ptr<User>& user, UserCompletion completion) = 0;
    virtual void update(std::shared_ptr<const platform::Image> avatar, const std::shared_ptr<User>& for_,
                        ServerCompletion completion) = 0;
    virtual void resetForgottenPassword(const std::string& email, const Tenant& tenant, ServerCompletion completion) = 0;
    virtual void changePassword(const std::string& newPassword, const std::string& oldPassword,
                                AuthCompletion completion) = 0;
    virtual void changeEmail(const std::string& email, AuthCompletion completion) = 0;
    // Ends the identity-server session, clears the signed-in user and the
    // stored tokens (with or without a current user), and posts
    // "user-logged-out". What the device refuses to remove stays there,
    // unsaid, but the token state is gone for the rest of the run: the
    // sign-out the app makes itself when the session is over (a refused
    // renewal) meets the same dead tokens at the next launch and signs out
    // once more, once.
    virtual void logout() = 0;
    // The sign-out a person asked for: the session leaves the device first,
    // all or nothing (User::removeStoredSession), then logout() runs. When
    // the device refuses, nothing else happens (still signed in, the
    // identity server not told) and the error comes back, for the error
    // alert.
    std::expected<void, AuthError> logoutAsked();
};

} // namespace plexa
