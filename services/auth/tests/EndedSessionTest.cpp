#include <atomic>
#include <algorithm>
#include <thread>

#include <gtest/gtest.h>

#include "platform/dispatch/RunLoop.h"
#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/FileLock.h"
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/SystemLog.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/security/AppKeychains.h"
#include "services/auth/AuthService.h"
#include "services/auth/SessionErrors.h"
#include "services/common/DeviceService.h"
#include "services/common/Keychain.h"
#include "services/common/Plexa.h"
#include "services/common/User.h"
#include "services/common/tests/NetworkFixture.h"
#include "platform/testing/LockHeldElsewhere.h"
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
        // A registration's answer comes to this fixture: none is left for the next test.
        EXPECT_TRUE(registrationsEnded());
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

    // Waits until the identity server has had `count` requests.
    bool identityRequestsReach(std::size_t count)
    {
        return testing::runMainUntil([&] { return identityRequests().size() >= count; });
    }

    // Once what was awaited has come, lets whatever the program would do
    // next happen, for long enough that a loop of renewals would show by
    // the hundreds. Nothing a case awaits is left to it: a slower machine
    // only shows a loop by fewer.
    static void settle() { platform::RunLoop::main().runFor(std::chrono::milliseconds(800)); }

    // What a launch does first: register the installation, through the
    // interceptor and its renewal of a stale token.
    void registerInstallation()
    {
        ++registrations;
        messaging->register_(std::nullopt, std::nullopt, [this](auto) { --registrations; });
    }
    // Waits until every registration asked has had its answer.
    bool registrationsEnded()
    {
        return testing::runMainUntil([&] { return registrations == 0; });
    }

    std::shared_ptr<MessagingServiceImpl> messaging;
    std::shared_ptr<UserServiceImpl> users;
    std::shared_ptr<AuthServiceImpl> service;
    std::shared_ptr<AuthService> previousAuth;
    std::atomic<int> registrations = 0;
};

// Stale tokens and nobody signed in: defaults lost or set aside, or a
// keychain that kept the tokens when the user was cleared. They are what an
// ended session left: the identity server is told with the refresh token,
// nothing is renewed, and they are removed when the keychain lets them go.
TEST_F(EndedSessionTest, TokensWithoutAUserEndTheSessionOnce)
{
    for (const bool keychainWrites : {true, false}) {
        SCOPED_TRACE(keychainWrites ? "keychain writes" : "keychain read-only");
        ASSERT_TRUE(AuthStatus::init("stale", -60, std::string("refresh-ended"), 1800));
        // As a launch finds them.
        detail::forgetCurrentUser();
        detail::forgetCurrentAuthStatus();
        const auto before = identityRequests().size();
        std::optional<testing::ReadOnlyKeychain> readOnly;
        if (!keychainWrites) readOnly.emplace();

        registerInstallation();
        ASSERT_TRUE(registrationsEnded());
        ASSERT_TRUE(identityRequestsReach(before + 1));
        settle();
        auto sent = identityRequests();
        sent.erase(sent.begin(), sent.begin() + static_cast<std::ptrdiff_t>(before));
        EXPECT_EQ(sent, (std::vector<std::string>{"logout"}));
        // The identity server was told with the refresh token.
        const auto requests = peer.requests();
        const auto told = std::find_if(requests.rbegin(), requests.rend(), [](const nlohmann::json& request) {
            return request["path"].get<std::string>().ends_with("/logout");
        });
        ASSERT_NE(told, requests.rend());
        EXPECT_EQ((*told)["form"]["refresh_token"], "refresh-ended");
        EXPECT_EQ(AuthStatus::current(), nullptr);
        for (const auto key : kTokenKeys) {
            EXPECT_EQ(standardKeychain()->string(key).value().has_value(), !keychainWrites) << key;
        }

        // Later requests of the run renew nothing and tell nobody again,
        // even with the ended tokens still on the device.
        registerInstallation();
        ASSERT_TRUE(registrationsEnded());
        settle();
        EXPECT_EQ(identityRequests().size(), before + 1);

        readOnly.reset();
        AuthStatus::resetAuthState();
    }
}

