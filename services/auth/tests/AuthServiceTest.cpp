#include <gtest/gtest.h>

#include <fstream>
#include <limits>
#include <mutex>

#include "platform/dispatch/Clock.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileLock.h"
#include "platform/foundation/SystemLog.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "services/auth/AuthService.h"
#include "platform/testing/LockHeldElsewhere.h"
#include "services/auth/SessionErrors.h"
#include "services/auth/tests/StandInUserService.h"
#include "services/common/DeviceService.h"
#include "services/common/Keychain.h"
#include "services/common/tests/NetworkFixture.h"

namespace plexa {
namespace {

using Status = ServerError::ServerErrorStatus;
using json = nlohmann::json;
using testing::runMainUntil;
using testing::StandInUserService;

class AuthServiceTest : public testing::NetworkFixture {
protected:
    void SetUp() override
    {
        NetworkFixture::SetUp();
        enableLogging();
        platform::UserDefaults::setStandard(std::make_shared<platform::UserDefaults>(home / "defaults.json"));
        detail::forgetCurrentUser();
        network = Network::make(peer.baseURL(), "Halvane");
        service = std::make_shared<AuthServiceImpl>(network, users);
        for (auto name : {Notifications::userLoggedIn, Notifications::userLoggedOut}) {
            observers.push_back(platform::NotificationCenter::defaultCenter().addObserver(
                name, [this](const platform::Notification& n) { events.push_back(n.name); }));
        }
    }
    void TearDown() override
    {
        for (auto token : observers) platform::NotificationCenter::defaultCenter().removeObserver(token);
        detail::forgetCurrentUser();
        platform::UserDefaults::setStandard(nullptr);
        NetworkFixture::TearDown();
    }

    std::expected<std::shared_ptr<User>, AuthError> signIn(const std::optional<std::string>& tenant,
                                                           std::string password = "secret")
    {
        std::optional<std::expected<std::shared_ptr<User>, AuthError>> result;
        service->signIn("user@halvane.test", password, tenant, [&](auto r) {
            result = r;
            events.push_back("completion");
        });
        EXPECT_TRUE(runMainUntil([&] { return result.has_value(); }));
        return result.value_or(std::unexpected(AuthError::server(Status::unknown)));
    }

    std::expected<std::shared_ptr<User>, AuthError> refresh()
    {
        std::optional<std::expected<std::shared_ptr<User>, AuthError>> result;
        service->refreshToken(AuthService::RefreshCompletion([&](auto r) { result = r; }));
        EXPECT_TRUE(runMainUntil([&] { return result.has_value(); }));
        return result.value_or(std::unexpected(AuthError::server(Status::unknown)));
    }

    // Signed in, a renewal whose answer the identity server holds at `path`
    // until the test releases it: access-2 and refresh-2, or the text given.
    bool startHeldRenewal(const std::string& path, std::optional<std::expected<std::shared_ptr<User>, AuthError>>& result,
                          const std::optional<std::string>& answer = std::nullopt)
    {
        if (!signIn("halvane")) return false;
        if (answer)
            peer.script(path, {{"body", *answer}, {"times", 1}});
        else
            peer.identity({{"tokens", {{"access_token", "access-2"}, {"refresh_token", "refresh-2"}}}});
        peer.hold(path);
        const auto sent = peer.requests().size();
        service->refreshToken(AuthService::RefreshCompletion([&](auto r) { result = r; }));
        return runMainUntil([&] { return peer.requests().size() == sent + 1; });
    }

    // Releases the held renewal's answer while another program keeps the
    // keychain's lock, and waits for the renewal to end.
    bool releaseWhileTheKeychainIsHeld(const std::string& path,
                                       const std::optional<std::expected<std::shared_ptr<User>, AuthError>>& result)
    {
        platform::FileLock::setWaitLimitForTesting(std::chrono::milliseconds(50));
        bool ended = false;
        {
            platform::test::LockHeldElsewhere other(home / "Library" / "Keychains" / "keychain.lock");
            if (other.held()) {
                peer.release(path);
                ended = runMainUntil([&] { return result.has_value(); });
            }
        }
        platform::FileLock::setWaitLimitForTesting(std::nullopt);
        return ended;
    }

