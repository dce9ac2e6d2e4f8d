/*
 * Exercises UserServiceImpl against the scripted peer of NetworkFixture: each test starts one of
 * the service's asynchronous calls, turns the main run loop until the completion fires, then
 * checks the requests the peer saw, User::current, the keychain, the user defaults and the shared
 * cookie storage. SetUp gives each test a fresh defaults file, no current user and no cookies, and
 * builds a service that asks for all three response parts. RecordingMessaging and RecordingAuth
 * append to the fixture's one steps vector, so the order across both services reads from a single
 * list. AvatarTest adds an image builder and an upload helper for the avatar overload of update.
 */
#include <gtest/gtest.h>

#include <limits>

#include "platform/dispatch/Clock.h"
#include "platform/foundation/Base64.h"
#include "platform/foundation/FileLock.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/media/Image.h"
#include "platform/net/HTTPCookieStorage.h"
#include "platform/security/AppKeychains.h"
#include "platform/security/SessionLock.h"
#include "platform/testing/LockHeldElsewhere.h"
#include "platform/testing/ReleaseProbe.h"
#include "services/api/InstallationAPI.h"
#include "services/auth/AuthService.h"
#include "services/auth/SessionErrors.h"
#include "services/common/Keychain.h"
#include "services/common/Plexa.h"
#include "services/common/tests/NetworkFixture.h"
#include "services/messaging/services/MessagingService.h"
#include "services/thing/ThingServiceImpl.h"
#include "services/thing/ThingShapeService.h"
#include "services/user/UserServiceImpl.h"

namespace plexa {
namespace {

using json = nlohmann::json;
using Status = ServerError::ServerErrorStatus;
using UserResult = std::expected<std::shared_ptr<User>, AuthError>;

// A user of the tenant "halvane" in the schema's shape.
json platformUser(const std::string& email = "user@halvane.test")
{
    // The workspace role's mask "1f" is the one the sign-in test reads back as Privileges(0x1f);
    // the top-level role's mask "zz" is the one that does not parse and so yields no privileges.
    const json privileges = {{"mask", "1f"}};
    // The tenant is read from the id after "rq:user:", so this user belongs to "halvane"; the
    // cookie test swaps in "rq:user:evil.example#1" and gets the tenant "evil.example".
    return {{"id", "rq:user:halvane#42"},
            {"externalId", "ext-42"},
            {"firstName", "Ada"},
            {"lastName", "Lovelace"},
            {"email", email},
            {"phone", nullptr},
            {"country", "GB"},
            {"disabled", false},
            {"verified", true},
            {"organization", {{"name", "Halvane"}, {"avatar", nullptr}}},
            {"avatar", {{"href", "https://files.test/avatars/ada.jpg?v=2"}}},
            {"labels", json::array({"field"})},
            {"workspaceRoles", json::array({{{"workspace", {{"id", "rq:workspace#1"}, {"name", "Lab"}}},
                                             {"roles", json::array({{{"name", "editor"}, {"privileges", privileges}}})}}})},
            {"roles", json::array({{{"name", "owner"}, {"privileges", {{"mask", "zz"}}}}})},
            {"additionalProperties", {{"dataMergedView", {{"team", "blue"}}}}}};
}

// A MessagingService that only records register_ calls: the step name, and whether a user was
// current at that moment, so the logout test can check that the user was dropped before
// registration ran again.
class RecordingMessaging final : public MessagingService {
public:
    // The steps vector is held by reference; the fixture owns both the vector and this object, so
    // the vector outlives it.
    explicit RecordingMessaging(std::vector<std::string>& steps) : steps(steps) {}
    using MessagingService::register_;
    // A call with either a token type or a token records a different step name, so the sign-in and
    // logout tests, which expect the bare "register", also check that no token was passed.
    void register_(const std::optional<NotificationTokenType>& tokenType, const std::optional<std::string>& token,
                   Completion) override
    {
        steps.push_back(tokenType || token ? "register with a token" : "register");
        userAtRegister.push_back(User::current() != nullptr);
    }
    // These overrides do nothing and never call their completions, so no test can wait on one of
    // them.
    void removeToken(const NotificationTokenType&, const std::string&, Completion) override {}
    void getInstallation(InstallationCompletion) override {}
    void setAppMessageHandler(AppMessageHandler) override {}
    void removeAppMessageHandler() override {}
    void matchingAppMessage(const nlohmann::json&, const std::optional<std::string>&) override {}
    std::vector<std::string>& steps;
    std::vector<bool> userAtRegister;
};

// An AuthService whose logout records its step, whether a user was still current and how many
// cookies were left at that moment; signIn and refreshToken are inert.
class RecordingAuth final : public AuthService {
public:
    explicit RecordingAuth(std::vector<std::string>& steps) : steps(steps) {}
    void signIn(const std::string&, const std::string&, const std::optional<std::string>&, SignInCompletion) override {}
    void refreshToken(RefreshCompletion) override {}
    using AuthService::refreshToken;
    void logout(LogoutCompletion completion) override
    {
        steps.push_back("auth logout");
        userAtLogout = User::current() != nullptr;
        cookiesAtLogout = platform::HTTPCookieStorage::shared().cookies().size();
        // Checks that the user service's logout hands the auth service no completion.
        EXPECT_FALSE(completion);
    }
    std::vector<std::string>& steps;
    bool userAtLogout = false;
    size_t cookiesAtLogout = 0;
};

// The fixture shared by every UserServiceImpl test; network, peer, home and logged come from
// NetworkFixture.
class UserServiceTest : public testing::NetworkFixture {
protected:
    void SetUp() override
    {
        // The base fixture runs first: home and network, used below, are only ready after it.
        NetworkFixture::SetUp();
        enableLogging();
        // Defaults are backed by a file under this test's home, so PXUserDefaults reads see only
        // what this test wrote.
        platform::UserDefaults::setStandard(std::make_shared<platform::UserDefaults>(home / "defaults.json"));
        detail::forgetCurrentUser();
        // Requests for the signed-in user's tenant follow User::current, as in the program.
        setSignedInUserLookup([]() -> std::optional<SignedInUser> {
            auto user = User::current();
            return user ? std::optional(SignedInUser{user->tenant()}) : std::nullopt;
        });
        // The cookie storage is process-wide, so it is emptied here and again in TearDown to keep
        // one test's cookies out of the next.
        platform::HTTPCookieStorage::shared().removeAll();
        messaging = std::make_shared<RecordingMessaging>(steps);
        // allParts makes every user request carry withWorkspaces, withRoles and
        // withAdditionalProperties as true.
        service = std::make_shared<UserServiceImpl>(network, messaging, allParts);
        // Canned answers for the user endpoint, keyed by operation; each user is built by
        // platformUser, so every read returns the same id. Tests replace single entries before
        // sending to script other answers.
        peer.fixtures("user", {{"me", platformUser()},
                               {"registerUser", {{"user", platformUser()}}},
                               {"updateUser", {{"user", platformUser()}}},
                               {"deleteExternalId", {{"user", platformUser()}}},
                               {"changeEmail", {{"user", platformUser()}}},
                               {"changePassword", {{"success", true}}},
                               {"generateTokenToResetUserForgottenPassword", {{"success", true}}},
                               {"assignUsersToWorkspaces", {{"usersInWorkspaces", json::array()}}}});
    }
    void TearDown() override
    {
        // Undoes SetUp in reverse: cookies and the current user go before the defaults are unset,
        // then the base fixture tears down.
        platform::HTTPCookieStorage::shared().removeAll();
        detail::forgetCurrentUser();
        platform::UserDefaults::setStandard(nullptr);
        NetworkFixture::TearDown();
    }