// A sign-in whose tokens are already stale, on an identity server whose
// session then ends: the sign-in reads its user with its own bearer and
// completes; its first request asks for a renewal, which is refused, and
// the session ends once.
TEST_F(EndedSessionTest, ASignInWithStaleTokensEndsOnceAtItsFirstRenewal)
{
    peer.identity({{"tokens", {{"expires_in", 0}}}, {"refreshError", "Session not active"}});
    peer.fixtures("user", {{"me", testing::platformUser()}});
    std::optional<std::expected<std::shared_ptr<User>, AuthError>> result;
    service->signIn("user@halvane.test", "secret", "halvane", [&](auto answer) { result = answer; });
    ASSERT_TRUE(testing::runMainUntil([&] { return result.has_value(); }));
    ASSERT_TRUE(*result) << result->error().description();
    EXPECT_EQ(identityRequests(), (std::vector<std::string>{"password"}));

    registerInstallation();
    ASSERT_TRUE(registrationsEnded());
    ASSERT_TRUE(identityRequestsReach(3));
    settle();
    EXPECT_EQ(identityRequests(), (std::vector<std::string>{"password", "refresh_token", "logout"}));
    EXPECT_EQ(User::current(), nullptr);
    EXPECT_EQ(AuthStatus::current(), nullptr);
    for (const auto key : kTokenKeys) EXPECT_EQ(standardKeychain()->string(key).value(), std::nullopt) << key;
}

// Person A is signed in with tokens that have gone stale; a renewal of A's
// session is under way while person B signs in ("Change user"). Until B's
// sign-in has completed, A's session is the device's: a renewal answered
// while B waits is A's (refused, it signs A out once, with A's refresh
// token; granted, it stores A's new tokens). Once B is signed in, a late
// answer of A's session changes nothing and signs nobody out. Either way B
// ends signed in on B's own tokens.
TEST_F(EndedSessionTest, ARenewalOfTheSessionASignInReplacesChangesNothingOnceItIsReplaced)
{
    enum class Sent { beforeTheSignIn, whileItWaits };
    enum class Answered { whileTheSignInWaits, afterTheSignIn };
    for (const auto sent : {Sent::beforeTheSignIn, Sent::whileItWaits}) {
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
                const auto requestsBefore = peer.requests().size();

                // Both answers wait at the platform; each is let go at its turn.
                const std::string tokenPath = "/auth/realms/halvane/protocol/openid-connect/token";
                peer.hold(tokenPath, "password");
                peer.hold(tokenPath, "refresh_token");
                nlohmann::json identity = nlohmann::json::object();
                if (refused)
                    identity["refreshError"] = "Session not active";
                else
                    identity["refreshTokens"] = {{"access_token", "access-A2"}, {"refresh_token", "refresh-A2"}};
                peer.identity(identity);
                std::optional<std::expected<std::shared_ptr<User>, AuthError>> result;
                const auto signInB = [&] {
                    service->signIn("user@halvane.test", "secret", "halvane", [&](auto answer) { result = answer; });
                };
                if (sent == Sent::beforeTheSignIn) {
                    registerInstallation();
                    ASSERT_TRUE(identityRequestsReach(before + 1));
                    signInB();
                } else {
                    signInB();
                    ASSERT_TRUE(identityRequestsReach(before + 1));
                    registerInstallation();
                }
                ASSERT_TRUE(identityRequestsReach(before + 2));
                if (answered == Answered::whileTheSignInWaits) {
                    // The renewal's answer is taken in (A's request is done
                    // with it) before the sign-in's comes.
                    peer.release(tokenPath, "refresh_token");
                    ASSERT_TRUE(registrationsEnded());
                    EXPECT_FALSE(result.has_value());
                    peer.release(tokenPath, "password");
                    ASSERT_TRUE(testing::runMainUntil([&] { return result.has_value(); }));
                } else {
                    peer.release(tokenPath, "password");
                    ASSERT_TRUE(testing::runMainUntil([&] { return result.has_value(); }));
                    peer.release(tokenPath, "refresh_token");
                    ASSERT_TRUE(registrationsEnded());
                }
                EXPECT_TRUE(*result) << result->error().description();

                const bool aSignedOut = refused && answered == Answered::whileTheSignInWaits;
                // Granted once A's session was replaced, the new grant is
                // never stored nor sent: it is ended where it was made.
                const bool grantEnded = !refused && answered == Answered::afterTheSignIn;
                const std::vector<std::string> expected = aSignedOut || grantEnded
                                                              ? std::vector<std::string>{"logout", "password", "refresh_token"}
                                                              : std::vector<std::string>{"password", "refresh_token"};
                ASSERT_TRUE(identityRequestsReach(before + expected.size()));
                settle();
                auto kinds = identityRequests();
                kinds.erase(kinds.begin(), kinds.begin() + static_cast<std::ptrdiff_t>(before));
                std::ranges::sort(kinds);
                EXPECT_EQ(kinds, expected);
                const auto requests = peer.requests();
                for (auto request = requests.begin() + static_cast<std::ptrdiff_t>(requestsBefore); request != requests.end(); ++request) {
                    if ((*request)["path"].get<std::string>().ends_with("/logout")) {
                        EXPECT_EQ((*request)["form"]["refresh_token"], grantEnded ? "refresh-A2" : "refresh-A");
                    }
                }
                EXPECT_NE(User::current(), nullptr);
                EXPECT_NE(AuthStatus::current(), nullptr);
                EXPECT_EQ(standardKeychain()->string("Authorization").value(), std::optional<std::string>("access-1"));
                EXPECT_EQ(standardKeychain()->string("Authorization-refresh").value(), std::optional<std::string>("refresh-1"));

                // Ended, B's session is told to the identity server, before the next case counts.
                const auto told = identityRequests().size();
                if (const auto user = User::current()) user->clear();
                ASSERT_TRUE(identityRequestsReach(told + 1));
                settle();
                detail::forgetCurrentUser();
            }
        }
    }
}