    std::shared_ptr<StandInUserService> users = std::make_shared<StandInUserService>();
    std::shared_ptr<AuthServiceImpl> service;
    std::vector<platform::NotificationCenter::Token> observers;
    std::vector<std::string> events;
};

TEST_F(AuthServiceTest, TokenURL)
{
    const std::vector<std::pair<std::optional<std::string>, std::string>> table = {
        {"Halvane", "halvane"},
        {std::nullopt, "Halvane"}, // the default tenant as it is
        {"a/../b", "a%2f..%2fb"},
        {"Été", "%c3%89t%c3%a9"},
    };
    const auto base = peer.baseURL().replace(peer.baseURL().find("%@"), 2, "");
    for (const auto& [tenant, realm] : table) {
        EXPECT_EQ(service->tokenURL(false, tenant), base + "auth/realms/" + realm + "/protocol/openid-connect/token");
        EXPECT_EQ(service->tokenURL(true, tenant), base + "auth/realms/" + realm + "/protocol/openid-connect/logout");
    }
    network->setBaseURL("not a url/%@");
    EXPECT_EQ(service->tokenURL(false, "halvane"), std::nullopt);
    auto result = signIn("halvane");
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), AuthError::server(Status::notFound));
}

TEST_F(AuthServiceTest, SignIn)
{
    auto result = signIn("Halvane");
    ASSERT_TRUE(result) << result.error().description();
    auto user = *result;
    EXPECT_EQ(user, User::current());
    EXPECT_EQ(user->authStatus(), AuthStatus::current());
    ASSERT_NE(AuthStatus::current(), nullptr);
    EXPECT_EQ(AuthStatus::current()->accessToken().value(), "access-1");
    EXPECT_EQ(AuthStatus::current()->refreshToken().value(), "refresh-1");
    EXPECT_TRUE(AuthStatus::current()->expirationDate().value());
    EXPECT_TRUE(AuthStatus::current()->refreshExpirationDate().value());
    // The realm is lower-cased; the user query gets the tenant as given.
    ASSERT_EQ(users->tenants.size(), 1u);
    EXPECT_EQ(users->tenants[0], Tenant::custom("Halvane"));
    // The new user is read with the new bearer.
    EXPECT_EQ(users->bearers, std::vector<std::string>{"access-1"});
    EXPECT_EQ(events, (std::vector<std::string>{"completion", "user-logged-in"}));

    auto requests = peer.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0]["path"], "/auth/realms/halvane/protocol/openid-connect/token");
    EXPECT_EQ(requests[0]["form"], (json{{"client_id", "IOS:" + platform::Bundle::main()->bundleIdentifier().value_or("")},
                                         {"username", "user@halvane.test"},
                                         {"password", "secret"},
                                         {"grant_type", "password"},
                                         {"scope", "roles labels"}}));
    EXPECT_FALSE(requests[0]["headers"].contains("authorization"));
    EXPECT_FALSE(requests[0]["headers"].contains("x-application"));

    // The tokens appear nowhere in the log file.
    std::ifstream file(LogConfig::default_()->logPath());
    const std::string logged(std::istreambuf_iterator<char>(file), {});
    EXPECT_EQ(logged.find("access-1"), std::string::npos);
    EXPECT_EQ(logged.find("refresh-1"), std::string::npos);

    // A second launch restores the signed-in user.
    detail::forgetCurrentUser();
    detail::forgetCurrentAuthStatus();
    auto restored = User::current();
    ASSERT_NE(restored, nullptr);
    EXPECT_EQ(restored->email(), "user@halvane.test");
    EXPECT_EQ(restored->tenant(), "halvane");
}

TEST_F(AuthServiceTest, SignInWithoutTenantUsesTheDefault)
{
    ASSERT_TRUE(signIn(std::nullopt));
    EXPECT_EQ(peer.requests()[0]["path"], "/auth/realms/Halvane/protocol/openid-connect/token");
    EXPECT_EQ(users->tenants.at(0), Tenant::custom("Halvane"));
}

