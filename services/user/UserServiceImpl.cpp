#include "services/user/UserServiceImpl.h"

#include <chrono>

#include "platform/dispatch/Clock.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/foundation/Calendar.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/URL.h"
#include "platform/media/Image.h"
#include "platform/net/HTTPClient.h"
#include "platform/net/ServiceRequestBounds.h"
#include "platform/net/HTTPCookieStorage.h"
#include "platform/security/SessionLock.h"
#include "platform/net/MultipartForm.h"
#include "services/api/InstallationAPI.h"
#include "services/api/UserAPI.h"
#include "services/auth/AuthService.h"
#include "services/common/JSON.h"
#include "services/common/Keychain.h"
#include "services/common/Log.h"
#include "services/common/Network.h"
#include "services/common/Plexa.h"
#include "services/common/ResultWithoutValue.h"
#include "services/auth/SessionErrors.h"
#include "services/common/SignedInUser.h"
#include "services/messaging/services/MessagingService.h"

namespace plexa {

namespace {

// The store mutation that files the avatar part, sent as it is.
constexpr std::string_view kAvatarMutation
    = R"({ "query": "mutation { storeResource(input: { bucketId: \"rq:bucket:vextra#avatar\" partName: \"avatar\" detectMediaType: true overwrite: true }) { resource { name } } }" })";

// A year of seconds: the cookie's lifetime when the token gives none.
constexpr std::int64_t kDefaultCookieLifetime = 31556926;

// The tenant a sign-in, a registration or a reset goes to: none stands for the default.
Tenant tenantOrDefault(const Tenant& tenant, const std::string& defaultTenant)
{
    return tenant.kind() == Tenant::Case::none ? Tenant::custom(defaultTenant) : tenant;
}

AuthError unreadableUser(const DecodingError& error)
{
    return AuthError::server(ServerError::deserialization(std::make_shared<DecodingError>(error)));
}

template <class RoleView>
std::expected<std::vector<Role>, DecodingError> userRoles(const std::vector<RoleView>& views)
{
    std::vector<Role> roles;
    for (const auto& view : views) {
        auto name = view.name();
        if (!name) return std::unexpected(name.error());
        const auto privileges = view.privileges();
        if (!privileges) return std::unexpected(privileges.error());
        const auto mask = privileges->fragments().privilegesFragment().mask();
        if (!mask) return std::unexpected(mask.error());
        roles.push_back(Role{std::move(*name), Privileges::fromMask(*mask)});
    }
    return roles;
}

// Replaces the user's additional properties, workspaces and roles with the
// answer's (each none when the answer has none).
template <class UserView>
std::expected<void, DecodingError> applyUserParts(User& user, const UserView& view)
{
    std::optional<nlohmann::json> properties;
    if (const auto additional = view.additionalProperties()) {
        if (const auto merged = additional->dataMergedView(); merged && *merged && (*merged)->dictionary())
            properties = nlohmann::json(*(*merged)->dictionary());
    }
    std::optional<std::vector<Workspace>> workspaces;
    if (const auto entries = view.workspaceRoles()) {
        workspaces.emplace();
        for (const auto& entry : *entries) {
            const auto workspace = entry.workspace();
            if (!workspace) return std::unexpected(workspace.error());
            auto id = workspace->id();
            if (!id) return std::unexpected(id.error());
            auto name = workspace->name();
            if (!name) return std::unexpected(name.error());
            std::optional<std::vector<Role>> roles;
            if (const auto views = entry.roles()) {
                auto converted = userRoles(*views);
                if (!converted) return std::unexpected(converted.error());
                roles = std::move(*converted);
            }
            workspaces->push_back(Workspace::init(std::move(*id), std::move(*name), std::move(roles)));
        }
    }
    std::optional<std::vector<Role>> roles;
    if (const auto views = view.roles()) {
        auto converted = userRoles(*views);
        if (!converted) return std::unexpected(converted.error());
        roles = std::move(*converted);
    }
    user.setAdditionalProperties(std::move(properties));
    user.setWorkspaces(std::move(workspaces));
    user.setRoles(std::move(roles));
    return {};
}

std::optional<std::shared_ptr<JSON>> userPropertiesJSON(const std::optional<nlohmann::json>& dictionary)
{
    if (!dictionary || !dictionary->is_object()) return std::nullopt;
    return std::make_shared<JSON>(dictionary->get<JSON::Dictionary>());
}

// The address with the tenant and "." in place of "%@", when the tenant is
// a host label and the result is a URL.
std::optional<platform::URL> tenantBaseAddress(const std::string& baseURL, const std::string& tenant)
{
    if (!isHostLabel(tenant)) return std::nullopt;
    return platform::URL::parse(replacingPlaceholder(baseURL, tenant + "."));
}

using UserAnswer = std::expected<MeQuery::Data::Me, AuthError>;

// The user query, with headers of its own: the answer's user, or why there is none.
std::shared_ptr<Cancellable> readUser(Networking& networking, UserResponseOptions options, const Tenant& tenant,
                                      platform::HTTPHeaders headers, std::function<void(UserAnswer)> completion)
{
    using Query = MeQuery;
    const Query query(options.contains(UserResponseOptions::withAdditionalProperties),
                      options.contains(UserResponseOptions::withWorkspaces), options.contains(UserResponseOptions::withRoles));
    return networking.fetch<Query, AuthError>(
        Service::Case::user, tenant, query, platform::DispatchQueue::main(),
        platform::graphql::CachePolicy::fetchIgnoringCacheData, std::move(headers),
        [completion = std::move(completion)](std::expected<Query::Data, AuthError> result) {
            if (!result) return completion(std::unexpected(result.error()));
            auto answer = result->me();
            if (!answer) return completion(std::unexpected(AuthError::server(ServerError::ServerErrorStatus::emptyResponse)));
            completion(std::move(*answer));
        });
}

} // namespace

UserServiceImpl::UserServiceImpl(std::shared_ptr<Networking> networking, std::shared_ptr<MessagingService> messagingService,
                                 UserResponseOptions options)
    : networking_(std::move(networking)), messagingService_(std::move(messagingService)), options_(options)
{
}

void UserServiceImpl::authenticate(const std::string& email, const std::string& password, const Tenant& tenant, bool save,
                                   UserCompletion completion)
{
    // Whoever is signed in stays until the new user and tokens are stored together.
    const SignInStamp signIn;
    using Mutation = AuthenticateUserMutation;
    const Mutation mutation(email, password, options_.contains(UserResponseOptions::withAdditionalProperties),
                            options_.contains(UserResponseOptions::withWorkspaces),
                            options_.contains(UserResponseOptions::withRoles));
    auto self = shared_from_this();
    const auto target = tenantOrDefault(tenant, networking_->defaultTenant());
    // The realm whose identity server grants the session: the tenant the
    // credentials go to.
    const auto realm = target.resolved(networking_->defaultTenant());
    // The credentials go without the bearer of whoever is signed in.
    (void)networking_->perform<Mutation, AuthError>(
        Service::Case::user, target, mutation, platform::DispatchQueue::main(), platform::HTTPHeaders{{"Authorization", ""}},
        [self, save, signIn, realm, completion = std::move(completion)](std::expected<Mutation::Data, AuthError> result) {
            if (!completion) return;
            // The refresh token of the session the answer grants, when it can be read.
            const auto granted = [&]() -> std::optional<std::string> {
                const auto answer = result ? result->authenticateUser() : std::nullopt;
                const auto auth = answer ? std::optional(answer->auth()) : std::nullopt;
                return auth && *auth ? (*auth)->refreshToken() : std::nullopt;
            }();
            // A failure after a grant leaves the session granted but never
            // stored: it is ended where it was made, since no copy of its
            // refresh token is left to end it later.
            const auto failed = [&](AuthError error) {
                if (granted && !granted->empty()) AuthStatus::tellEnded(*granted, realm);
                completion(std::unexpected(std::move(error)));
            };
            if (!signIn.isCurrent()) return failed(endedSessionError());
            if (!result) return failed(result.error());
            const auto answer = result->authenticateUser();
            if (!answer) return failed(AuthError::server(ServerError::ServerErrorStatus::emptyResponse));
            const auto userView = answer->user();
            if (!userView) return failed(unreadableUser(userView.error()));
            const auto auth = answer->auth();
            if (!auth) return failed(unreadableUser(auth.error()));
            const auto accessToken = auth->accessToken();
            if (!accessToken) return failed(unreadableUser(accessToken.error()));
            auto user = User::make(userView->fragments().mobileUserFieldsFragment());
            if (!user) return failed(unreadableUser(user.error()));
            if (auto applied = applyUserParts(**user, *userView); !applied) return failed(unreadableUser(applied.error()));
            const auto expiresIn = auth->expiresIn();
            if (auto kept = User::signIn(*user, *accessToken, expiresIn, auth->refreshToken(), std::nullopt, save); !kept)
                return failed(unkeptSessionError(kept.error()));
            self->setAuthCookie(expiresIn);
            if (self->messagingService_) self->messagingService_->register_(std::nullopt, std::nullopt);
            completion(*user);
        });
}

void UserServiceImpl::register_(const std::shared_ptr<User>& user, const std::string& password, const Tenant& tenant,
                                UserCompletion completion)
{
    std::optional<std::vector<std::string>> workspaceIds;
    if (const auto& workspaces = user->workspaces()) {
        workspaceIds.emplace();
        for (const auto& workspace : *workspaces) workspaceIds->push_back(workspace.id);
    }
    using Mutation = RegisterFullUserMutation;
    const Mutation mutation(user->email(), password, user->firstName().value_or(""), user->lastName().value_or(""),
                            user->externalId(), user->phoneNumber(), user->language(), user->country(),
                            userPropertiesJSON(user->additionalProperties()), user->labels(), std::move(workspaceIds));
    // The sign-in gets the tenant's word as the caller meant it: none gives
    // no word (the identity server's default realm).
    const auto signInTenant = tenant.resolved(networking_->defaultTenant());
    (void)networking_->perform<Mutation, AuthError>(
        Service::Case::user, tenantOrDefault(tenant, networking_->defaultTenant()), mutation, platform::DispatchQueue::main(),
        [email = user->email(), password, signInTenant, completion = std::move(completion)](
            std::expected<Mutation::Data, AuthError> result) {
            if (!result) {
                if (completion) completion(std::unexpected(result.error()));
                return;
            }
            const auto auth = Plexa::authService();
            if (!auth) {
                if (completion) completion(std::unexpected(AuthError::server(ServerError::ServerErrorStatus::unknown)));
                return;
            }
            auth->signIn(email, password, signInTenant, completion);
        });
}

std::shared_ptr<Cancellable> UserServiceImpl::assign(const Workspace& to, UserCompletion completion)
{
    const auto current = User::current();
    if (!current) {
        Log("Cannot self user assign to workspace " + to.name + ". No user connected...", LogLevel::error);
        return nullptr;
    }
    auto self = shared_from_this();
    const SessionStamp session;
    return assign(current, to, [self, session, completion](std::expected<std::shared_ptr<User>, AuthError> result) {
        if (!result || !session.isCurrent()) {
            if (completion) completion(std::unexpected(result ? endedSessionError() : result.error()));
            return;
        }
        (void)self->me(Tenant::Case::automatic, completion);
    });
}

std::shared_ptr<Cancellable> UserServiceImpl::assign(const std::shared_ptr<User>& user, const Workspace& to,
                                                     UserCompletion completion)
{
    if (!user->id()) {
        Log("Cannot assign user to workspace " + to.name + ". No id avalible for user", LogLevel::error);
        return nullptr;
    }
    using Mutation = AssignUsersToWorkspacesMutation;
    return networking_->perform<Mutation, AuthError>(
        Service::Case::user, Tenant::Case::automatic, Mutation({*user->id()}, {to.id}), platform::DispatchQueue::main(),
        [user, completion = std::move(completion)](std::expected<Mutation::Data, AuthError> result) {
            if (!completion) return;
            if (!result) return completion(std::unexpected(result.error()));
            completion(user);
        });
}

std::shared_ptr<Cancellable> UserServiceImpl::me(const Tenant& tenant, UserCompletion completion)
{
    if (!AuthStatus::current()) return nullptr;
    const SessionStamp session;
    return readUser(*networking_, options_, tenant, {}, [session, completion = std::move(completion)](UserAnswer answer) {
        if (!completion) return;
        if (!session.isCurrent()) return completion(std::unexpected(endedSessionError()));
        // Refused for a session the home no longer holds (another program
        // signed in or out): it ends nothing here, and this program follows
        // the home.
        if (!answer && answer.error().isServer(ServerError::ServerErrorStatus::unauthorized) && !User::followHome())
            return completion(std::unexpected(endedSessionError()));
        if (!answer) return completion(std::unexpected(answer.error()));
        auto user = User::currentUpdated(answer->fragments().mobileUserFieldsFragment());
        if (!user) return completion(std::unexpected(unreadableUser(user.error())));
        if (auto applied = applyUserParts(**user, *answer); !applied)
            return completion(std::unexpected(unreadableUser(applied.error())));
        // An answer for a session the home no longer holds stores nothing.
        if (auto kept = (*user)->keep(); !kept)
            return completion(std::unexpected(kept.error().otherSession ? endedSessionError()
                                                                        : unstoredSessionError(kept.error().reason)));
        completion(*user);
    });
}

std::shared_ptr<Cancellable> UserServiceImpl::me(const Tenant& tenant, const std::string& accessToken,
                                                 UserCompletion completion)
{
    return readUser(*networking_, options_, tenant, platform::HTTPHeaders{{"Authorization", "Bearer " + accessToken}},
                    [completion = std::move(completion)](UserAnswer answer) {
                        if (!completion) return;
                        if (!answer) return completion(std::unexpected(answer.error()));
                        auto user = User::make(answer->fragments().mobileUserFieldsFragment());
                        if (!user) return completion(std::unexpected(unreadableUser(user.error())));
                        if (auto applied = applyUserParts(**user, *answer); !applied)
                            return completion(std::unexpected(unreadableUser(applied.error())));
                        completion(*user);
                    });
}

void UserServiceImpl::update(const std::shared_ptr<User>& user, UserCompletion completion)
{
    if (!user->id() || !user->firstName() || !user->lastName()) return;
    const auto& id = *user->id();
    if (user->needDeleteExternalId()) {
        Log("External id for user '" + id + "' has been set to null, need to delete it.", LogLevel::info);
        const auto prefix = "Delete external id of user response '" + id + "' (" + *user->firstName() + " "
            + *user->lastName() + ") : ";
        (void)networking_->perform<DeleteExternalIdMutation, ServerError>(
            Service::Case::user, Tenant::Case::automatic, DeleteExternalIdMutation(id), platform::DispatchQueue::main(),
            [prefix](const std::expected<DeleteExternalIdMutation::Data, ServerError>& result) {
                if (!result) return Log(prefix + result.error().description(), LogLevel::info);
                const nlohmann::json& data = result->resultFields();
                Log(prefix + data.dump(), LogLevel::info);
            });
    }
    using Mutation = UpdateFullUserMutation;
    const Mutation mutation(id, *user->firstName(), *user->lastName(), user->externalId(), user->language(),
                            user->country(), user->phoneNumber(), userPropertiesJSON(user->additionalProperties()),
                            options_.contains(UserResponseOptions::withAdditionalProperties));
    const SessionStamp session;
    (void)networking_->perform<Mutation, AuthError>(
        Service::Case::user, Tenant::Case::automatic, mutation, platform::DispatchQueue::main(),
        [user, session, completion = std::move(completion)](std::expected<Mutation::Data, AuthError> result) {
            if (!result || !session.isCurrent()) {
                if (completion) completion(std::unexpected(result ? endedSessionError() : result.error()));
                return;
            }
            user->save();
            if (completion) completion(user);
        });
}

void UserServiceImpl::update(std::shared_ptr<const platform::Image> avatar, const std::shared_ptr<User>& for_,
                             ServerCompletion completion)
{
    if (!for_->id() || !for_->avatar()) {
        Log("Cannot update avatar, the user need an id.", LogLevel::error);
        return;
    }
    const auto link = platform::URL::parse(*for_->avatar());
    const auto fileName = platform::lastPathComponent(link ? link->path() : *for_->avatar());
    const auto jpeg = avatar ? avatar->jpegData(1.0) : std::unexpected(std::string("no image"));
    if (!jpeg) {
        Log("Cannot convert UIImage to data.", LogLevel::error);
        return;
    }
    auto self = shared_from_this();
    auto finish = [completion = std::move(completion)](std::expected<void, ServerError> outcome) {
        if (completion) completion(std::move(outcome));
    };
    const auto endpoint = Service(Service::Case::store).url(networking_->baseURL(), for_->tenant());
    if (!endpoint) {
        platform::DispatchQueue::main().async(
            [finish = std::move(finish)] { finish(std::unexpected(ServerError(ServerError::ServerErrorStatus::notFound))); });
        return;
    }
    platform::MultipartForm form;
    if (!form.add({"avatar", std::string(jpeg->begin(), jpeg->end()), fileName, "image/jpeg"})) {
        platform::DispatchQueue::main().async([finish = std::move(finish)] {
            finish(std::unexpected(ServerError::serialization(std::make_shared<DecodingError>("the file name cannot be sent"))));
        });
        return;
    }
    (void)form.add({"graphql", std::string(kAvatarMutation), "mutation.graphql", "application/graphql"});
    platform::HTTPRequest request(*endpoint, "POST");
    request.headers = networking_->getHeaders();
    platform::applyUploadBounds(request);
    // The answer is read where it arrives; the main queue gets the outcome,
    // and the completion with it, to live and die there.
    platform::HTTPClient::shared().upload(
        std::move(request), form, platform::DispatchQueue::main(), nullptr, platform::DispatchQueue::global(),
        [self, finish = std::move(finish)](platform::HTTPResult result) mutable {
            std::optional<ServerError> failure;
            if (!result) {
                failure = mapURLError(result.error().rawCode(), result.error().message);
            } else if (result->statusCode < 200 || result->statusCode > 299) {
                failure = statusError(result->statusCode, result->body).value_or(ServerError::unknown());
            } else if (auto answer = multipartAnswer(result->statusCode, result->body); !answer) {
                failure = errorFrom<ServerError>(answer.error());
            }
            platform::DispatchQueue::main().async([self = std::move(self), finish = std::move(finish), failure] {
                if (failure) return finish(std::unexpected(*failure));
                // The user is read again; without a token state nothing is sent.
                const auto sent = self->me(Tenant::Case::automatic, [finish](auto) { finish({}); });
                if (!sent) finish({});
            });
        });
}

void UserServiceImpl::resetForgottenPassword(const std::string& email, const Tenant& tenant, ServerCompletion completion)
{
    using Mutation = GenerateTokenToResetUserForgottenPasswordMutation;
    (void)networking_->perform<Mutation, ServerError>(
        Service::Case::user, tenantOrDefault(tenant, networking_->defaultTenant()), Mutation(email), platform::DispatchQueue::main(),
        [completion = std::move(completion)](std::expected<Mutation::Data, ServerError> result) {
            completeWithoutValueOrError(completion, result);
        });
}

void UserServiceImpl::changePassword(const std::string& newPassword, const std::string& oldPassword,
                                     AuthCompletion completion)
{
    using Mutation = ChangePasswordMutation;
    (void)networking_->perform<Mutation, AuthError>(
        Service::Case::user, Tenant::Case::automatic, Mutation(oldPassword, newPassword), platform::DispatchQueue::main(),
        [completion = std::move(completion)](std::expected<Mutation::Data, AuthError> result) {
            completeWithoutValueOrError(completion, result);
        });
}

void UserServiceImpl::changeEmail(const std::string& email, AuthCompletion completion)
{
    using Mutation = ChangeEmailMutation;
    const SessionStamp session;
    (void)networking_->perform<Mutation, AuthError>(
        Service::Case::user, Tenant::Case::automatic, Mutation(email), platform::DispatchQueue::main(),
        [email, session, completion = std::move(completion)](std::expected<Mutation::Data, AuthError> result) {
            if (!session.isCurrent()) {
                if (completion) completion(std::unexpected(endedSessionError()));
                return;
            }
            if (result)
                if (auto current = User::current()) current->setEmail(email);
            completeWithoutValueOrError(completion, result);
        });
}

void UserServiceImpl::logout()
{
    // Ends the session even without a current user to clear.
    SessionStamp::endSession();
    if (const auto current = User::current()) removeAuthCookies(current->tenant());
    {
        // One step for every other program: the session shown here is
        // checked, taken off the device, told and ended under the session's
        // lock, so that a session another program stores meanwhile is
        // neither removed nor told. Without the lock the end is owed.
        const auto session = platform::SessionLock::take();
        // The end is kept on the device before it is told: the stored
        // person and every token but the refresh token go first, so that a
        // program stopped after the identity server was told restores
        // nobody (a notice told twice is only refused). Where the device
        // refuses, the identity server is told by the removal below, once
        // it is made; where the home holds another session, it is not told.
        if (session && User::removeStoredSession() == User::Removal::removed) {
            // Told here, while the refresh token is still stored; the removal
            // below then tells it no more.
            if (const auto auth = Plexa::authService()) auth->logout(nullptr);
        }
        // The stored session goes whether or not a user is current: tokens
        // left behind would meet the next request, whose renewal would be
        // refused and sign out again, without end. The token state is
        // cleared in memory even where the keychain refuses the removal, so
        // nothing sent from here on (the registration below included) asks
        // for a renewal in this run.
        User::clearSignedIn();
    }
    if (messagingService_) messagingService_->register_(std::nullopt, std::nullopt);
    platform::NotificationCenter::defaultCenter().post(Notifications::userLoggedOut);
}

void UserServiceImpl::setAuthCookie(std::optional<std::int64_t> lifetime)
{
    if (!AuthStatus::current()) return;
    const auto user = User::current();
    // The token of the person signed in, by the rule of every request's bearer.
    const auto bearer = platform::sessionBearer();
    constexpr std::string_view scheme = "Bearer ";
    if (!user || !bearer || !*bearer || !(*bearer)->starts_with(scheme)) return;
    const auto token = std::optional((*bearer)->substr(scheme.size()));
    const auto address = tenantBaseAddress(networking_->baseURL(), user->tenant());
    if (!address) return;
    // The sign-in answer's lifetime may be any count of seconds: held at the clock's ends.
    const auto expires
        = platform::Calendar::adding(std::chrono::seconds(lifetime.value_or(kDefaultCookieLifetime)), platform::Clock::current()->now());
    auto cookie = platform::HTTPCookie::make(
        {std::string(kAuthCookieName), *token, "/", address->host(), expires, address->scheme() == "https"});
    if (cookie) platform::HTTPCookieStorage::shared().setCookie(*cookie);
}

void UserServiceImpl::removeAuthCookies(const std::string& tenant)
{
    const auto address = tenantBaseAddress(networking_->baseURL(), tenant);
    if (!address) return;
    auto& storage = platform::HTTPCookieStorage::shared();
    for (const auto& cookie : storage.cookies(*address)) storage.deleteCookie(cookie);
}

} // namespace plexa
