#include <algorithm>

#include <gtest/gtest.h>

#include "platform/dispatch/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "services/auth/AuthService.h"
#include "services/auth/SessionErrors.h"
#include "services/common/DeviceService.h"
#include "services/common/Keychain.h"
#include "services/common/Plexa.h"
#include "services/common/User.h"
#include "services/common/tests/NetworkFixture.h"
#include "services/messaging/services/MessagingServiceImpl.h"
#include "services/user/UserServiceImpl.h"

// The whole chain a renewal refused as "session ended" runs through, as the
// program builds it: the request interceptor, the authentication service,
// the user service's sign-out and the installation registration it sends.
// The session ends once: the identity server hears one renewal and one
// sign-out, never a loop of them.

namespace plexa {
namespace {

constexpr std::string_view kTokenKeys[] = {"Authorization", "Authorization-expire", "Authorization-refresh",
                                           "Authorization-refresh-expire"};

class EndedSessionTest : public testing::NetworkFixture {
protected:
    void SetUp() override
    {
        NetworkFixture::SetUp();
        platform::UserDefaults::setStandard(std::make_shared<platform::UserDefaults>(home / "defaults.json"));
        detail::forgetCurrentUser();
        setSignedInUserLookup([]() -> std::optional<SignedInUser> {
            auto user = User::current();
            return user ? std::optional(SignedInUser{user->tenant()}) : std::nullopt;
        });
        messaging = std::make_shared<MessagingServiceImpl>(network, std::make_shared<DeviceServiceImpl>(), nullptr);
        users = std::make_shared<UserServiceImpl>(network, messaging, UserResponseOptions{});
        service = std::make_shared<AuthServiceImpl>(network, users);
        previousAuth = Plexa::authService();
        Plexa::setAuthService(service);
        setTokenRefreshServiceLookup([service = service] { return service; });
        // The identity server has ended the session: every renewal is refused.
        peer.identity({{"refreshError", "Session not active"}});
    }
    void TearDown() override
    {
        Plexa::setAuthService(previousAuth);
        detail::forgetCurrentUser();
        platform::UserDefaults::setStandard(nullptr);
        NetworkFixture::TearDown();
    }

    // The identity server's requests so far, by grant ("password",
    // "refresh_token") or "logout".
    std::vector<std::string> identityRequests()
    {
        std::vector<std::string> kinds;
        for (const auto& request : peer.requests()) {
            const auto path = request["path"].get<std::string>();
            if (path.find("/protocol/openid-connect/") == std::string::npos) continue;
            kinds.push_back(path.ends_with("/logout") ? "logout" : request["form"].value("grant_type", "?"));
        }
        return kinds;
    }

    // Lets whatever the program would do next happen, for long enough that
    // a loop of renewals would show by the hundreds.
    static void settle() { platform::RunLoop::main().runFor(std::chrono::milliseconds(800)); }

    // What a launch does first: register the installation, through the
    // interceptor and its renewal of a stale token.
    void registerInstallation() { messaging->register_(std::nullopt, std::nullopt); }