TEST_F(AuthServiceTest, SignInFailures)
{
    auto bad = signIn("halvane", "wrong");
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error(), AuthError::badCredentials());
    EXPECT_EQ(AuthStatus::current(), nullptr);
    EXPECT_TRUE(users->tenants.empty());

    peer.script("/auth/realms/halvane/protocol/openid-connect/token", {{"status", 500}, {"times", 1}});
    auto server = signIn("halvane");
    ASSERT_FALSE(server);
    EXPECT_EQ(server.error(), AuthError::server(Status::internalServerError));

    // A failure of the user step stores nothing, and nothing is posted.
    users->failure = AuthError::accountDisabled();
    auto user = signIn("halvane");
    ASSERT_FALSE(user);
    EXPECT_EQ(user.error(), AuthError::accountDisabled());
    EXPECT_EQ(AuthStatus::current(), nullptr);
    EXPECT_EQ(standardKeychain()->string("Authorization").value(), std::nullopt);
    EXPECT_EQ(standardKeychain()->string("Authorization-refresh").value(), std::nullopt);
    EXPECT_EQ(std::ranges::count(events, std::string("user-logged-in")), 0);
    users->failure.reset();

    // A keychain that refuses the tokens: the new user was read, and nothing
    // is left of either; the session the identity server granted is ended
    // there, in its realm, since no copy of it is kept to end it later.
    std::vector<std::pair<std::string, std::optional<std::string>>> told;
    AuthStatus::setEndedSessionTeller([&told](const std::string& refreshToken, const std::optional<std::string>& tenant) {
        told.emplace_back(refreshToken, tenant);
    });
    {
        testing::RefusingKeychain refusing;
        auto unkept = signIn("halvane");
        ASSERT_FALSE(unkept);
        EXPECT_TRUE(unkept.error().isServer(Status::unknown)) << unkept.error().description();
        EXPECT_NE(unkept.error().description().find("(the keychain: "), std::string::npos) << unkept.error().description();
        EXPECT_EQ(AuthStatus::current(), nullptr);
        EXPECT_EQ(User::current(), nullptr);
    }
    AuthStatus::setEndedSessionTeller(nullptr);
    ASSERT_EQ(told.size(), 1u);
    EXPECT_FALSE(told.front().first.empty());
    EXPECT_EQ(told.front().second, std::optional<std::string>("halvane"));
    EXPECT_EQ(standardKeychain()->string("Authorization").value(), std::nullopt);
    EXPECT_EQ(std::ranges::count(events, std::string("user-logged-in")), 0);

    // The session's lock kept by another program: the error names the lock, and why.
    platform::FileLock::setWaitLimitForTesting(std::chrono::milliseconds(50));
    {
        const auto lock = home / "Library" / "session.lock";
        platform::test::LockHeldElsewhere other(lock);
        ASSERT_TRUE(other.held());
        auto unkept = signIn("halvane");
        ASSERT_FALSE(unkept);
        EXPECT_EQ(unkept.error().description(),
                  unstoredSessionError("the session's lock could not be had: cannot lock " + lock.string()
                                       + ": still held elsewhere after 50 ms")
                      .description());
    }
    platform::FileLock::setWaitLimitForTesting(std::nullopt);
    EXPECT_EQ(standardKeychain()->string("Authorization").value(), std::nullopt);

    // Without a user service the password is not sent at all.
    const auto sent = peer.requests().size();
    service = std::make_shared<AuthServiceImpl>(network, nullptr);
    auto noUsers = signIn("halvane");
    ASSERT_FALSE(noUsers);
    EXPECT_EQ(noUsers.error(), AuthError::server(Status::unknown));
    EXPECT_EQ(peer.requests().size(), sent);
}

