/*
 * Builds the fixture the network tests run on. Each test gets a Network aimed at a fresh
 * LoopbackPlatform session, with "halvane" as its default tenant, and a StandInAuthService
 * registered as the token-refresh service. SetUp clears the current auth status and user lookup
 * before building them. TearDown unregisters both lookups and resets the auth state and clock, so
 * no test's global state reaches the next. StandInAuthService posts a refresh grant to the peer's
 * token URL, stores what it gets back through AuthStatus::init and turns two known bad-request
 * descriptions into sessionExpired. Helpers sign a user in, turn on file logging, search logged
 * lines and wait on the main run loop.
 */
#pragma once
// A Network over the loopback platform, with the signed-in state under the
// test's control, and a stand-in authentication service that renews tokens
// against the loopback identity server the way the real one does.

#include <atomic>
#include <optional>

#include "platform/dispatch/Clock.h"
#include "services/auth/AuthStatus.h"
#include "services/auth/TokenMessages.h"
#include "services/auth/TokenRefreshService.h"
#include "services/common/Network.h"
#include "services/common/SignedInUser.h"
#include "services/common/tests/LoopbackPlatform.h"
#include "services/common/tests/TestHome.h"

namespace plexa::testing {

// The installation service's answer the network tests fetch.
inline const nlohmann::json kInstallation = {{"installation", {{"__typename", "Installation"}, {"id", "rq:installation#1"}}}};

// The refresh service a test's Network renews through. Its call counter lets tests show that a
// path never asked for renewal.
class StandInAuthService final : public TokenRefreshService {
public:
    StandInAuthService(std::shared_ptr<Networking> network, std::string tokenURL)
        : network_(std::move(network)), tokenURL_(std::move(tokenURL))
    {
    }

    void refreshToken(std::function<void(std::expected<void, RefreshFailure>)> completion) override
    {
        // Counts every request, including ones that fail at once for lack of a refresh token. The
        // counter is atomic, so tests can read it without a lock.
        ++calls;
        auto status = AuthStatus::current();
        // With no current status, or one that holds no refresh token, the refresh fails at once as
        // unauthorized and nothing is sent.
        auto refreshToken = status ? status->refreshToken().value() : std::nullopt;
        if (!refreshToken) {
            completion(std::unexpected(RefreshFailure{ServerError(ServerError::ServerErrorStatus::unauthorized), nullptr}));
            return;
        }
        // The refresh grant goes out as a URL-encoded form to the token URL given at construction,
        // with "IOS:test" as the client identifier passed to TokenBody::refresh.
        network_->post<TokenResponse>(
            tokenURL_, TokenBody::refresh("IOS:test", *refreshToken).toJSON(), ParameterEncoding::urlEncodedForm,
            [completion](std::expected<TokenResponse, ServerError> answer) {
                if (answer) {
                    // On success the stored session is replaced with the new tokens and their
                    // lifetimes before the caller hears of it, so a retried request picks up the
                    // new token.
                    AuthStatus::init(answer->accessToken, answer->expiresIn, answer->refreshToken, answer->refreshExpiresIn);
                    return completion({});
                }
                auto error = answer.error();
                // Only a 400 that carries a body is examined. If it decodes as a token error whose
                // description is "Session not active" or "Refresh token expired", the failure
                // becomes sessionExpired; any other failure passes on unchanged.
                if (error.status() == ServerError::ServerErrorStatus::badRequest && error.responseBody()) {
                    const auto& body = *error.responseBody();
                    auto decoded = TokenResponseError::fromJSON(
                        nlohmann::json::parse(std::string(body.begin(), body.end()), nullptr, false));
                    if (decoded && (decoded->errorDescription == "Session not active"
                                    || decoded->errorDescription == "Refresh token expired")) {
                        error = ServerError(ServerError::ServerErrorStatus::sessionExpired);
                    }
                }
                completion(std::unexpected(RefreshFailure{error, nullptr}));
            });
    }

    std::atomic<int> calls = 0;

private:
    // Shared with the fixture's network, so this service keeps that Network alive as long as the
    // service itself lives.
    std::shared_ptr<Networking> network_;
    std::string tokenURL_;
};

class NetworkFixture : public LoggingHome {
protected:
    void SetUp() override
    {
        LoggingHome::SetUp();
        // Forgetting any saved status and user first means the Network built below starts signed
        // out.
        detail::forgetCurrentAuthStatus();
        setSignedInUserLookup(nullptr);
        // The session's base URL template has a %@ where the tenant goes into the host, and
        // "halvane" fills it when nothing else decides the tenant.
        network = Network::make(peer.baseURL(), "halvane");
        auth = std::make_shared<StandInAuthService>(
            network, peer.url("/auth/realms/halvane/protocol/openid-connect/token"));
        // The lookup holds its own copy of the shared pointer, so the service stays alive while it
        // is registered, even after a test resets `auth`.
        setTokenRefreshServiceLookup([auth = auth] { return auth; });
    }

    void TearDown() override
    {
        // Undoes every global the fixture or a test may have set: the two lookups, the auth state
        // and any substituted clock.
        setTokenRefreshServiceLookup(nullptr);
        setSignedInUserLookup(nullptr);
        AuthStatus::resetAuthState();
        platform::Clock::setCurrent(nullptr);
        LoggingHome::TearDown();
    }

    // A user of the tenant signed in with the token.
    void signIn(std::string tenant = "halvane", std::string token = "token-1", std::int64_t expiresIn = 300)
    {
        // The user lookup decides the tenant that Tenant::Case::automatic resolves to.
        // AuthStatus::init supplies the bearer token, with refresh token "refresh-1" valid for
        // 1800 seconds.
        setSignedInUserLookup([tenant] { return SignedInUser{tenant}; });
        AuthStatus::init(token, expiresIn, std::string("refresh-1"), 1800);
    }

    void enableLogging() { LogConfig::default_()->setWriteToFile(true); }
    bool logged(std::string_view text) const
    {
        // A substring search over every line sent to the system log so far; file logging must be
        // on for lines to arrive there.
        return std::ranges::any_of(systemLines, [&](const std::string& line) { return line.find(text) != std::string::npos; });
    }

    // Runs the main loop until the completion has a value.
    template <class T>
    static T wait(std::optional<T>& slot)
    {
        // When the loop gives up, the failure is recorded and an unknown error is returned, so
        // callers can keep checking without reading an empty slot.
        EXPECT_TRUE(runMainUntil([&] { return slot.has_value(); })) << "no completion";
        return slot ? *slot : T(std::unexpected(ServerError(ServerError::ServerErrorStatus::unknown)));
    }

    // Runs one query against the installation service and waits on the main queue. The default
    // policy skips the cache, so each call reaches the peer unless a test asks for a cache policy.
    template <GraphQLOperation O>
    std::expected<typename O::Data, ServerError>
    fetch(const O& query, Tenant tenant = Tenant::Case::automatic,
          platform::graphql::CachePolicy policy = platform::graphql::CachePolicy::fetchIgnoringCacheData)
    {
        std::optional<std::expected<typename O::Data, ServerError>> result;
        network->fetch(Service::Case::installation, tenant, query, platform::DispatchQueue::main(), policy,
                       std::function([&](std::expected<typename O::Data, ServerError> r) { result = std::move(r); }));
        return wait(result);
    }

    // A new session for each test, so requests(), calls() and scripts hold only this test's
    // traffic.
    LoopbackPlatform peer;
    std::shared_ptr<Network> network;
    std::shared_ptr<StandInAuthService> auth;
};

} // namespace plexa::testing