    UserResult authenticate(const Tenant& tenant, bool save, const std::string& password = "secret")
    {
        std::optional<UserResult> result;
        service->authenticate("user@halvane.test", password, tenant, save, [&](UserResult r) { result = r; });
        EXPECT_TRUE(testing::runMainUntil([&] { return result.has_value(); }));
        return result.value_or(std::unexpected(AuthError::server(Status::unknown)));
    }

    // The user service's GraphQL requests: operation name, variables and host.
    std::vector<json> userRequests()
    {
        std::vector<json> sent;
        for (const auto& request : peer.requests()) {
            // Only the user GraphQL endpoint counts; store uploads and identity token requests are
            // left out of these lists.
            if (request["path"] != "/user/graphql/") continue;
            auto body = json::parse(request["body"].get<std::string>());
            // The host is kept with its port, so hostOf is needed before comparing it.
            sent.push_back({{"operationName", body["operationName"]}, {"variables", body["variables"]}, {"host", request["host"]}});
        }
        return sent;
    }
    std::vector<std::string> operations()
    {
        std::vector<std::string> names;
        // Names come in send order, so a list taken after a sign-in starts with
        // "AuthenticateUser".
        for (const auto& request : userRequests()) names.push_back(request["operationName"]);
        return names;
    }

    static std::string hostOf(const json& request)
    {
        const auto host = request["host"].get<std::string>();
        // Cuts at the first colon: "halvane.localhost:8080" gives "halvane.localhost"; a host with
        // no colon comes back whole, since find returns npos and substr then takes the rest.
        return host.substr(0, host.find(':'));
    }

    const UserResponseOptions allParts{UserResponseOptions::withAdditionalProperties, UserResponseOptions::withWorkspaces,
                                       UserResponseOptions::withRoles};
    std::vector<std::string> steps;
    std::shared_ptr<RecordingMessaging> messaging;
    std::shared_ptr<UserServiceImpl> service;
};

TEST_F(UserServiceTest, AFailedAuthenticateLeavesWhoeverIsSignedIn)
{
    // The first sign-in is saved, so the defaults hold its id for the later comparison.
    ASSERT_TRUE(authenticate(Tenant::Case::automatic, true));
    const auto before = User::current();
    const auto token = standardKeychain()->string("Authorization").value();
    ASSERT_TRUE(before && token);
    // Cleared so any registration or logout caused by the failed attempt would show up in steps.
    steps.clear();
    const auto failed = authenticate(Tenant::Case::automatic, true, "wrong");
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(), AuthError::badCredentials());
    // The same User object, not merely an equal one, is still current.
    EXPECT_EQ(User::current(), before);
    EXPECT_TRUE(AuthStatus::current());
    EXPECT_EQ(standardKeychain()->string("Authorization").value(), token);
    // The saved id is the first sign-in's, untouched by the failure.
    EXPECT_EQ(PXUserDefaults::value(User::Keys::id), nlohmann::json(*before->id()));
    EXPECT_TRUE(steps.empty());
    // The credentials went without the signed-in person's bearer.
    EXPECT_FALSE(peer.requests().back()["headers"].contains("authorization"));
}

TEST_F(UserServiceTest, AuthenticateSignsInSetsTheCookieAndSavesOnlyWhenAsked)
{
    auto clock = std::make_shared<platform::ManualClock>();
    // A manual clock makes the cookie's expiry exactly now plus the answer's lifetime, with no
    // time passing between.
    platform::Clock::setCurrent(clock);
    // The identity answer gives access-7 with a 600-second lifetime, which becomes the cookie's
    // expiry: now + 600 s.
    peer.identity({{"tokens", {{"access_token", "access-7"}, {"expires_in", 600}}}});
    // Tenant none and save false: the user becomes current but is not written to the defaults.
    const auto user = authenticate(Tenant::Case::none, false);
    ASSERT_TRUE(user) << user.error().description();
    EXPECT_EQ(User::current(), *user);
    EXPECT_EQ((*user)->email(), "user@halvane.test");
    ASSERT_TRUE((*user)->workspaces());
    EXPECT_EQ(*(*user)->workspaces(),
              (std::vector<Workspace>{Workspace::init("rq:workspace#1", "Lab", std::vector<Role>{Role{"editor", Privileges(0x1f)}})}));
    // A mask that does not parse gives no privileges.
    EXPECT_EQ(*(*user)->roles(), (std::vector<Role>{Role{"owner", std::nullopt}}));
    EXPECT_EQ((*user)->additionalProperties(), (json{{"team", "blue"}}));
    EXPECT_EQ(standardKeychain()->string("Authorization").value(), "access-7");
    EXPECT_EQ(standardKeychain()->string("Authorization-refresh").value(), "refresh-1");
    EXPECT_FALSE(standardKeychain()->string("Authorization-refresh-expire").value());
    // Not saved: nothing in the user defaults.
    EXPECT_FALSE(PXUserDefaults::value(User::Keys::id));
    // Signing in registers with the messaging service once, with no token.
    EXPECT_EQ(steps, std::vector<std::string>{"register"});

    // The tenant none went to the default tenant, with the three parts asked.
    const auto sent = userRequests().back();
    // The tenant none sends the request to the default tenant's host, halvane.localhost.
    EXPECT_EQ(hostOf(sent), "halvane.localhost");
    EXPECT_EQ(sent["variables"]["email"], "user@halvane.test");
    EXPECT_EQ(sent["variables"]["withWorkspaces"], true);
    EXPECT_EQ(sent["variables"]["withRoles"], true);
    EXPECT_EQ(sent["variables"]["withAdditionalProperties"], true);

    const auto cookies = platform::HTTPCookieStorage::shared().cookies();
    ASSERT_EQ(cookies.size(), 1u);
    EXPECT_EQ(cookies[0].name(), "auth-vextra");
    // The cookie carries the access token that was just stored in the keychain.
    EXPECT_EQ(cookies[0].value(), "access-7");
    EXPECT_EQ(cookies[0].domain(), "halvane.localhost");
    EXPECT_EQ(cookies[0].path(), "/");
    EXPECT_EQ(cookies[0].expiresDate(), clock->now() + std::chrono::seconds(600));
    EXPECT_FALSE(cookies[0].isSecure());
    // The access token must not appear in the log output.
    EXPECT_FALSE(logged("access-7"));

    // Saved when asked.
    ASSERT_TRUE(authenticate(Tenant::custom("halvane"), true));
    EXPECT_EQ(PXUserDefaults::value(User::Keys::id), json("rq:user:halvane#42"));
    // Puts the system clock back so later tests do not run on the manual one.
    platform::Clock::setCurrent(nullptr);
}

TEST_F(UserServiceTest, AuthenticateWithoutAnAnswerIsEmptyResponse)
{
    // A null answer to the sign-in mutation must end as emptyResponse and leave nobody signed in.
    peer.fixtures("user", {{"authenticateUser", nullptr}});
    const auto result = authenticate(Tenant::Case::automatic, true);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), AuthError::server(Status::emptyResponse));
    EXPECT_FALSE(User::current());
}