TEST_F(AuthServiceTest, Refresh)
{
    // Nobody signed in at all.
    auto none = refresh();
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error(), AuthError::server(Status::unauthorized));
    EXPECT_TRUE(peer.requests().empty());

    // A token state without a current user: the default tenant's realm, no user.
    AuthStatus::init("old", 1, std::string("refresh-0"), 10);
    peer.identity({{"tokens", {{"access_token", "access-2"}}}});
    auto noUser = refresh();
    ASSERT_TRUE(noUser) << noUser.error().description();
    EXPECT_EQ(*noUser, nullptr);
    EXPECT_EQ(AuthStatus::current()->accessToken().value(), "access-2");
    auto requests = peer.requests();
    EXPECT_EQ(requests[0]["path"], "/auth/realms/Halvane/protocol/openid-connect/token");
    EXPECT_EQ(requests[0]["form"]["grant_type"], "refresh_token");
    EXPECT_EQ(requests[0]["form"]["refresh_token"], "refresh-0");

    ASSERT_TRUE(signIn("halvane"));
    auto renewed = refresh();
    ASSERT_TRUE(renewed);
    EXPECT_EQ(*renewed, User::current());
    EXPECT_EQ((*renewed)->authStatus(), AuthStatus::current());
}

TEST_F(AuthServiceTest, RefreshOfAnEndedSession)
{
    ASSERT_TRUE(signIn("halvane"));
    peer.identity({{"refreshError", "Some other reason"}});
    auto other = refresh();
    ASSERT_FALSE(other);
    ASSERT_TRUE(other.error().isServer(Status::badRequest));
    EXPECT_NE(User::current(), nullptr);

    for (auto description : {"Session not active", "Refresh token expired"}) {
        if (!User::current()) {
            ASSERT_TRUE(signIn("halvane"));
        }
        events.clear();
        peer.identity({{"refreshError", description}});
        auto ended = refresh();
        ASSERT_FALSE(ended);
        EXPECT_EQ(ended.error(), AuthError::server(Status::sessionExpired)) << description;
        EXPECT_EQ(User::current(), nullptr);
        EXPECT_EQ(AuthStatus::current(), nullptr);
        for (auto key : {"Authorization", "Authorization-expire", "Authorization-refresh", "Authorization-refresh-expire"}) {
            EXPECT_EQ(standardKeychain()->string(key).value(), std::nullopt) << key;
        }
        EXPECT_EQ(events, std::vector<std::string>{"user-logged-out"});
    }
}

// A renewal answered after a sign-out belongs to the ended session: its
// tokens are not stored and it completes as cancelled.
TEST_F(AuthServiceTest, RefreshAnsweredAfterSignOutStoresNothing)
{
    const auto path = "/auth/realms/halvane/protocol/openid-connect/token";
    std::optional<std::expected<std::shared_ptr<User>, AuthError>> result;
    ASSERT_TRUE(startHeldRenewal(path, result));
    users->logout();
    peer.release(path);
    ASSERT_TRUE(runMainUntil([&] { return result.has_value(); }));
    ASSERT_FALSE(*result);
    EXPECT_EQ(result->error(), AuthError::server(Status::cancelled));
    EXPECT_EQ(AuthStatus::current(), nullptr);
    EXPECT_EQ(User::current(), nullptr);
    for (auto key : {"Authorization", "Authorization-expire", "Authorization-refresh", "Authorization-refresh-expire"}) {
        EXPECT_EQ(standardKeychain()->string(key).value(), std::nullopt) << key;
    }
}

TEST_F(AuthServiceTest, Logout)
{
    // Signed out: nothing sent, no completion.
    bool called = false;
    service->logout([&](auto) { called = true; });
    platform::RunLoop::main().runUntilIdle();
    EXPECT_FALSE(called);
    EXPECT_TRUE(peer.requests().empty());

    ASSERT_TRUE(signIn("halvane"));
    std::optional<std::expected<void, ServerError>> result;
    service->logout([&](auto r) { result = r; });
    ASSERT_TRUE(runMainUntil([&] { return result.has_value(); }));
    EXPECT_TRUE(*result);
    auto requests = peer.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1]["path"], "/auth/realms/halvane/protocol/openid-connect/logout");
    EXPECT_EQ(requests[1]["form"]["refresh_token"], "refresh-1");
    EXPECT_FALSE(requests[1]["form"].contains("grant_type"));
    // The caller clears the local state.
    EXPECT_EQ(standardKeychain()->string("Authorization").value(), "access-1");
}

