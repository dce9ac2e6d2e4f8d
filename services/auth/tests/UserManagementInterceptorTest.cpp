#include <gtest/gtest.h>

#include <mutex>
#include <typeinfo>

#include "platform/foundation/FileLock.h"
#include "platform/foundation/SystemLog.h"
#include "platform/testing/LockHeldElsewhere.h"
#include "services/api/InstallationAPI.h"
#include "services/auth/SessionErrors.h"
#include "services/auth/NetworkInterceptorProvider.h"
#include "services/auth/UserManagementInterceptor.h"
#include "services/common/Keychain.h"
#include "services/common/tests/NetworkFixture.h"

namespace plexa {
namespace {

using Status = ServerError::ServerErrorStatus;
using Query = GetInstallationByDeviceAndAppQuery;

using testing::kInstallation;

TEST(NetworkInterceptorProviderTest, EightStepsInOrder)
{
    NetworkInterceptorProvider provider(std::make_shared<platform::graphql::SessionClient>(),
                                        std::make_shared<platform::graphql::NormalizedStore>());
    auto steps = provider.interceptors(operationRequest(Query("d", "a")));
    using namespace platform::graphql;
    const std::vector<const std::type_info*> expected = {
        &typeid(MaxRetryInterceptor),         &typeid(CacheReadInterceptor),
        &typeid(UserManagementInterceptor),   &typeid(NetworkFetchInterceptor),
        &typeid(ResponseCodeInterceptor),     &typeid(JSONResponseParsingInterceptor),
        &typeid(AutomaticPersistedQueryInterceptor), &typeid(CacheWriteInterceptor),
    };
    ASSERT_EQ(steps.size(), expected.size());
    for (std::size_t i = 0; i < steps.size(); ++i) EXPECT_EQ(typeid(*steps[i]), *expected[i]) << i;
    // A new step list, with a new token step, for every request.
    EXPECT_NE(provider.interceptors(operationRequest(Query("d", "a")))[2], steps[2]);
}

class UserManagementInterceptorTest : public testing::NetworkFixture {
protected:
    void SetUp() override
    {
        NetworkFixture::SetUp();
        // Whole milliseconds, as expiry dates are stored.
        now = std::chrono::time_point_cast<std::chrono::milliseconds>(std::chrono::system_clock::now());
        platform::Clock::setCurrent(std::make_shared<platform::ManualClock>(now));
        peer.fixtures("vop", kInstallation);
        peer.identity({{"tokens", {{"access_token", "token-2"}, {"refresh_token", "refresh-2"}}}});
    }

    std::vector<std::string> graphqlAuthorizations()
    {
        std::vector<std::string> values;
        for (const auto& request : peer.requests()) {
            if (request["path"] != "/vop/graphql/") continue;
            values.push_back(request["headers"].value("authorization", "(none)"));
        }
        return values;
    }

    TimePoint now;
};

TEST_F(UserManagementInterceptorTest, RefreshesOnlyWhenTheExpiryIsStrictlyBeforeNow)
{
    signIn();
    AuthStatus::storeExpirationDate(now);
    ASSERT_TRUE(fetch(Query("d", "a")));
    EXPECT_EQ(auth->calls, 0);

    AuthStatus::storeExpirationDate(now - std::chrono::milliseconds(1));
    ASSERT_TRUE(fetch(Query("d", "a")));
    EXPECT_EQ(auth->calls, 1);
    // The request carries the token the refresh has just stored.
    EXPECT_EQ(graphqlAuthorizations(), (std::vector<std::string>{"Bearer token-1", "Bearer token-2"}));
    EXPECT_EQ(peer.requests().at(1)["form"]["refresh_token"], "refresh-1");
}

TEST_F(UserManagementInterceptorTest, NoUserMeansNoRefreshAndNoHeader)
{
    ASSERT_TRUE(fetch(Query("d", "a")));
    EXPECT_EQ(auth->calls, 0);
    EXPECT_EQ(graphqlAuthorizations(), (std::vector<std::string>{"(none)"}));

    // A status whose token item is gone: no header either.
    signIn();
    standardKeychain()->remove("Authorization");
    ASSERT_TRUE(fetch(Query("d", "a")));
    EXPECT_EQ(graphqlAuthorizations().back(), "(none)");
}

TEST_F(UserManagementInterceptorTest, SessionExpiredRefreshEndsTheRequest)
{
    signIn("halvane", "token-1", -60);
    peer.identity({{"refreshError", "Session not active"}});
    auto result = fetch(Query("d", "a"));
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().status(), Status::sessionExpired);
    EXPECT_TRUE(graphqlAuthorizations().empty());