// A session the platform granted that the sign-in does not store is ended
// where it was made, in the realm the credentials went to, since no copy of
// its refresh token is left to end it later; a sign-in granted nothing ends
// nothing.
TEST_F(UserServiceTest, AnAuthenticateThatKeepsNoGrantTellsItEnded)
{
    using Told = std::vector<std::pair<std::string, std::optional<std::string>>>;
    // Each case gives the sign-in's tenant and password, an action run while its answer is held
    // back, the error the sign-in must end with, and the (refresh token, realm) pairs the
    // ended-session teller must receive.
    struct Case {
        std::string name;
        Tenant tenant;
        std::string password;
        // Done while the answer is held, before it arrives.
        std::function<void()> meanwhile;
        AuthError error;
        Told told;
    };
    // While emplaced, the keychain refuses writes; it is reset after each case so the next one
    // writes normally.
    std::optional<testing::RefusingKeychain> refusing;
    // Another program holds a lock the sign-in's writes need: the error
    // names it, and why.
    std::optional<platform::test::LockHeldElsewhere> held;
    // Shortens the file lock's wait to 50 ms so the case fails fast; stillHeld's text names that
    // same limit.
    const auto holdElsewhere = [&](const std::filesystem::path& lock) {
        platform::FileLock::setWaitLimitForTesting(std::chrono::milliseconds(50));
        held.emplace(lock);
        EXPECT_TRUE(held->held());
    };
    const auto stillHeld = [](const std::filesystem::path& lock) {
        return "cannot lock " + lock.string() + ": still held elsewhere after 50 ms";
    };
    // The settings' lock sits beside the defaults file, the session's lock in the sandbox library.
    const auto settingsLock = home / "defaults.json.lock";
    const auto sessionLock = platform::Sandbox::library() / "session.lock";
    // The told realm follows the tenant: custom("other") gives "other", none gives the default
    // "halvane"; the wrong password is granted nothing, so nothing is told.
    const std::vector<Case> cases = {
        {"the keychain refuses it", Tenant::custom("other"), "secret", [&] { refusing.emplace(); },
         unstoredSessionError("the keychain: cannot open " + (platform::Sandbox::library() / "Keychains" / "keychain.lock").string()
                              + ": Not a directory; not written over"),
         {{"refresh-unkept", "other"}}},
        {"another program holds the settings' lock", Tenant::Case::none, "secret", [&] { holdElsewhere(settingsLock); },
         unstoredSessionError("the settings: not written: " + stillHeld(settingsLock)), {{"refresh-unkept", "halvane"}}},
        {"another program holds the session's lock", Tenant::Case::none, "secret", [&] { holdElsewhere(sessionLock); },
         unstoredSessionError("the session's lock could not be had: " + stillHeld(sessionLock)), {{"refresh-unkept", "halvane"}}},
        {"the sign-in was left first", Tenant::Case::none, "secret", [] { SignInStamp::endSignIns(); }, endedSessionError(),
         {{"refresh-unkept", "halvane"}}},
        {"a wrong password", Tenant::Case::none, "wrong", [] {}, AuthError::badCredentials(), {}},
    };
    // The granted session carries refresh-unkept, which is the token the teller must be given to
    // end it.
    peer.identity({{"tokens", {{"access_token", "access-unkept"}, {"refresh_token", "refresh-unkept"}}}});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Told told;
        // The teller writes into this case's own list, so each case is checked alone.
        AuthStatus::setEndedSessionTeller([&told](const std::string& refreshToken, const std::optional<std::string>& tenant) {
            told.emplace_back(refreshToken, tenant);
        });
        const auto sent = userRequests().size();
        // Holding the path lets the sign-in's request be sent while its answer waits.
        peer.hold("/user/graphql/");
        std::optional<UserResult> result;
        service->authenticate("user@halvane.test", c.password, c.tenant, true, [&](UserResult r) { result = r; });
        // Waits until the request has left, so meanwhile runs after sending and before the answer
        // is handled.
        ASSERT_TRUE(testing::runMainUntil([&] { return userRequests().size() > sent; }));
        c.meanwhile();
        peer.release("/user/graphql/");
        ASSERT_TRUE(testing::runMainUntil([&] { return result.has_value(); }));
        // Everything the case set up is undone before its checks, so the next case starts with a
        // working keychain, free locks and the default wait.
        refusing.reset();
        held.reset();
        platform::FileLock::setWaitLimitForTesting(std::nullopt);
        AuthStatus::setEndedSessionTeller(nullptr);
        ASSERT_FALSE(*result);
        // Descriptions are compared, since they carry the lock path and the reason word for word.
        EXPECT_EQ(result->error().description(), c.error.description());
        EXPECT_EQ(told, c.told);
        EXPECT_FALSE(User::current());
        // In every case no access token is left in the keychain.
        EXPECT_FALSE(standardKeychain()->string("Authorization").value());
    }
}