// A renewal the identity server grants while another program keeps the
// keychain's lock cannot be stored, and the server has spent the refresh
// token it was sent: the next renewal stores the granted tokens rather than
// sending the spent one again.
TEST_F(AuthServiceTest, ARenewalGrantedButNotStoredIsStoredByTheNext)
{
    const auto path = "/auth/realms/halvane/protocol/openid-connect/token";
    std::optional<std::expected<std::shared_ptr<User>, AuthError>> result;
    ASSERT_TRUE(startHeldRenewal(path, result));
    ASSERT_TRUE(releaseWhileTheKeychainIsHeld(path, result));
    ASSERT_FALSE(*result);
    EXPECT_EQ(result->error(), unstoredSessionError());
    // The error names the keychain's lock, and why.
    EXPECT_NE(result->error().description().find("(the keychain: cannot lock " + (home / "Library" / "Keychains" / "keychain.lock").string()
                                                  + ": still held elsewhere after 50 ms"),
              std::string::npos)
        << result->error().description();
    EXPECT_EQ(standardKeychain()->string("Authorization-refresh").value(), "refresh-1");

    const auto again = refresh();
    ASSERT_TRUE(again) << again.error().description();
    EXPECT_EQ(*again, User::current());
    EXPECT_EQ(peer.requests().size(), 2u) << "the spent refresh token is not sent again";
    EXPECT_EQ(standardKeychain()->string("Authorization").value(), "access-2");
    EXPECT_EQ(standardKeychain()->string("Authorization-refresh").value(), "refresh-2");
    EXPECT_TRUE(AuthStatus::current()->expirationDate().value());
    EXPECT_NE(User::current(), nullptr);
}

// Another program keeps the keychain's lock at the moment a read is made,
// and lets it go once that read has given up (the keychain logs it): what
// the caller does next finds the keychain free. A read that could not be
// made is no absent item: nothing is written, removed or signed out because
// of it, the failure is said, and the stored session, its mark and the
// device identifier are there as they were, for the next call to find.
TEST_F(AuthServiceTest, AReadThatCouldNotBeMadeChangesNothing)
{
    struct Row {
        std::string name;
        std::function<void()> run; // while the lock is kept, until the first read gives up
    };
    const std::vector<Row> rows = {
        {"a renewal", [&] {
             const auto result = refresh();
             ASSERT_FALSE(result);
             EXPECT_EQ(result.error(), unreadSessionError());
         }},
        {"a sign-in of another person", [&] {
             EXPECT_FALSE(User::signIn(User::init("rq:user:halvane#b", "b@halvane.test", std::make_shared<Organization>("B")), "access-b", 300, "refresh-b", 1800, true));
         }},
        {"the restore at launch", [&] {
             detail::forgetCurrentUser();
             detail::forgetCurrentAuthStatus();
             EXPECT_EQ(User::current(), nullptr);
         }},
        {"the session's status and mark", [&] {
             detail::forgetCurrentAuthStatus();
             EXPECT_EQ(AuthStatus::current(), nullptr);
         }},
        {"a sign-out asked for", [&] {
             const auto result = users->logoutAsked();
             ASSERT_FALSE(result);
             EXPECT_EQ(result.error(), unreadSessionError());
         }},
        {"the identity server's sign-out", [&] {
             std::optional<std::expected<void, ServerError>> result;
             service->logout([&](auto r) { result = r; });
             ASSERT_TRUE(runMainUntil([&] { return result.has_value(); }));
             EXPECT_FALSE(*result);
         }},
        {"the device identifier", [&] { EXPECT_EQ(DeviceServiceImpl().deviceId(), std::nullopt); }},
    };
    const auto keychains = home / "Library" / "Keychains";
    const auto contents = [&] {
        std::ifstream in(keychains / "keychain.json");
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    const auto deviceId = DeviceServiceImpl().deviceId();
    ASSERT_TRUE(deviceId);
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row from a signed-in session, whatever the row before left.
        detail::forgetCurrentUser();
        detail::forgetCurrentAuthStatus();
        ASSERT_TRUE(signIn("halvane"));
        const auto before = contents();
        platform::FileLock::setWaitLimitForTesting(std::chrono::milliseconds(50));
        const auto requests = peer.requests().size();
        events.clear();
        std::mutex mutex;
        std::optional<platform::test::LockHeldElsewhere> other;
        other.emplace(keychains / "keychain.lock");
        ASSERT_TRUE(other->held());
        bool gaveUp = false;
        platform::SystemLog::setCapture([&](platform::LogPriority, std::string_view line) {
            if (line.find("keychain.lock") == std::string_view::npos) return;
            std::lock_guard lock(mutex);
            gaveUp = true;
            other.reset();
        });
        row.run();
        platform::SystemLog::setCapture(nullptr);
        EXPECT_TRUE(gaveUp) << "a read was made while the lock was kept";
        other.reset();
        platform::FileLock::setWaitLimitForTesting(std::nullopt);
        platform::RunLoop::main().runUntilIdle();

        EXPECT_EQ(contents(), before) << "nothing written or removed";
        EXPECT_EQ(peer.requests().size(), requests) << "the identity server was asked nothing";
        EXPECT_TRUE(events.empty()) << "nobody signed in or out";
        // A restore left undecided is decided by its retry, off the main thread.
        EXPECT_TRUE(runMainUntil([] { return User::current() != nullptr; }));
        const auto user = User::current();
        EXPECT_EQ(user ? user->email() : "nobody", "user@halvane.test");
        const auto status = AuthStatus::current();
        EXPECT_EQ(status ? status->refreshToken().value() : std::nullopt, "refresh-1");
        EXPECT_EQ(DeviceServiceImpl().deviceId(), deviceId);
        events.clear();
    }
}

