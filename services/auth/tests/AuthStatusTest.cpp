/*
 * Tests AuthStatus, which keeps an access token, a refresh token and their expiry dates as
 * keychain items under "Authorization"-prefixed keys. Each test starts with its own home and
 * defaults file, with the cached status and user forgotten, so the first AuthStatus::current()
 * decides again from what is stored. Tokens are written through AuthStatus::init and read back
 * both through the status's getters and directly from the standard keychain.
 */
#include <gtest/gtest.h>

#include "platform/foundation/UserDefaults.h"
#include "services/auth/AuthStatus.h"
#include "services/common/Keychain.h"
#include "services/common/User.h"
#include "services/common/tests/TestHome.h"

namespace plexa {
namespace {

using namespace std::chrono;
using platform::Accessibility;

class AuthStatusTest : public testing::TestHome {
protected:
    void SetUp() override
    {
        TestHome::SetUp();
        // Each test gets its own defaults file under its home, so a user kept by one test is never
        // found by the next.
        platform::UserDefaults::setStandard(std::make_shared<platform::UserDefaults>(home / "defaults.json"));
        // Forgetting both caches makes current() decide from storage instead of returning a status
        // left by an earlier test.
        detail::forgetCurrentAuthStatus();
        detail::forgetCurrentUser();
    }
    void TearDown() override
    {
        detail::forgetCurrentAuthStatus();
        detail::forgetCurrentUser();
        platform::UserDefaults::setStandard(nullptr);
        TestHome::TearDown();
    }