TEST_F(UserServiceTest, RegisterThenSignsInThroughTheIdentityServer)
{
    // Each case pairs a tenant with the host the registration must reach and the realm the token
    // request must use.
    struct Case {
        Tenant tenant;
        std::string host;
        std::string realm;
    };
    const std::vector<Case> cases = {{Tenant::Case::none, "halvane.localhost", "halvane"},
                                     {Tenant::custom("acme"), "acme.localhost", "acme"}};
    // The auth service is built around this user service; registration signs in through it, which
    // adds the token request and a Me after the registration.
    Plexa::setAuthService(std::make_shared<AuthServiceImpl>(network, service));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.realm);
        // The account has no last name and no labels; the registration sends lastName as an empty
        // string and labels absent or null.
        auto account = User::init("user@halvane.test", "Ada", std::nullopt, json{{"team", "blue"}}, std::nullopt, "en",
                                  std::nullopt, std::nullopt, std::vector<Workspace>{Workspace::init("rq:workspace#1", "Lab", std::nullopt)});
        std::optional<UserResult> result;
        service->register_(account, "secret", c.tenant, [&](UserResult r) { result = r; });
        ASSERT_TRUE(testing::runMainUntil([&] { return result.has_value(); }));
        ASSERT_TRUE(*result) << result->error().description();
        EXPECT_EQ((**result)->id(), "rq:user:halvane#42");

        const auto requests = peer.requests();
        ASSERT_GE(requests.size(), 3u);
        // The last three requests are, in order, the registration, the token request and Me.
        const auto& registration = requests[requests.size() - 3];
        const auto variables = json::parse(registration["body"].get<std::string>())["variables"];
        EXPECT_EQ(hostOf(registration), c.host);
        EXPECT_EQ(variables["firstName"], "Ada");
        EXPECT_EQ(variables["lastName"], "");
        EXPECT_EQ(variables["language"], "en");
        EXPECT_EQ(variables["additionalProperties"], (json{{"team", "blue"}}));
        EXPECT_EQ(variables["workspaceIds"], json::array({"rq:workspace#1"}));
        EXPECT_TRUE(!variables.contains("labels") || variables["labels"].is_null());
        const auto& token = requests[requests.size() - 2];
        // The realm in the token path follows the tenant: none gives "halvane", custom("acme")
        // gives "acme".
        EXPECT_EQ(token["path"], "/auth/realms/" + c.realm + "/protocol/openid-connect/token");
        EXPECT_EQ(token["form"]["username"], "user@halvane.test");
        EXPECT_EQ(json::parse(requests.back()["body"].get<std::string>())["operationName"], "Me");
    }
}

TEST_F(UserServiceTest, AssignAddsTheCurrentUserThenReadsItAgain)
{
    const Workspace lab = Workspace::init("rq:workspace#1", "Lab", std::nullopt);
    // Nobody signed in: logged, nothing sent, nothing completes.
    EXPECT_FALSE(service->assign(lab, [](UserResult) { ADD_FAILURE() << "completed"; }));
    EXPECT_TRUE(logged("Cannot self user assign to workspace Lab. No user connected..."));
    // A user built with no id is refused the same way.
    auto anonymous = User::init(std::nullopt, "x@halvane.test", nullptr);
    EXPECT_FALSE(service->assign(anonymous, lab, [](UserResult) { ADD_FAILURE() << "completed"; }));
    EXPECT_TRUE(logged("Cannot assign user to workspace Lab. No id avalible for user"));
    EXPECT_TRUE(userRequests().empty());

    ASSERT_TRUE(authenticate(Tenant::Case::automatic, false));
    const auto before = User::current();
    std::optional<UserResult> result;
    // Signed in, assign returns a Cancellable and completes with the current user itself, read
    // again by Me.
    EXPECT_TRUE(service->assign(lab, [&](UserResult r) { result = r; }));
    ASSERT_TRUE(testing::runMainUntil([&] { return result.has_value(); }));
    ASSERT_TRUE(*result);
    EXPECT_EQ(**result, before);
    EXPECT_EQ(operations(), (std::vector<std::string>{"AuthenticateUser", "AssignUsersToWorkspaces", "Me"}));
    // Index 1, because the sign-in's request is first.
    const auto assigned = userRequests()[1];
    EXPECT_EQ(assigned["variables"]["users"], json::array({"rq:user:halvane#42"}));
    EXPECT_EQ(assigned["variables"]["workspaces"], json::array({"rq:workspace#1"}));
    // The host comes from the signed-in user's tenant.
    EXPECT_EQ(hostOf(assigned), "halvane.localhost");
}

// The person's answer arrives once another program has signed someone else
// in on the home: nothing of it is stored over that session (the settings
// keep the other person with their mark), nobody's end is told, and this
// program follows the home.
TEST_F(UserServiceTest, AMeAnsweredAfterAnotherProgramSignedInStoresNothingOverItsSession)
{
    ASSERT_TRUE(authenticate(Tenant::Case::automatic, true));
    std::optional<UserResult> result;
    // Me is sent and its answer comes back through the main loop.
    ASSERT_TRUE(service->me(Tenant::Case::automatic, [&](UserResult r) { result = r; }));
    {
        // The other program, under the session's lock, while the answer is on its way.
        const auto session = platform::SessionLock::take();
        ASSERT_TRUE(session);
        platform::UserDefaults other(home / "defaults.json");
        // Another person, #77, with their own session mark, written straight into the defaults
        // file.
        const platform::UserDefaults::Change person[] = {
            {"PXData_id", "rq:user:halvane#77"}, {"PXData_email", "b@halvane.test"}, {"PXData_verified", true},
            {"PXData_disabled", false},          {"PXData_organizationName", "Halvane"}, {"PXData_session", "mark-of-b"}};
        ASSERT_TRUE(other.update(person));
        constexpr auto kept = platform::Accessibility::afterFirstUnlock;
        // The same mark goes into the keychain beside that person's tokens.
        const platform::KeychainChange items[] = {{"Authorization", "access-b", kept},
                                                  {"Authorization-refresh", "refresh-b", kept},
                                                  {platform::kSessionMarkKey, "mark-of-b", kept}};
        ASSERT_TRUE(platform::standardAppKeychain().update(items));
    }
    ASSERT_TRUE(testing::runMainUntil([&] { return result.has_value(); }));
    ASSERT_FALSE(*result);
    // The Me that belonged to the replaced session ends as cancelled.
    EXPECT_TRUE(result->error().isServer(Status::cancelled)) << result->error().description();
    const platform::UserDefaults stored(home / "defaults.json");
    // The defaults still hold #77 and its mark: the late answer wrote nothing over them.
    EXPECT_EQ(stored.string("PXData_id"), "rq:user:halvane#77");
    EXPECT_EQ(stored.string("PXData_session"), "mark-of-b");
    EXPECT_EQ(standardKeychain()->string("Authorization-refresh").value(), "refresh-b");
    ASSERT_TRUE(User::current());
    // The current user now follows what the home holds.
    EXPECT_EQ(User::current()->id(), "rq:user:halvane#77");
}