// Two people whose ids differ: A (#42) is signed in and B (#77) signs in over
// A ("Change user"). B's tokens and user become the device's together, once
// B's user has come; until then, and whenever B's sign-in fails or is ended,
// A's tokens and user stay as they were and A's requests carry A's bearer.
TEST_F(EndedSessionTest, ASignInOverAnotherPersonIsOneStep)
{
    const auto person = [](std::string name, std::string id) {
        auto me = testing::platformUser(name, "Person");
        me["id"] = "rq:user:halvane#" + id;
        me["email"] = name + "@halvane.test";
        return nlohmann::json{{"username", name + "@halvane.test"},
                              {"password", "secret-" + name},
                              {"tokens", {{"access_token", "access-" + name}, {"refresh_token", "refresh-" + name}}},
                              {"me", me}};
    };
    using Result = std::optional<std::expected<std::shared_ptr<User>, AuthError>>;
    const auto signIn = [&](const std::string& name, const std::string& password, Result& into) {
        service->signIn(name + "@halvane.test", password, "halvane", [&into](auto answer) { into = answer; });
    };
    // Every request to the platform's services since `from`, as its path and bearer.
    const auto bearers = [&](std::size_t from) {
        std::vector<std::string> seen;
        const auto requests = peer.requests();
        for (auto at = from; at < requests.size(); ++at) {
            const auto path = requests[at]["path"].get<std::string>();
            if (path.find("/openid-connect/") != std::string::npos) continue;
            seen.push_back(path + " " + requests[at]["headers"].value("authorization", "none"));
        }
        return seen;
    };
    // The identity requests since `from`: a grant, or a sign-out with its refresh token.
    const auto identity = [&](std::size_t from) {
        std::vector<std::string> seen;
        const auto requests = peer.requests();
        for (auto at = from; at < requests.size(); ++at) {
            const auto& form = requests[at]["form"];
            const auto path = requests[at]["path"].get<std::string>();
            if (path.ends_with("/logout")) seen.push_back("logout " + form.value("refresh_token", "?"));
            else if (path.ends_with("/token")) seen.push_back(form.value("grant_type", "?"));
        }
        return seen;
    };

    const std::string userPath = "/user/graphql/";
    struct Row {
        const char* name;
        // What happens while B's user is awaited (held at the platform), up
        // to its last request's answer; none for a row that holds nothing.
        std::function<void()> whileBWaits;
        std::optional<AuthError> bFails;
        bool bSignedIn;
        std::vector<std::string> requests;
        std::vector<std::string> identityRequests;
    };
    Result later;
    std::size_t from = 0;
    const std::vector<Row> rows = {
        {"B's user comes", nullptr, std::nullopt, true, {userPath + " Bearer access-b"}, {"password"}},
        // A grant never stored is ended where it was made.
        {"B's user fails", [&] { peer.script(userPath, {{"status", 500}, {"times", 1}}); },
         AuthError::server(ServerError::ServerErrorStatus::internalServerError), false, {userPath + " Bearer access-b"},
         {"password", "logout refresh-b"}},
        {"B's screen is closed", [] { SignInStamp::endSignIns(); }, endedSessionError(), false,
         {userPath + " Bearer access-b"}, {"password", "logout refresh-b"}},
        {"a later sign-in, refused", [&] {
             signIn("b", "wrong", later);
             EXPECT_TRUE(testing::runMainUntil([&] { return later.has_value(); }));
         }, endedSessionError(), false,
         {userPath + " Bearer access-b"}, {"password", "password", "logout refresh-b"}},
        {"A signs out", [&] {
             users->logout();
             EXPECT_TRUE(testing::runMainUntil([&] { return bearers(from).size() == 2 && identity(from).size() == 2; }));
         }, std::nullopt, true,
         {userPath + " Bearer access-b", "/vop/graphql/ none"}, {"password", "logout refresh-a"}},
        {"A's screens send a request", [&] {
             registerInstallation();
             EXPECT_TRUE(registrationsEnded());
         }, std::nullopt, true,
         {userPath + " Bearer access-b", "/vop/graphql/ Bearer access-a"}, {"password"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        peer.identity({{"people", {person("a", "42"), person("b", "77")}}});
        Result a;
        signIn("a", "secret-a", a);
        ASSERT_TRUE(testing::runMainUntil([&] { return a.has_value(); }));
        ASSERT_TRUE(*a) << a->error().description();
        const auto markA = standardKeychain()->string(platform::kSessionMarkKey).value();
        ASSERT_TRUE(markA);
        from = peer.requests().size();

        Result b;
        later.reset();
        peer.hold(userPath);
        signIn("b", "secret-b", b);
        ASSERT_TRUE(testing::runMainUntil([&] { return bearers(from).size() == 1; }));
        // Meanwhile A is the device's.
        EXPECT_EQ(User::current(), *a);
        EXPECT_EQ(standardKeychain()->string("Authorization").value(), std::optional<std::string>("access-a"));
        if (row.whileBWaits) row.whileBWaits();
        peer.release(userPath);
        ASSERT_TRUE(testing::runMainUntil([&] { return b.has_value(); }));
        ASSERT_TRUE(testing::runMainUntil([&] {
            return bearers(from).size() >= row.requests.size() && identity(from).size() >= row.identityRequests.size();
        }));
        settle();

        if (row.bFails) {
            ASSERT_FALSE(*b);
            EXPECT_EQ(b->error(), *row.bFails);
        } else {
            EXPECT_TRUE(*b) << b->error().description();
        }
        if (later) {
            EXPECT_EQ(*later, std::unexpected(AuthError::badCredentials()));
        }
        auto sent = bearers(from);
        std::ranges::sort(sent);
        EXPECT_EQ(sent, row.requests);
        EXPECT_EQ(identity(from), row.identityRequests);

        const std::string who = row.bSignedIn ? "b" : "a";
        const auto id = row.bSignedIn ? "rq:user:halvane#77" : "rq:user:halvane#42";
        ASSERT_NE(User::current(), nullptr);
        EXPECT_EQ(User::current()->id(), std::optional<std::string>(id));
        EXPECT_EQ(User::current()->email(), who + "@halvane.test");
        EXPECT_EQ(PXUserDefaults::value(User::Keys::id), nlohmann::json(id));
        EXPECT_EQ(PXUserDefaults::value(User::Keys::email), nlohmann::json(who + "@halvane.test"));
        EXPECT_EQ(standardKeychain()->string("Authorization").value(), std::optional<std::string>("access-" + who));
        EXPECT_EQ(standardKeychain()->string("Authorization-refresh").value(), std::optional<std::string>("refresh-" + who));
        // The session's mark, which events carry, is new with B only.
        const auto mark = standardKeychain()->string(platform::kSessionMarkKey).value();
        EXPECT_TRUE(mark);
        EXPECT_EQ(mark == markA, !row.bSignedIn);

        // The next launch is the same person's.
        detail::forgetCurrentUser();
        detail::forgetCurrentAuthStatus();
        ASSERT_NE(User::current(), nullptr);
        EXPECT_EQ(User::current()->id(), std::optional<std::string>(id));
        User::current()->clear();
        detail::forgetCurrentUser();
    }
}

} // namespace
} // namespace plexa