    std::shared_ptr<MessagingServiceImpl> messaging;
    std::shared_ptr<UserServiceImpl> users;
    std::shared_ptr<AuthServiceImpl> service;
    std::shared_ptr<AuthService> previousAuth;
};

// Stale tokens and nobody signed in: defaults lost or set aside, or a
// keychain that kept the tokens when the user was cleared.
TEST_F(EndedSessionTest, ARefusedRenewalWithoutAUserEndsTheSessionOnce)
{
    for (const bool keychainWrites : {true, false}) {
        SCOPED_TRACE(keychainWrites ? "keychain writes" : "keychain read-only");
        ASSERT_TRUE(AuthStatus::init("stale", -60, std::string("refresh-ended"), 1800));
        const auto before = identityRequests().size();
        std::optional<testing::ReadOnlyKeychain> readOnly;
        if (!keychainWrites) readOnly.emplace();

        registerInstallation();
        settle();
        auto sent = identityRequests();
        sent.erase(sent.begin(), sent.begin() + static_cast<std::ptrdiff_t>(before));
        EXPECT_EQ(sent, (std::vector<std::string>{"refresh_token", "logout"}));
        // The identity server was told with the refresh token.
        const auto requests = peer.requests();
        const auto told = std::find_if(requests.rbegin(), requests.rend(), [](const nlohmann::json& request) {
            return request["path"].get<std::string>().ends_with("/logout");
        });
        ASSERT_NE(told, requests.rend());
        EXPECT_EQ((*told)["form"]["refresh_token"], "refresh-ended");
        EXPECT_EQ(AuthStatus::current(), nullptr);
        for (const auto key : kTokenKeys) {
            EXPECT_EQ(standardKeychain()->string(key).has_value(), !keychainWrites) << key;
        }

        // Later requests of the run renew nothing and tell nobody again,
        // even with the ended tokens still on the device.
        registerInstallation();
        settle();
        EXPECT_EQ(identityRequests().size(), before + 2);

        readOnly.reset();
        AuthStatus::resetAuthState();
    }
}

// A sign-in whose tokens are already stale, on an identity server whose
// session then ends: its first request asks for a renewal, which is refused.
TEST_F(EndedSessionTest, ASignInEndedByARefusedRenewalLeavesNothingAndEndsOnce)
{
    peer.identity({{"tokens", {{"expires_in", 0}}}, {"refreshError", "Session not active"}});
    std::optional<std::expected<std::shared_ptr<User>, AuthError>> result;
    service->signIn("user@halvane.test", "secret", "halvane", [&](auto answer) { result = answer; });
    ASSERT_TRUE(testing::runMainUntil([&] { return result.has_value(); }));
    ASSERT_FALSE(*result);
    EXPECT_EQ(result->error(), endedSessionError());
    settle();

    EXPECT_EQ(identityRequests(), (std::vector<std::string>{"password", "refresh_token", "logout"}));
    EXPECT_EQ(User::current(), nullptr);
    EXPECT_EQ(AuthStatus::current(), nullptr);
    for (const auto key : kTokenKeys) EXPECT_EQ(standardKeychain()->string(key), std::nullopt) << key;
}

// Person A is signed in with tokens that have gone stale; a renewal of A's
// session is under way while person B signs in ("Change user"). Whether the
// renewal was sent before B's sign-in began or while B waited for tokens,
// and whether it is answered while B still waits or once B is signed in,
// granted or refused: B's sign-in completes as if it never came. Nothing of
// A's is stored over B's, nobody is signed out, and no refresh token is sent
// to the identity server but the one a renewal was refused for.
TEST_F(EndedSessionTest, ARenewalOfTheSessionASignInReplacesChangesNothing)
{
    enum class Sent { beforeTheSignIn, whileItWaitsForTokens };
    enum class Answered { whileTheSignInWaits, afterTheSignIn };
    for (const auto sent : {Sent::beforeTheSignIn, Sent::whileItWaitsForTokens}) {
        for (const auto answered : {Answered::whileTheSignInWaits, Answered::afterTheSignIn}) {
            for (const bool refused : {true, false}) {
                peer.fixtures("user", {{"me", testing::platformUser()}});
                SCOPED_TRACE(std::string(sent == Sent::beforeTheSignIn ? "sent before the sign-in" : "sent during it")
                             + (answered == Answered::whileTheSignInWaits ? ", answered while it waits" : ", answered after it")
                             + (refused ? ", refused" : ", granted"));
                peer.identity({{"username", "a@halvane.test"},
                               {"tokens", {{"access_token", "access-A"}, {"refresh_token", "refresh-A"}}}});
                std::optional<std::expected<std::shared_ptr<User>, AuthError>> signedIn;
                service->signIn("a@halvane.test", "secret", "halvane", [&](auto answer) { signedIn = answer; });
                ASSERT_TRUE(testing::runMainUntil([&] { return signedIn.has_value(); }));
                ASSERT_TRUE(*signedIn) << signedIn->error().description();
                ASSERT_TRUE(AuthStatus::init("access-A", -60, std::string("refresh-A"), 1800));
                const auto before = identityRequests().size();

                nlohmann::json identity = {
                    {"delays", answered == Answered::whileTheSignInWaits
                                   ? nlohmann::json{{"password", 900}, {"refresh_token", 300}}
                                   : nlohmann::json{{"password", 300}, {"refresh_token", 900}}}};
                if (refused)
                    identity["refreshError"] = "Session not active";
                else
                    identity["refreshTokens"] = {{"access_token", "access-A2"}, {"refresh_token", "refresh-A2"}};
                peer.identity(identity);
                const auto sentSoFar = [&](std::size_t count) {
                    return testing::runMainUntil([&] { return identityRequests().size() == before + count; });
                };
                std::optional<std::expected<std::shared_ptr<User>, AuthError>> result;
                const auto signInB = [&] {
                    service->signIn("user@halvane.test", "secret", "halvane", [&](auto answer) { result = answer; });
                };
                if (sent == Sent::beforeTheSignIn) {
                    registerInstallation();
                    ASSERT_TRUE(sentSoFar(1));
                    signInB();
                } else {
                    signInB();
                    ASSERT_TRUE(sentSoFar(1));
                    registerInstallation();
                }
                ASSERT_TRUE(testing::runMainUntil([&] { return result.has_value(); }));
                EXPECT_TRUE(*result) << result->error().description();
                settle();

                auto kinds = identityRequests();
                kinds.erase(kinds.begin(), kinds.begin() + static_cast<std::ptrdiff_t>(before));
                std::ranges::sort(kinds);
                EXPECT_EQ(kinds, (std::vector<std::string>{"password", "refresh_token"}));
                EXPECT_NE(User::current(), nullptr);
                EXPECT_NE(AuthStatus::current(), nullptr);
                EXPECT_EQ(standardKeychain()->string("Authorization"), std::optional<std::string>("access-1"));
                EXPECT_EQ(standardKeychain()->string("Authorization-refresh"), std::optional<std::string>("refresh-1"));

                if (const auto user = User::current()) user->clear();
                detail::forgetCurrentUser();
            }
        }
    }
}

} // namespace
} // namespace plexa