TEST_F(UserServiceTest, MeNeedsATokenStateAndReplacesTheUsersParts)
{
    // Without a token state Me returns no Cancellable, sends nothing and never completes.
    EXPECT_FALSE(service->me(Tenant::Case::automatic, [](UserResult) { ADD_FAILURE() << "completed"; }));
    EXPECT_TRUE(userRequests().empty());

    ASSERT_TRUE(authenticate(Tenant::Case::automatic, false));
    const auto current = User::current();
    ASSERT_TRUE(current->workspaces() && current->roles() && current->additionalProperties());
    // With the facade's default (no part asked for), the three parts become nothing.
    auto plain = std::make_shared<UserServiceImpl>(network, nullptr, UserResponseOptions());
    std::optional<UserResult> result;
    EXPECT_TRUE(plain->me(Tenant::custom("acme"), [&](UserResult r) { result = r; }));
    ASSERT_TRUE(testing::runMainUntil([&] { return result.has_value(); }));
    ASSERT_TRUE(*result);
    // Me updates the current User object in place rather than making a new one.
    EXPECT_EQ(**result, current);
    EXPECT_FALSE(current->workspaces());
    EXPECT_FALSE(current->roles());
    EXPECT_FALSE(current->additionalProperties());
    EXPECT_EQ(PXUserDefaults::value(User::Keys::email), json("user@halvane.test"));
    const auto sent = userRequests().back();
    // The request goes to the host of the tenant passed to me, not the signed-in one.
    EXPECT_EQ(hostOf(sent), "acme.localhost");
    EXPECT_EQ(sent["variables"]["withRoles"], false);

    peer.fixtures("user", {{"me", nullptr}});
    result.reset();
    // The Cancellable is not needed here; only the completion is awaited.
    plain->me(Tenant::Case::automatic, [&](UserResult r) { result = r; });
    ASSERT_TRUE(testing::runMainUntil([&] { return result.has_value(); }));
    // A null Me answer ends as emptyResponse.
    EXPECT_EQ(*result, UserResult(std::unexpected(AuthError::server(Status::emptyResponse))));
}

// The stored tokens are another person's (a sign-in made elsewhere, a
// device handed over): their user is made anew, and nothing of the person
// before carries over, in memory or in the defaults.
TEST_F(UserServiceTest, MeAnsweringAnotherPersonMakesANewUser)
{
    ASSERT_TRUE(authenticate(Tenant::Case::automatic, true));
    const auto before = User::current();
    before->setLanguage("fr");
    before->setDownloadedAvatar(std::make_shared<platform::Image>());
    // The language and the downloaded avatar are kept to the defaults before the other person's
    // answer arrives.
    ASSERT_TRUE(before->keep());
    auto other = platformUser("Bea");
    other["id"] = "rq:user:halvane#77";
    other["email"] = "bea@halvane.test";
    // Me now answers as #77 with another email.
    peer.fixtures("user", {{"me", other}});

    std::optional<UserResult> result;
    ASSERT_TRUE(service->me(Tenant::Case::automatic, [&](UserResult r) { result = r; }));
    ASSERT_TRUE(testing::runMainUntil([&] { return result.has_value(); }));
    ASSERT_TRUE(*result) << result->error().description();
    const auto now = User::current();
    EXPECT_EQ(**result, now);
    // A different User object replaces the one before.
    EXPECT_NE(now, before);
    EXPECT_EQ(now->id(), std::optional<std::string>("rq:user:halvane#77"));
    // Nothing set on the person before carries over: no language, no avatar, and the language key
    // is gone from the defaults.
    EXPECT_EQ(now->language(), std::nullopt);
    EXPECT_EQ(now->downloadedAvatar(), nullptr);
    EXPECT_EQ(PXUserDefaults::value(User::Keys::id), json("rq:user:halvane#77"));
    EXPECT_EQ(PXUserDefaults::value(User::Keys::email), json("bea@halvane.test"));
    EXPECT_EQ(PXUserDefaults::value(User::Keys::language), std::nullopt);
}

TEST_F(UserServiceTest, UpdateDeletesAClearedExternalIdWithoutWaiting)
{
    auto nameless = User::init("rq:user:halvane#42", "user@halvane.test", nullptr);
    nameless->setFirstName("Ada");
    // Nobody is signed in, so this update sends nothing and never completes.
    service->update(nameless, [](UserResult) { ADD_FAILURE() << "completed"; });
    EXPECT_TRUE(userRequests().empty());

    ASSERT_TRUE(authenticate(Tenant::Case::automatic, false));
    auto user = User::current();
    // Clearing the external id flags the user for the delete.
    user->setExternalId(std::nullopt);
    ASSERT_TRUE(user->needDeleteExternalId());
    user->setPhoneNumber("+44 1");
    std::optional<UserResult> result;
    service->update(user, [&](UserResult r) { result = r; });
    ASSERT_TRUE(testing::runMainUntil([&] { return result.has_value(); }));
    ASSERT_TRUE(*result);
    EXPECT_EQ(**result, user);
    // Still flagged after completion: update did not wait for the delete's answer.
    EXPECT_TRUE(user->needDeleteExternalId());
    EXPECT_EQ(PXUserDefaults::value(User::Keys::phoneNumber), json("+44 1"));
    // DeleteExternalId is sent before UpdateFullUser.
    EXPECT_EQ(operations(), (std::vector<std::string>{"AuthenticateUser", "DeleteExternalId", "UpdateFullUser"}));
    const auto update = userRequests().back();
    EXPECT_EQ(update["variables"]["phone"], "+44 1");
    EXPECT_EQ(update["variables"]["withAdditionalProperties"], true);
    EXPECT_TRUE(logged("External id for user 'rq:user:halvane#42' has been set to null, need to delete it."));
    // The delete's answer is only logged, so the test waits for that log line after the update has
    // already completed.
    ASSERT_TRUE(testing::runMainUntil([&] { return logged("Delete external id of user response 'rq:user:halvane#42' (Ada Lovelace) : "); }));
}

TEST_F(UserServiceTest, PasswordsEmailAndResetGoWhereTheyShould)
{
    std::optional<std::expected<void, ServerError>> reset;
    // Tenant none sends the reset to the default tenant's host.
    service->resetForgottenPassword("user@halvane.test", Tenant::Case::none, [&](auto r) { reset = r; });
    ASSERT_TRUE(testing::runMainUntil([&] { return reset.has_value(); }));
    EXPECT_TRUE(*reset);
    EXPECT_EQ(hostOf(userRequests().back()), "halvane.localhost");

    std::optional<std::expected<void, AuthError>> changed;
    service->changePassword("new-pass", "old-pass", [&](auto r) { changed = r; });
    ASSERT_TRUE(testing::runMainUntil([&] { return changed.has_value(); }));
    EXPECT_TRUE(*changed);
    // The variables hold exactly the old and new password.
    EXPECT_EQ(userRequests().back()["variables"], (json{{"oldPassword", "old-pass"}, {"password", "new-pass"}}));

    // Without a current user: success, nothing changed locally.
    changed.reset();
    service->changeEmail("new@halvane.test", [&](auto r) { changed = r; });
    ASSERT_TRUE(testing::runMainUntil([&] { return changed.has_value(); }));
    // With no current user changeEmail still succeeds and leaves nobody signed in.
    EXPECT_TRUE(*changed);
    EXPECT_FALSE(User::current());

    ASSERT_TRUE(authenticate(Tenant::Case::automatic, false));
    changed.reset();
    service->changeEmail("new@halvane.test", [&](auto r) { changed = r; });
    ASSERT_TRUE(testing::runMainUntil([&] { return changed.has_value(); }));
    EXPECT_TRUE(*changed);
    EXPECT_EQ(User::current()->email(), "new@halvane.test");
    // The current user's email changes in memory while the defaults keep the old one.
    EXPECT_NE(PXUserDefaults::value(User::Keys::email), json("new@halvane.test"));
}