    // This is the same keychain AuthStatus writes to, so tests can plant or inspect items by key.
    std::shared_ptr<KeychainStore> keychain = standardKeychain();
};

TEST_F(AuthStatusTest, CurrentIsDecidedOncePerProcess)
{
    EXPECT_EQ(AuthStatus::current(), nullptr);
    ASSERT_TRUE(keychain->set("Authorization", "written-elsewhere", Accessibility::afterFirstUnlock));
    // The nullptr from the first call is kept for the process, so a token written afterwards is
    // not picked up until init sets a status.
    EXPECT_EQ(AuthStatus::current(), nullptr);

    const auto status = AuthStatus::init("a1", 300, "r1", 1800);
    EXPECT_EQ(AuthStatus::current(), status);
    // clearCurrent only drops the in-memory status; the next check shows the stored access token
    // is still there.
    AuthStatus::clearCurrent();
    EXPECT_EQ(AuthStatus::current(), nullptr);
    EXPECT_EQ(keychain->string("Authorization").value(), "a1");
}

// A process started with a person's session stored is signed in; a token
// stored with nobody is what an ended session left: removed before anything
// reads it, and nobody is signed in.
TEST_F(AuthStatusTest, AProcessStartedWithATokenIsSignedInOnlyWithItsPerson)
{
    ASSERT_TRUE(keychain->set("Authorization", "a0", Accessibility::afterFirstUnlock));
    EXPECT_EQ(AuthStatus::current(), nullptr);
    // A token with no kept user is removed as soon as current() decides, so a later read finds
    // nothing.
    EXPECT_EQ(keychain->string("Authorization").value(), std::nullopt);

    ASSERT_TRUE(User::init("rq:user:halvane#a", "a@halvane.test", std::make_shared<Organization>("A"))->keep());
    ASSERT_TRUE(keychain->set("Authorization", "a0", Accessibility::afterFirstUnlock));
    // Forgetting both caches is how a new launch looks to current(), which then finds the kept
    // user and the token together.
    detail::forgetCurrentUser();
    detail::forgetCurrentAuthStatus();
    const auto status = AuthStatus::current();
    ASSERT_NE(status, nullptr);
    EXPECT_EQ(status->accessToken().value(), "a0");
    EXPECT_EQ(AuthStatus::current(), status);
    ASSERT_NE(User::current(), nullptr);
    EXPECT_EQ(User::current()->email(), "a@halvane.test");
}

TEST_F(AuthStatusTest, TokensAndLifetimesRoundTripAtMillisecondPrecision)
{
    // The bounds are floored to milliseconds because stored dates keep only millisecond precision;
    // otherwise the lower bound could exceed the stored expiry.
    const auto before = floor<milliseconds>(system_clock::now());
    const auto status = AuthStatus::init("a1", 300, "r1", 1800);
    const auto after = floor<milliseconds>(system_clock::now());

    EXPECT_EQ(status->accessToken().value(), "a1");
    EXPECT_EQ(status->refreshToken().value(), "r1");
    const auto expires = status->expirationDate().value();
    ASSERT_TRUE(expires);
    EXPECT_GE(*expires, before + 300s);
    EXPECT_LE(*expires, after + 300s);
    EXPECT_EQ(*expires, floor<milliseconds>(*expires));
    const auto refreshExpires = status->refreshExpirationDate().value();
    ASSERT_TRUE(refreshExpires);
    // A refresh lifetime of 1800 s minus an access lifetime of 300 s leaves 1500 s, which shows
    // both dates are counted from the same instant.
    EXPECT_EQ(*refreshExpires - *expires, 1500s);

    // Items are written readable after first unlock, dates as rqFormat text.
    EXPECT_EQ(keychain->string("Authorization", Accessibility::afterFirstUnlock).value(), "a1");
    EXPECT_EQ(keychain->string("Authorization-expire", Accessibility::afterFirstUnlock).value(),
              Date::rqFormat().string(*expires));
}

// A lifetime is any count of seconds a server answers: one that ends past
// either end of the clock (about 1677 to 2262) ends at that end, still a
// date that is ahead, or already past.
TEST_F(AuthStatusTest, LifetimesPastTheClockEndAtItsEnds)
{
    constexpr auto most = std::numeric_limits<std::int64_t>::max(), least = std::numeric_limits<std::int64_t>::min();
    const struct {
        std::int64_t seconds;
        bool ahead;
    } cases[] = {{most, true}, {10'000'000'000, true}, {least, false}, {-10'000'000'000, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.seconds);
        const auto status = AuthStatus::init("a1", c.seconds, "r1", c.seconds);
        ASSERT_NE(status, nullptr);
        const auto now = system_clock::now();
        for (const auto& date : {status->expirationDate().value(), status->refreshExpirationDate().value()}) {
            ASSERT_TRUE(date);
            if (c.ahead)
                EXPECT_GT(*date, now + years(200));
            else
                EXPECT_LT(*date, now - years(250));
        }
    }
}

TEST_F(AuthStatusTest, NoRefreshTokenRemovesStaleRefreshItems)
{
    AuthStatus::init("a1", 300, "r1", 1800);
    // Passing nullopt for the refresh token and both lifetimes deletes the items that the first
    // init wrote.
    const auto status = AuthStatus::init("a2", std::nullopt, std::nullopt, std::nullopt);
    EXPECT_EQ(status->accessToken().value(), "a2");
    EXPECT_EQ(status->expirationDate().value(), std::nullopt);
    EXPECT_EQ(status->refreshToken().value(), std::nullopt);
    EXPECT_EQ(status->refreshExpirationDate().value(), std::nullopt);
    for (const auto* key : {"Authorization-expire", "Authorization-refresh", "Authorization-refresh-expire"})
        EXPECT_EQ(keychain->string(key).value(), std::nullopt) << key;
}

TEST_F(AuthStatusTest, UnparsableExpiryGivesNoDate)
{
    const auto status = AuthStatus::init("a1", 300, "r1", 1800);
    // None of these texts is in rqFormat, so each must read as no date rather than fail.
    for (const auto* text : {"2021-03-04T05:06:07Z", "2021-03-04 05:06:07", "", "tomorrow"}) {
        SCOPED_TRACE(text);
        ASSERT_TRUE(keychain->set("Authorization-expire", text, Accessibility::afterFirstUnlock));
        // The same status object reads the new text, which shows its getters read the keychain on
        // each call.
        EXPECT_EQ(status->expirationDate().value(), std::nullopt);
    }
}

TEST_F(AuthStatusTest, ResetRemovesEverything)
{
    const auto status = AuthStatus::init("a1", 300, "r1", 1800);
    AuthStatus::resetAuthState();
    EXPECT_EQ(AuthStatus::current(), nullptr);
    // The handle taken before the reset now reads nothing, because the reset removed the items it
    // reads.
    EXPECT_EQ(status->accessToken().value(), std::nullopt);
    EXPECT_EQ(status->expirationDate().value(), std::nullopt);
    EXPECT_EQ(status->refreshToken().value(), std::nullopt);
    EXPECT_EQ(status->refreshExpirationDate().value(), std::nullopt);
}

TEST_F(AuthStatusTest, EncodingCarriesNoToken)
{
    const auto status = AuthStatus::init("a1", 300, "r1", 1800);
    // The JSON form is empty, and decoding an empty object gives a status that finds the tokens in
    // the keychain.
    EXPECT_EQ(status->toJSON(), nlohmann::json::object());
    const auto decoded = AuthStatus::fromJSON(nlohmann::json::object());
    EXPECT_EQ(decoded->accessToken().value(), "a1");
    EXPECT_EQ(decoded->refreshToken().value(), "r1");
}

} // namespace
} // namespace plexa
