#include "services/auth/AuthService.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <mutex>
#include <optional>

#include "platform/dispatch/Clock.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/net/AnswerJSON.h"
#include "platform/net/FormEncoding.h"
#include "services/auth/AuthStatus.h"
#include "services/auth/TokenMessages.h"
#include "services/auth/SessionErrors.h"
#include "services/common/Keychain.h"
#include "services/common/SignedInUser.h"
#include "services/messaging/services/Application.h"

namespace plexa {

namespace {

// The identity server knows the application by Application::current's client id.
std::string clientId() { return Application::current()->keycloakId(); }

std::string lowercased(std::string text)
{
    std::ranges::transform(text, text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

std::string removingPlaceholders(std::string text)
{
    for (auto at = text.find("%@"); at != std::string::npos; at = text.find("%@", at)) text.erase(at, 2);
    return text;
}

// A status and a stored refresh token are needed to renew or end a session;
// a keychain that cannot be read is a failure, never an absent token.
platform::KeychainRead<std::string> storedRefreshToken()
{
    const auto status = AuthStatus::current();
    if (!status) return std::nullopt;
    return status->refreshToken();
}

std::optional<std::string> currentTenant()
{
    auto user = User::current();
    return user ? std::optional(user->tenant()) : std::nullopt;
}

template <class Completion, class Value>
void completeOnMain(Completion completion, Value value)
{
    if (!completion) return;
    platform::DispatchQueue::main().async(
        [completion = std::move(completion), value = std::move(value)]() mutable { completion(std::move(value)); });
}

// The session a renewal renews: the refresh token sent, and the mark and
// realm read with it, at one moment.
struct Renewing {
    std::string refreshToken;
    std::optional<std::string> mark;
    std::optional<std::string> realm;
};

// The renewal's tokens, stored into the session it renewed alone; when the
// device refuses them, `refusal` names the store or lock, and why.
std::expected<std::shared_ptr<AuthStatus>, AuthStatus::RenewalRefused> store(const TokenResponse& tokens,
                                                                            const Renewing& renewing, std::string& refusal)
{
    return AuthStatus::renew(tokens.accessToken, tokens.expiresIn, tokens.refreshToken, tokens.refreshExpiresIn,
                             renewing.mark, renewing.realm, &refusal);
}

// A renewal the identity server granted but the keychain refused to keep.
// The server has spent the stored refresh token for it: the next renewal of
// the same session stores these tokens instead of sending the spent one.
struct UnstoredRenewal {
    TokenResponse tokens;
    std::chrono::system_clock::time_point answered;
    SessionStamp session;
    Renewing renewing;
};

std::mutex unstoredMutex;
std::optional<UnstoredRenewal>& unstoredRenewal()
{
    static auto* value = new std::optional<UnstoredRenewal>;
    return *value;
}

// The tokens with their lifetimes counted from the answer, not from now. A
// lifetime may be any count of seconds: what is left of it is never below
// zero, and is counted without going past either end of the integer.
TokenResponse aged(const UnstoredRenewal& renewal)
{
    const auto elapsed = std::max<std::int64_t>(
        0, std::chrono::duration_cast<std::chrono::seconds>(platform::Clock::current()->now() - renewal.answered).count());
    const auto left = [elapsed](std::int64_t lifetime) { return lifetime > elapsed ? lifetime - elapsed : 0; };
    auto tokens = renewal.tokens;
    tokens.expiresIn = left(tokens.expiresIn);
    tokens.refreshExpiresIn = left(tokens.refreshExpiresIn);
    return tokens;
}

// Completes a granted renewal: the tokens stored, the current user's status.
void completeRenewal(const std::shared_ptr<AuthStatus>& status, const AuthServiceImpl::RefreshCompletion& completion)
{
    auto user = User::current();
    if (user) user->setAuthStatus(status);
    if (completion) completion(user);
}

// The identity server's answer to a refresh of an ended session: 400 with
// "Session not active" or "Refresh token expired".
bool sessionEnded(const AuthError& error)
{
    auto server = error.serverError();
    if (!server || server->status() != ServerError::ServerErrorStatus::badRequest || !server->responseBody()) return false;
    const auto& body = *server->responseBody();
    const auto json = platform::parseAnswerJSON(std::string_view(reinterpret_cast<const char*>(body.data()), body.size()));
    if (!json) return false;
    auto answer = TokenResponseError::fromJSON(*json);
    return answer && answer->meansSessionExpired();
}

} // namespace

std::optional<std::string> AuthServiceImpl::tokenURL(bool logout, const std::optional<std::string>& tenant) const
{
    // The realm is one path segment: everything but letters, digits and
    // "-._~" is escaped, so a tenant name cannot reach another path.
    const auto realm = tenant ? lowercased(platform::percentEncode(*tenant)) : networking->defaultTenant();
    auto url = removingPlaceholders(networking->baseURL()) + "auth/realms/" + realm + "/protocol/openid-connect/"
               + (logout ? "logout" : "token");
    if (!isLink(url)) return std::nullopt;
    return url;
}

void AuthServiceImpl::signIn(const std::string& username, const std::string& password,
                             const std::optional<std::string>& tenant, SignInCompletion completion)
{
    // Without a user service the signed-in user could not be read: the
    // password is not sent at all.
    if (!userService) return completeOnMain(std::move(completion), std::unexpected(AuthError::server(ServerError::ServerErrorStatus::unknown)));
    auto url = tokenURL(false, tenant);
    if (!url) return completeOnMain(std::move(completion), std::unexpected(AuthError::server(ServerError::ServerErrorStatus::notFound)));
    // The user query goes to the tenant as given, not lower-cased.
    const auto userTenant = Tenant::custom(tenant.value_or(networking->defaultTenant()));
    auto users = userService;
    if (!completion) completion = [](auto) {};
    const SignInStamp signIn;
    networking->post<TokenResponse, AuthError>(
        *url, TokenBody::signIn(clientId(), username, password).toJSON(), ParameterEncoding::urlEncodedForm,
        [users, userTenant, tenant, signIn, completion = std::move(completion)](std::expected<TokenResponse, AuthError> answer) {
            // A session granted but never stored is ended where it was made:
            // no copy of its refresh token is left to end it later.
            const auto unkept = [tenant](const TokenResponse& tokens) {
                if (!tokens.refreshToken.empty()) AuthStatus::tellEnded(tokens.refreshToken, tenant);
            };
            if (!signIn.isCurrent()) {
                if (answer) unkept(*answer);
                return completion(std::unexpected(endedSessionError()));
            }
            if (!answer) {
                if (answer.error().isServer(ServerError::ServerErrorStatus::unauthorized))
                    return completion(std::unexpected(AuthError::badCredentials()));
                return completion(std::unexpected(answer.error()));
            }
            // The new person is read with the new bearer; nothing is stored
            // until both are there.
            (void)users->me(userTenant, answer->accessToken,
                            [signIn, unkept, tokens = *answer, completion](std::expected<std::shared_ptr<User>, AuthError> user) {
                                if (!signIn.isCurrent()) {
                                    unkept(tokens);
                                    return completion(std::unexpected(endedSessionError()));
                                }
                                if (!user) {
                                    unkept(tokens);
                                    return completion(std::unexpected(user.error()));
                                }
                                if (auto kept = User::signIn(*user, tokens.accessToken, tokens.expiresIn,
                                                             tokens.refreshToken, tokens.refreshExpiresIn, true);
                                    !kept) {
                                    unkept(tokens);
                                    return completion(std::unexpected(unkeptSessionError(kept.error())));
                                }
                                completion(*user);
                                platform::NotificationCenter::defaultCenter().post(Notifications::userLoggedIn, *user);
                            });
        });
}

void AuthServiceImpl::refreshToken(RefreshCompletion completion)
{
    {
        std::unique_lock lock(unstoredMutex);
        if (auto& unstored = unstoredRenewal(); unstored && !unstored->session.isCurrent()) unstored.reset();
        if (auto& unstored = unstoredRenewal()) {
            auto tokens = aged(*unstored);
            std::string refusal;
            auto status = store(tokens, unstored->renewing, refusal);
            if (status || status.error() == AuthStatus::RenewalRefused::notThisSession) unstored.reset();
            lock.unlock();
            if (!status) {
                if (status.error() == AuthStatus::RenewalRefused::notThisSession) (void)User::followHome();
                return completeOnMain(std::move(completion),
                                      std::unexpected(status.error() == AuthStatus::RenewalRefused::notThisSession
                                                          ? endedSessionError()
                                                          : unstoredSessionError(refusal)));
            }
            const auto renewed = *status;
            if (!completion) completion = [](auto) {};
            return platform::DispatchQueue::main().async(
                [renewed, completion = std::move(completion)] { completeRenewal(renewed, completion); });
        }
    }
    // The refresh token with the mark of its session, read at one moment.
    std::optional<AuthStatus::Stored> stored;
    if (AuthStatus::current()) {
        auto read = AuthStatus::stored();
        // Not read is not absent: the session stays as stored, and the
        // failure is no "unauthorized" that would sign the person out.
        if (!read) return completeOnMain(std::move(completion), std::unexpected(unreadSessionError()));
        stored = std::move(*read);
    }
    if (!stored || !stored->refreshToken()) {
        return completeOnMain(std::move(completion),
                              std::unexpected(AuthError::server(ServerError::ServerErrorStatus::unauthorized)));
    }
    // The keychain holds another session than the person signed in here
    // (another program signed in or out): it is not this person's to renew,
    // and this program follows the home.
    if (const auto user = signedInUser(); user && user->sessionMark && user->sessionMark != stored->mark()) {
        (void)User::followHome();
        return completeOnMain(std::move(completion), std::unexpected(endedSessionError()));
    }
    const auto tenant = currentTenant();
    auto url = tokenURL(false, tenant);
    if (!url) return completeOnMain(std::move(completion), std::unexpected(AuthError::server(ServerError::ServerErrorStatus::notFound)));
    auto users = userService;
    const SessionStamp session;
    Renewing renewing{*stored->refreshToken(), stored->mark(), tenant};
    networking->post<TokenResponse, AuthError>(
        *url, TokenBody::refresh(clientId(), renewing.refreshToken).toJSON(), ParameterEncoding::urlEncodedForm,
        [users, session, renewing, completion = std::move(completion)](std::expected<TokenResponse, AuthError> answer) {
            // The session it renewed has ended (a sign-out, another person's
            // sign-in): its tokens are not stored, nobody is signed out again.
            if (!session.isCurrent()) {
                // Granted, the new tokens would never be sent: they end here.
                if (answer) AuthStatus::tellEnded(answer->refreshToken, renewing.realm);
                if (completion) completion(std::unexpected(endedSessionError()));
                return;
            }
            if (answer) {
                std::string refusal;
                auto status = store(*answer, renewing, refusal);
                if (!status && status.error() == AuthStatus::RenewalRefused::notThisSession) {
                    // Another program signed in or out meanwhile: the grant
                    // was ended, and this program follows the home.
                    (void)User::followHome();
                    if (completion) completion(std::unexpected(endedSessionError()));
                    return;
                }
                if (!status) {
                    // Kept for the next renewal of this session, which
                    // stores them rather than spending the old token again.
                    {
                        std::lock_guard lock(unstoredMutex);
                        unstoredRenewal() = UnstoredRenewal{*answer, platform::Clock::current()->now(), session, renewing};
                    }
                    if (completion) completion(std::unexpected(unstoredSessionError(refusal)));
                    return;
                }
                completeRenewal(*status, completion);
                return;
            }
            if (sessionEnded(answer.error())) {
                // The end of a session the home no longer holds (another
                // program signed in or out meanwhile) ends nothing here:
                // this program follows the home, shows nothing and signs
                // nobody out.
                if (!User::followHome()) {
                    if (completion) completion(std::unexpected(endedSessionError()));
                    return;
                }
                if (completion) completion(std::unexpected(AuthError::server(ServerError::ServerErrorStatus::sessionExpired)));
                if (users) users->logout();
                return;
            }
            if (completion) completion(std::unexpected(answer.error()));
        });
}

void AuthService::refreshToken(std::function<void(std::expected<void, RefreshFailure>)> completion)
{
    refreshToken(RefreshCompletion([completion = std::move(completion)](std::expected<std::shared_ptr<User>, AuthError> result) {
        if (result) return completion({});
        auto error = std::make_shared<AuthError>(result.error());
        completion(std::unexpected(RefreshFailure{error->serverError(), error}));
    }));
}

void AuthServiceImpl::logout(LogoutCompletion completion)
{
    const auto stored = storedRefreshToken();
    if (!stored) {
        // Told as soon as the session's removal can read its refresh token.
        AuthStatus::oweIdentityServerNotice(currentTenant());
        return completeOnMain(std::move(completion), std::unexpected(unreadSessionServerError()));
    }
    const auto& refreshToken = *stored;
    if (!refreshToken) return;
    // Told here: the session's removal does not tell it again.
    AuthStatus::noteEndTold();
    logoutRefreshToken(*refreshToken, currentTenant(), std::move(completion));
}

void AuthServiceImpl::logoutRefreshToken(const std::string& refreshToken, const std::optional<std::string>& tenant,
                             LogoutCompletion completion)
{
    auto url = tokenURL(true, tenant);
    if (!url) return completeOnMain(std::move(completion), std::unexpected(ServerError(ServerError::ServerErrorStatus::notFound)));
    // Only the status counts: the identity server answers 204 with no body.
    networking->post(*url, TokenBody::signOut(clientId(), refreshToken).toJSON(), ParameterEncoding::urlEncodedForm,
                     std::function([completion = std::move(completion)](std::expected<std::string, ServerError> answer) {
                         if (!completion) return;
                         if (answer) return completion({});
                         completion(std::unexpected(answer.error()));
                     }));
}

} // namespace plexa