// A sign-out ends the session: an answer to a request sent before it,
// arriving after it, writes nothing back (no user made, saved or changed)
// and completes as cancelled.
TEST_F(UserServiceTest, AnswersArrivingAfterSignOutWriteNothingBack)
{
    // Each case starts one request on the signed-in service, maps its completion to an optional
    // error, and lists the user operations it must send.
    struct Case {
        std::string name;
        std::function<void(UserServiceImpl&, const std::shared_ptr<User>&, std::function<void(std::optional<AuthError>)>)> send;
        std::vector<std::string> operations;  // the user requests sent, the held one last
    };
    // Works for both result kinds: success maps to nullopt, failure to its error.
    const auto failure = [](const auto& result) { return result ? std::nullopt : std::optional(result.error()); };
    const std::vector<Case> cases = {
        {"me",
         [&](UserServiceImpl& users, const std::shared_ptr<User>&, auto done) {
             ASSERT_TRUE(users.me(Tenant::Case::automatic, [=](UserResult r) { done(failure(r)); }));
         },
         {"Me"}},
        {"update",
         [&](UserServiceImpl& users, const std::shared_ptr<User>& user, auto done) {
             // A changed phone number gives the update something to send.
             user->setPhoneNumber("+44 1");
             users.update(user, [=](UserResult r) { done(failure(r)); });
         },
         {"UpdateFullUser"}},
        {"assign",
         [&](UserServiceImpl& users, const std::shared_ptr<User>&, auto done) {
             ASSERT_TRUE(users.assign(Workspace::init("rq:workspace#1", "Lab", std::nullopt),
                                      [=](UserResult r) { done(failure(r)); }));
         },
         {"AssignUsersToWorkspaces"}},
        {"changeEmail",
         [&](UserServiceImpl& users, const std::shared_ptr<User>&, auto done) {
             users.changeEmail("new@halvane.test", [=](std::expected<void, AuthError> r) { done(failure(r)); });
         },
         {"ChangeEmail"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case signs in again, since the previous case's logout ended its session.
        ASSERT_TRUE(authenticate(Tenant::Case::automatic, true));
        const auto user = User::current();
        ASSERT_TRUE(user);
        const auto before = userRequests().size();
        // The answer is held so that logout can run while the request is on its way.
        peer.hold("/user/graphql/");
        std::optional<std::optional<AuthError>> outcome;
        c.send(*service, user, [&](std::optional<AuthError> error) { outcome = error; });
        // Waits until the request is sent, so logout comes after it.
        ASSERT_TRUE(testing::runMainUntil([&] { return userRequests().size() > before; }));
        service->logout();
        ASSERT_FALSE(User::current());
        peer.release("/user/graphql/");
        ASSERT_TRUE(testing::runMainUntil([&] { return outcome.has_value(); }));
        // Every case ends as cancelled.
        EXPECT_EQ(*outcome, AuthError::server(Status::cancelled));
        // Nothing came back: no user, nothing stored, no token, no request after the held one.
        EXPECT_FALSE(User::current());
        EXPECT_FALSE(AuthStatus::current());
        // None of these user keys and no organization name is left in the defaults.
        for (auto key : {User::Keys::id, User::Keys::email, User::Keys::firstName, User::Keys::phoneNumber,
                         User::Keys::workspaces, User::Keys::roles}) {
            EXPECT_FALSE(PXUserDefaults::value(key)) << User::keyText(key);
        }
        EXPECT_FALSE(PXUserDefaults::value(Organization::Keys::name));
        EXPECT_FALSE(standardKeychain()->string("Authorization").value());
        const auto sent = operations();
        // Only the held request was sent after the sign-in, and nothing followed it.
        EXPECT_EQ(std::vector<std::string>(sent.begin() + static_cast<std::ptrdiff_t>(before), sent.end()), c.operations);
    }
}

class AvatarTest : public UserServiceTest {
protected:
    std::shared_ptr<platform::Image> image()
    {
        // An 8×8 image of 256 bytes, every channel set to 200.
        std::vector<std::uint8_t> rgba(8 * 8 * 4, 200);
        return std::make_shared<platform::Image>(*platform::Image::fromRGBA(8, 8, std::move(rgba)));
    }
    std::optional<std::expected<void, ServerError>> upload(const std::shared_ptr<User>& user)
    {
        // Returns nullopt if no completion comes before the wait ends.
        std::optional<std::expected<void, ServerError>> result;
        service->update(image(), user, [&](auto r) { result = r; });
        testing::runMainUntil([&] { return result.has_value(); });
        return result;
    }
};

TEST_F(AvatarTest, UploadsTheTwoPartsToTheStoreThenReadsTheUserAgain)
{
    ASSERT_TRUE(authenticate(Tenant::Case::automatic, false));
    const auto outcome = upload(User::current());
    ASSERT_TRUE(outcome && *outcome) << (outcome ? outcome->error().description() : "no completion");

    const auto requests = peer.requests();
    // The sign-in's request, the store upload, then Me.
    ASSERT_EQ(requests.size(), 3u);
    const auto& post = requests[1];
    EXPECT_EQ(post["path"], "/store/graphql/");
    EXPECT_EQ(hostOf(post), "halvane.localhost");
    // The upload carries the signed-in access token as a bearer.
    EXPECT_EQ(post["headers"]["authorization"], "Bearer access-1");
    EXPECT_TRUE(post["headers"].contains("x-application"));
    const auto& parts = post["parts"];
    ASSERT_EQ(parts.size(), 2u);
    EXPECT_EQ(parts[0]["name"], "avatar");
    // The filename is the last path part of the user's avatar href with the query dropped:
    // "…/avatars/ada.jpg?v=2" gives "ada.jpg".
    EXPECT_EQ(parts[0]["filename"], "ada.jpg");
    EXPECT_EQ(parts[0]["contentType"], "image/jpeg");
    const auto jpeg = platform::base64Decode(parts[0]["base64"].get<std::string>());
    ASSERT_TRUE(jpeg);
    // The part holds the image encoded as JPEG at quality 1.0.
    EXPECT_EQ(*jpeg, *image()->jpegData(1.0));
    EXPECT_EQ(parts[1]["name"], "graphql");
    EXPECT_EQ(parts[1]["filename"], "mutation.graphql");
    EXPECT_EQ(parts[1]["contentType"], "application/graphql");
    // The second part is the store mutation naming the avatar bucket and the part name "avatar".
    EXPECT_EQ(parts[1]["content"],
              R"({ "query": "mutation { storeResource(input: { bucketId: \"rq:bucket:vextra#avatar\" partName: \"avatar\" detectMediaType: true overwrite: true }) { resource { name } } }" })");
    // The store filed the part, and the user was read again.
    EXPECT_EQ(peer.calls().back()["args"]["input"]["partName"], "avatar");
    // After the store answers, the user is read again with Me.
    EXPECT_EQ(json::parse(requests[2]["body"].get<std::string>())["operationName"], "Me");
}

TEST_F(AvatarTest, FailuresAreReportedAndEarlyReturnsLogWithoutCompleting)
{
    ASSERT_TRUE(authenticate(Tenant::Case::automatic, false));
    const auto user = User::current();
    struct Case {
        json answer;
        ServerError expected;
    };
    // A 401 becomes unauthorized, a 500 internalServerError, and a GraphQL error becomes
    // ServerError::init of its extension type.
    const std::vector<Case> cases = {
        {{{"status", 401}, {"body", "{}"}}, ServerError(Status::unauthorized)},
        {{{"status", 500}, {"body", "down"}}, ServerError(Status::internalServerError)},
        {{{"json", {{"data", nullptr},
                    {"errors", json::array({{{"message", "no"}, {"extensions", {{"type", "rq:type#forbidden-exception"}}}}})}}}},
         ServerError::init("rq:type#forbidden-exception")},
    };
    for (const auto& c : cases) {
        auto answer = c.answer;
        // The scripted answer applies to one request only, then the peer answers as usual.
        answer["times"] = 1;
        peer.script("/store/graphql/", answer);
        // What the completion holds is released on the main queue that runs it.
        platform::testing::ReleaseProbe probe;
        // The record counts copies of the probe and releases, and how many releases happened off
        // the main queue.
        const auto record = probe.record();
        std::optional<std::expected<void, ServerError>> outcome;
        service->update(image(), user, [&outcome, probe = std::move(probe)](auto r) { outcome = r; });
        // Done only when the completion ran and the probe and all its copies were released.
        ASSERT_TRUE(testing::runMainUntil([&] { return outcome && record->released == record->copies + 1; }));
        EXPECT_EQ(record->copies, 0);
        EXPECT_EQ(record->releasedOffMain, 0);
        ASSERT_FALSE(*outcome);
        EXPECT_EQ(outcome->error(), c.expected) << outcome->error().description();
    }
    // No Me after a failure.
    EXPECT_EQ(operations(), std::vector<std::string>{"AuthenticateUser"});

    // A transport failure: nothing listens on port 1.
    const auto unreachable = std::make_shared<UserServiceImpl>(Network::make("http://%@localhost:1/", "halvane"), nullptr,
                                                               UserResponseOptions());
    std::optional<std::expected<void, ServerError>> refused;
    unreachable->update(image(), user, [&](auto r) { refused = r; });
    ASSERT_TRUE(testing::runMainUntil([&] { return refused.has_value(); }));
    ASSERT_FALSE(*refused);
    EXPECT_EQ(refused->error().status(), Status::unknown);
    EXPECT_TRUE(refused->error().underlyingError());

    // Without a token state the upload still succeeds, with no Me.
    AuthStatus::resetAuthState();
    const auto signedOut = upload(user);
    ASSERT_TRUE(signedOut && *signedOut);
    EXPECT_EQ(operations(), std::vector<std::string>{"AuthenticateUser"});

    const auto before = peer.requests().size();
    auto noAvatar = User::init("rq:user:halvane#42", "user@halvane.test", nullptr);
    // Both early returns log and never call their completions.
    service->update(image(), noAvatar, [](auto) { ADD_FAILURE() << "completed"; });
    EXPECT_TRUE(logged("Cannot update avatar, the user need an id."));
    // An empty image cannot be encoded, so nothing is sent.
    service->update(std::make_shared<platform::Image>(), user, [](auto) { ADD_FAILURE() << "completed"; });
    EXPECT_TRUE(logged("Cannot convert UIImage to data."));
    // The run loop is drained so any late request would show in the count.
    platform::RunLoop::main().runUntilIdle();
    EXPECT_EQ(peer.requests().size(), before);
}

TEST_F(UserServiceTest, CookieDomainComesFromTheParsedBaseURL)
{
    auto clock = std::make_shared<platform::ManualClock>();
    platform::Clock::setCurrent(clock);
    ASSERT_TRUE(authenticate(Tenant::Case::automatic, false));
    auto& storage = platform::HTTPCookieStorage::shared();
    struct Case {
        std::string base;
        std::optional<std::string> domain;
        bool secure;
    };
    // The port and path leave the domain untouched, only https marks the cookie secure, and an ftp
    // base gives no cookie.
    const std::vector<Case> cases = {
        {"https://%@plexa.test/", "halvane.plexa.test", true},
        {"https://%@plexa.test:8443/api/v2/", "halvane.plexa.test", true},
        {"http://%@plexa.test/", "halvane.plexa.test", false},
        {"ftp://%@plexa.test/", std::nullopt, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.base);
        storage.removeAll();
        auto other = std::make_shared<UserServiceImpl>(Network::make(c.base, "halvane"), nullptr, UserResponseOptions());
        // With no lifetime the cookie lasts a year of seconds: now + 31556926 s.
        other->setAuthCookie(std::nullopt);
        const auto cookies = storage.cookies();
        if (!c.domain) {
            EXPECT_TRUE(cookies.empty());
            continue;
        }
        ASSERT_EQ(cookies.size(), 1u);
        EXPECT_EQ(cookies[0].domain(), *c.domain);
        EXPECT_EQ(cookies[0].isSecure(), c.secure);
        EXPECT_EQ(cookies[0].expiresDate(), clock->now() + std::chrono::seconds(31556926));
    }

    // Removal takes every name for the tenant's address, and only those.
    storage.removeAll();
    // Signed in as halvane, so this cookie is set for halvane.localhost.
    service->setAuthCookie(60);
    storage.setCookie(*platform::HTTPCookie::make({"other", "x", "/", "halvane.localhost", std::nullopt, false}));
    storage.setCookie(*platform::HTTPCookie::make({"auth-vextra", "y", "/", "acme.localhost", std::nullopt, false}));
    // The tenant "evil.example/" matches no stored cookie, so all three stay.
    service->removeAuthCookies("evil.example/");
    EXPECT_EQ(storage.cookies().size(), 3u);
    // Both halvane.localhost cookies go whatever their names; the acme.localhost one stays.
    service->removeAuthCookies("halvane");
    ASSERT_EQ(storage.cookies().size(), 1u);
    EXPECT_EQ(storage.cookies()[0].domain(), "acme.localhost");
    platform::Clock::setCurrent(nullptr);
}

TEST_F(UserServiceTest, CookieNeedsTokenUserAndAHostLabelTenant)
{
    // No token state and no user yet, so no cookie.
    service->setAuthCookie(60);
    EXPECT_TRUE(platform::HTTPCookieStorage::shared().cookies().empty());
    // A user whose tenant is not a host label gets no cookie.
    peer.fixtures("user", {{"me", [] {
                                auto user = platformUser();
                                user["id"] = "rq:user:evil.example#1";
                                return user;
                            }()}});
    ASSERT_TRUE(authenticate(Tenant::Case::automatic, false));
    EXPECT_EQ(User::current()->tenant(), "evil.example");
    // A tenant with a dot is not a single host label, so no cookie is set.
    EXPECT_TRUE(platform::HTTPCookieStorage::shared().cookies().empty());
}

TEST_F(UserServiceTest, LogoutRunsItsFiveStepsInOrder)
{
    auto auth = std::make_shared<RecordingAuth>(steps);
    // The recording auth service takes the place of the default one, so logout's call to it shows
    // in steps.
    Plexa::setAuthService(auth);
    const auto observer = platform::NotificationCenter::defaultCenter().addObserver(
        Notifications::userLoggedOut, [this](const platform::Notification&) { steps.push_back("logged out"); });

    // Without a current user: no cookie removed, the rest happens (the
    // stored tokens go too, which EndedSessionTest follows through).
    service->setAuthCookie(60);
    // A cookie for halvane.localhost under another name.
    platform::HTTPCookieStorage::shared().setCookie(
        *platform::HTTPCookie::make({"kept", "x", "/", "halvane.localhost", std::nullopt, false}));
    service->logout();
    // With no user the order is still auth logout, register, notification.
    EXPECT_EQ(steps, (std::vector<std::string>{"auth logout", "register", "logged out"}));
    // Only the "kept" cookie is left: setAuthCookie made none, and with no user none was removed.
    EXPECT_EQ(platform::HTTPCookieStorage::shared().cookies().size(), 1u);

    steps.clear();
    ASSERT_TRUE(authenticate(Tenant::Case::automatic, true));
    steps.clear();
    // The kept cookie plus the sign-in's auth cookie.
    ASSERT_EQ(platform::HTTPCookieStorage::shared().cookies().size(), 2u);
    service->logout();
    EXPECT_EQ(steps, (std::vector<std::string>{"auth logout", "register", "logged out"}));
    // The cookies went before the auth service's logout; the user after it, before the registration.
    EXPECT_EQ(auth->cookiesAtLogout, 0u);
    EXPECT_TRUE(auth->userAtLogout);
    // The user was gone before registration ran again.
    EXPECT_FALSE(messaging->userAtRegister.back());
    EXPECT_FALSE(User::current());
    EXPECT_FALSE(AuthStatus::current());
    EXPECT_FALSE(PXUserDefaults::value(User::Keys::id));
    platform::NotificationCenter::defaultCenter().removeObserver(observer);
}

// The sign-in answer may give any count of seconds as the token's lifetime:
// the cookie expires that long after now, held at the clock's ends (about
// 1677 and 2262), so a lifetime past them leaves a cookie that is still
// ahead, or already past, never one wrapped around to another date.
TEST_F(UserServiceTest, CookieLifetimesPastTheClockEndAtItsEnds)
{
    using namespace std::chrono;
    auto clock = std::make_shared<platform::ManualClock>();
    platform::Clock::setCurrent(clock);
    // Restores the system clock when the test leaves, on an early ASSERT return too.
    struct SystemClockAfter {
        ~SystemClockAfter() { platform::Clock::setCurrent(nullptr); }
    } systemClockAfter;
    auto& storage = platform::HTTPCookieStorage::shared();
    // Yields nothing unless exactly one cookie is stored.
    const auto expiry = [&]() -> std::optional<system_clock::time_point> {
        const auto cookies = storage.cookies();
        if (cookies.size() != 1) return std::nullopt;
        return cookies[0].expiresDate();
    };

    // Through the sign-in mutation's answer.
    peer.identity({{"tokens", {{"access_token", "access-7"}, {"expires_in", 10'000'000'000}}}});
    ASSERT_TRUE(authenticate(Tenant::Case::automatic, false));
    ASSERT_TRUE(expiry());
    // Past the clock's end, the expiry is held at the latest time, still more than 200 years
    // ahead.
    EXPECT_GT(*expiry(), clock->now() + years(200));

    constexpr auto most = std::numeric_limits<std::int64_t>::max(), least = std::numeric_limits<std::int64_t>::min();
    enum class End { none, latest, earliest };
    // Lifetimes within the clock's range give exactly now + lifetime; those past either end give a
    // date held at that end.
    const struct {
        std::int64_t lifetime;
        End end;
    } rows[] = {{0, End::none},
                {-60, End::none},
                {86'400, End::none},
                {most, End::latest},
                {10'000'000'000, End::latest},
                {least, End::earliest},
                {-20'000'000'000, End::earliest}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.lifetime);
        storage.removeAll();
        service->setAuthCookie(row.lifetime);
        const auto expires = expiry();
        ASSERT_TRUE(expires);
        const auto now = clock->now();
        switch (row.end) {
            // 0 and −60 give now and a minute ago; 86,400 gives a day ahead.
            case End::none: EXPECT_EQ(*expires, now + seconds(row.lifetime)); break;
            case End::latest: EXPECT_GT(*expires, now + years(200)); break;
            case End::earliest: EXPECT_LT(*expires, now - years(200)); break;
        }
    }
}

TEST(UserServiceFacadeTest, UserServiceIsBuiltByDefaultAndHandedToTheAuthService)
{
    // Set before the first userService() call, which reads the options.
    Plexa::setUserResponseOptions(UserResponseOptions::withRoles);
    const auto users = std::dynamic_pointer_cast<UserServiceImpl>(Plexa::userService());
    ASSERT_TRUE(users);
    EXPECT_EQ(users->networking(), Plexa::networkingService());
    ASSERT_TRUE(users->messagingService());
    EXPECT_EQ(users->messagingService(), Plexa::messagingService());
    EXPECT_EQ(users->options(), UserResponseOptions::withRoles);
    // Read once: a later option does not reach it.
    Plexa::setUserResponseOptions(UserResponseOptions::withWorkspaces);
    // The same service, with the options it was built with.
    EXPECT_EQ(std::dynamic_pointer_cast<UserServiceImpl>(Plexa::userService())->options(), UserResponseOptions::withRoles);
    const auto auth = std::dynamic_pointer_cast<AuthServiceImpl>(Plexa::authService());
    ASSERT_TRUE(auth);
    // The auth service holds that very user service.
    EXPECT_EQ(auth->userService, users);

    // The thing services share the facade's networking and store services.
    const auto things = std::dynamic_pointer_cast<ThingServiceImpl>(Plexa::thingService());
    ASSERT_TRUE(things);
    EXPECT_EQ(things->networking(), Plexa::networkingService());
    EXPECT_EQ(things->storeService(), Plexa::storeService());
    const auto shapes = std::dynamic_pointer_cast<ThingShapeServiceImpl>(Plexa::thingShapeService());
    ASSERT_TRUE(shapes);
    EXPECT_EQ(shapes->networking(), Plexa::networkingService());
    EXPECT_EQ(Plexa::thingService(), things);
}

} // namespace
} // namespace plexa