// A renewal granted while the keychain was held elsewhere waits for the next
// renewal, which stores it with what is left of its lifetimes: whatever
// count of seconds the identity server answered, the stored expiry is held
// at the clock's ends, still ahead or already past, never wrapped around.
TEST_F(AuthServiceTest, AWaitingRenewalsLifetimesAreHeldAtTheClocksEnds)
{
    using namespace std::chrono;
    const auto path = "/auth/realms/halvane/protocol/openid-connect/token";
    auto clock = std::make_shared<platform::ManualClock>();
    platform::Clock::setCurrent(clock);
    struct SystemClockAfter {
        ~SystemClockAfter() { platform::Clock::setCurrent(nullptr); }
    } systemClockAfter;
    constexpr auto most = std::numeric_limits<std::int64_t>::max(), least = std::numeric_limits<std::int64_t>::min();
    const struct {
        std::int64_t lifetime;
        bool ahead;
    } rows[] = {{0, false}, {-1, false}, {most, true}, {least, false}, {10'000'000'000, true}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.lifetime);
        // The answer's text as the server sends it: every 64-bit count arrives whole.
        const json answer = {{"access_token", "access-2"}, {"refresh_token", "refresh-2"},
                             {"expires_in", row.lifetime}, {"refresh_expires_in", row.lifetime}};
        std::optional<std::expected<std::shared_ptr<User>, AuthError>> result;
        ASSERT_TRUE(startHeldRenewal(path, result, answer.dump()));
        ASSERT_TRUE(releaseWhileTheKeychainIsHeld(path, result));
        ASSERT_FALSE(*result);
        ASSERT_EQ(result->error(), unstoredSessionError());

        // Stored by the next renewal, ten seconds after the answer came.
        const auto sent = peer.requests().size();
        clock->advance(10s);
        const auto stored = refresh();
        ASSERT_TRUE(stored) << stored.error().description();
        EXPECT_EQ(peer.requests().size(), sent) << "the spent refresh token is not sent again";
        EXPECT_EQ(standardKeychain()->string("Authorization").value(), "access-2");
        const auto now = system_clock::now();
        for (const auto& date : {AuthStatus::current()->expirationDate().value(),
                                 AuthStatus::current()->refreshExpirationDate().value()}) {
            ASSERT_TRUE(date);
            if (row.ahead)
                EXPECT_GT(*date, now + years(200));
            else
                EXPECT_LE(*date, now);
        }
    }
}

} // namespace
} // namespace plexa