    // Another identity-server refusal stays what it is.
    peer.identity({{"refreshError", "Something else"}});
    EXPECT_EQ(fetch(Query("d", "a")).error().status(), Status::badRequest);
}

TEST_F(UserManagementInterceptorTest, ExpiredTokenWithoutRefreshTokenIsUnauthorizedWithNothingSent)
{
    signIn("halvane", "token-1", -60);
    standardKeychain()->remove("Authorization-refresh");
    auto result = fetch(Query("d", "a"));
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().status(), Status::unauthorized);
    EXPECT_TRUE(peer.requests().empty());
}

TEST_F(UserManagementInterceptorTest, EachExpiredRequestRefreshesOnItsOwn)
{
    signIn("halvane", "token-1", -60);
    int answers = 0;
    for (int i = 0; i < 2; ++i) {
        network->fetch(Service::Case::installation, Tenant::Case::automatic, Query("d", "a"),
                       platform::DispatchQueue::main(), platform::graphql::CachePolicy::fetchIgnoringCacheData,
                       [&](const std::expected<Query::Data, ServerError>& r) { answers += r.has_value(); });
    }
    ASSERT_TRUE(testing::runMainUntil([&] { return answers == 2; }));
    EXPECT_EQ(auth->calls, 2);
}

// A stored expiry is compared with the clock whatever its year: one before
// the clock's first instant (1677) is past and the token is renewed, one
// after its last (2262) is ahead and the token is sent. Only text that is no
// date at all reads as no expiry, whose token is sent as it is.
TEST_F(UserManagementInterceptorTest, StoredExpiriesPastEitherEndOfTheClockAreComparedAsDates)
{
    const struct {
        const char* stored;
        bool renewed;
    } cases[] = {
        {"0001-01-01T00:00:00.000Z", true},
        {"0000-01-01T00:00:00.000Z", true},
        {"1677-09-21T00:12:43.145Z", true},
        {"1677-01-01T00:00:00.000+02:00", true},
        {"-0001-01-01T00:00:00.000Z", true},
        {"-271821-04-20T00:00:00.000Z", true},
        {"1970-01-01T00:00:00.000Z", true},
        {"2262-04-11T23:47:16.854Z", false},
        {"2262-04-12T00:00:00.000Z", false},
        {"9999-12-31T23:59:59.999Z", false},
        {"+10000-01-01T00:00:00.000Z", false},
        {"+275760-09-13T00:00:00.000Z", false},
        {"tomorrow", false},
        {"9999-02-30T00:00:00.000Z", false},
        {"1-01-01T00:00:00.000Z", false},
        {"--001-01-01T00:00:00.000Z", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        signIn();
        ASSERT_TRUE(standardKeychain()->set("Authorization-expire", c.stored, platform::Accessibility::afterFirstUnlock));
        const int before = auth->calls;
        ASSERT_TRUE(fetch(Query("d", "a")));
        EXPECT_EQ(auth->calls - before, c.renewed ? 1 : 0);
        EXPECT_EQ(graphqlAuthorizations().back(), c.renewed ? "Bearer token-2" : "Bearer token-1");
    }
}

// Another program keeps the keychain's lock when the expiry is read, and
// lets it go once that read has given up (the keychain logs it): the request
// fails as one whose session could not be read, rather than going with an
// expired bearer, or none, that the server would refuse.
TEST_F(UserManagementInterceptorTest, AnExpiryThatCannotBeReadSendsNothing)
{
    signIn("halvane", "token-1", -60);
    platform::FileLock::setWaitLimitForTesting(std::chrono::milliseconds(50));
    std::mutex mutex;
    std::optional<platform::test::LockHeldElsewhere> other;
    other.emplace(home / "Library" / "Keychains" / "keychain.lock");
    ASSERT_TRUE(other->held());
    platform::SystemLog::setCapture([&](platform::LogPriority, std::string_view line) {
        if (line.find("keychain.lock") == std::string_view::npos) return;
        std::lock_guard lock(mutex);
        other.reset();
    });
    auto result = fetch(Query("d", "a"));
    platform::SystemLog::setCapture(nullptr);
    platform::FileLock::setWaitLimitForTesting(std::nullopt);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), unreadSessionServerError());
    EXPECT_TRUE(peer.requests().empty());
    EXPECT_EQ(auth->calls, 0);
    EXPECT_EQ(standardKeychain()->string("Authorization").value(), "token-1");
}

} // namespace
} // namespace plexa