namespace plexa {
namespace {

// Person A's session ends on the device while the keychain refuses it (held
// by another program, or read-only) at that moment. Nobody is signed in from
// there, nothing of A's session is sent (the collector's events included);
// the removal is made once the keychain lets it, the identity server told with
// A's refresh token when it could not be before; and the next launch finds
// nobody.
TEST_F(EndedSessionTest, ASessionEndedWhileTheKeychainRefusesIsRemovedOnceItCan)
{
    const auto keychains = platform::Sandbox::library() / "Keychains";
    std::optional<platform::test::LockHeldElsewhere> lock;
    std::optional<testing::ReadOnlyKeychain> readOnly;
    const auto holdLock = [&] {
        lock.emplace(keychains / "keychain.lock");
        ASSERT_TRUE(lock->held());
    };
    const std::string tokenPath = "/auth/realms/halvane/protocol/openid-connect/token";
    struct Row {
        std::string name;
        bool stale;                 // A's access token has expired
        std::function<void()> end;  // ends A's session, the keychain refusing when it removes it
        std::vector<std::string> toldAfter; // the identity's sign-outs once the keychain lets go
        std::vector<std::string> toldBefore;
    };
    const std::vector<Row> rows = {
        {"the launch's me refused (401)", false, [&] {
             holdLock();
             users->logout();
         }, {"logout refresh-1"}, {}},
        {"a renewal refused \"Session not active\"", true, [&] {
             const auto asked = identityRequests().size();
             peer.hold(tokenPath);
             registerInstallation();
             ASSERT_TRUE(testing::runMainUntil([&] { return identityRequests().size() == asked + 1; }));
             holdLock();
             peer.release(tokenPath);
             ASSERT_TRUE(testing::runMainUntil([&] { return User::current() == nullptr; }));
         }, {"logout refresh-1"}, {}},
        {"the person's sign-out, its last removal refused", false, [&] {
             // The steps of UserService::logoutAsked, the keychain refusing
             // from the stored session's removal on.
             ASSERT_EQ(User::removeStoredSession(), User::Removal::removed);
             readOnly.emplace();
             users->logout();
         }, {}, {"logout refresh-1"}},
        {"a sign-in that cannot put the settings back", false, [&] {
             // What User::signIn does when the keychain refuses the new
             // session and the settings the person it wrote: it ends the
             // session before on the device, told at once (the keychain reads).
             readOnly.emplace();
             User::clearSignedIn();
         }, {}, {"logout refresh-1"}},
    };
    const auto anyItem = [] {
        for (const auto key : {"Authorization", "Authorization-expire", "Authorization-refresh",
                               "Authorization-refresh-expire", "Authorization-session"}) {
            const auto item = standardKeychain()->string(key);
            if (!item || *item) return true;
        }
        return false;
    };
    const auto told = [&](std::size_t from) {
        std::vector<std::string> seen;
        const auto requests = peer.requests();
        for (auto at = from; at < requests.size(); ++at) {
            if (requests[at]["path"].get<std::string>().ends_with("/logout"))
                seen.push_back("logout " + requests[at]["form"].value("refresh_token", "?"));
        }
        return seen;
    };
    // Bearers of the platform's requests since `from`.
    const auto bearers = [&](std::size_t from) {
        std::vector<std::string> seen;
        const auto requests = peer.requests();
        for (auto at = from; at < requests.size(); ++at) {
            if (requests[at]["path"].get<std::string>().find("/openid-connect/") != std::string::npos) continue;
            seen.push_back(requests[at]["headers"].value("authorization", "none"));
        }
        return seen;
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        detail::forgetCurrentUser();
        detail::forgetCurrentAuthStatus();
        peer.identity({{"tokens", {{"expires_in", row.stale ? 0 : 300}}}, {"refreshError", "Session not active"}});
        peer.fixtures("user", {{"me", testing::platformUser()}});
        std::optional<std::expected<std::shared_ptr<User>, AuthError>> signedIn;
        service->signIn("user@halvane.test", "secret", "halvane", [&](auto answer) { signedIn = answer; });
        ASSERT_TRUE(testing::runMainUntil([&] { return signedIn.has_value(); }));
        ASSERT_TRUE(*signedIn);
        const auto start = peer.requests().size();
        platform::FileLock::setWaitLimitForTesting(std::chrono::milliseconds(50));

        row.end();
        ASSERT_TRUE(lock || readOnly) << "the keychain refused nothing";
        EXPECT_EQ(User::current(), nullptr);
        EXPECT_EQ(AuthStatus::current(), nullptr);
        EXPECT_TRUE(platform::endedSessionKept()) << "the collector would send the ended session's bearer";
        EXPECT_TRUE(anyItem()) << "the keychain refused the removal";
        ASSERT_TRUE(testing::runMainUntil([&] { return told(start).size() >= row.toldBefore.size(); }));
        settle();
        EXPECT_EQ(told(start), row.toldBefore);

        const auto freed = peer.requests().size();
        lock.reset();
        readOnly.reset();
        EXPECT_TRUE(testing::runMainUntil([&] { return !anyItem() && !platform::endedSessionKept(); }))
            << "the removal is made once it can be";
        ASSERT_TRUE(testing::runMainUntil([&] { return told(freed).size() == row.toldAfter.size(); }));
        EXPECT_EQ(told(freed), row.toldAfter);
        platform::FileLock::setWaitLimitForTesting(std::nullopt);

        // The next launch: nobody, and requests without a bearer.
        detail::forgetCurrentUser();
        detail::forgetCurrentAuthStatus();
        EXPECT_EQ(User::current(), nullptr);
        EXPECT_EQ(AuthStatus::current(), nullptr);
        const auto launched = peer.requests().size();
        registerInstallation();
        ASSERT_TRUE(registrationsEnded());
        ASSERT_FALSE(bearers(launched).empty());
        for (const auto& bearer : bearers(start)) EXPECT_EQ(bearer, "none");
    }
}

} // namespace
} // namespace plexa

namespace plexa {
namespace {

// A launch whose keychain is held by another program when the first screen
// asks who is signed in: nobody, for the screen and for the requests alike,
// and later asks wait for nothing. Once the keychain can be read, the
// restore's retry, off the main thread, settles the one decision, and the
// restored person is announced for the screens shown signed out.
TEST_F(EndedSessionTest, ARestoreDecidedLateDecidesTheBearerAndIsAnnounced)
{
    peer.fixtures("user", {{"me", testing::platformUser()}});
    std::optional<std::expected<std::shared_ptr<User>, AuthError>> signedIn;
    service->signIn("user@halvane.test", "secret", "halvane", [&](auto answer) { signedIn = answer; });
    ASSERT_TRUE(testing::runMainUntil([&] { return signedIn.has_value(); }));
    ASSERT_TRUE(*signedIn);
    std::vector<std::shared_ptr<User>> announced;
    const auto observer = platform::NotificationCenter::defaultCenter().addObserver(
        Notifications::userRestored, [&](const platform::Notification& note) {
            announced.push_back(std::any_cast<std::shared_ptr<User>>(note.object));
        });

    detail::forgetCurrentUser();
    detail::forgetCurrentAuthStatus();
    platform::FileLock::setWaitLimitForTesting(std::chrono::milliseconds(50));
    {
        platform::test::LockHeldElsewhere other(platform::Sandbox::library() / "Keychains" / "keychain.lock");
        ASSERT_TRUE(other.held());
        EXPECT_EQ(User::current(), nullptr);
        EXPECT_EQ(AuthStatus::current(), nullptr);
        // Asked again while undecided, the caller does not wait on the lock.
        // This thread's: a retry of another case may take a lock on a queue.
        std::atomic<int> locks = 0;
        const auto caller = std::this_thread::get_id();
        platform::setFileStepHookForTesting([&](platform::FileStep step, const std::filesystem::path&) {
            if (step == platform::FileStep::lock && std::this_thread::get_id() == caller) ++locks;
            return 0;
        });
        for (int i = 0; i < 20; ++i) EXPECT_EQ(User::current(), nullptr);
        EXPECT_EQ(AuthStatus::current(), nullptr);
        platform::setFileStepHookForTesting(nullptr);
        EXPECT_EQ(locks, 0);
    }
    platform::FileLock::setWaitLimitForTesting(std::nullopt);
    platform::RunLoop::main().runUntilIdle();
    EXPECT_TRUE(announced.empty());

    ASSERT_TRUE(testing::runMainUntil([&] { return !announced.empty(); })) << "the screens are not told";
    ASSERT_NE(AuthStatus::current(), nullptr);
    ASSERT_EQ(announced.size(), 1u);
    ASSERT_NE(announced.front(), nullptr);
    EXPECT_EQ(announced.front()->email(), "user@halvane.test");
    EXPECT_EQ(User::current(), announced.front());
    platform::NotificationCenter::defaultCenter().removeObserver(observer);
}

} // namespace
} // namespace plexa
