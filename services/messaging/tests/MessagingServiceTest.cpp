/*
 * Tests MessagingServiceImpl against the fixture's peer: installations are registered, looked up
 * and stripped of tokens on the "vop" GraphQL path, and app messages are matched on "zarnet".
 * MessagingDevice gives fixed device answers whose id can be withheld. sent() collects the parsed
 * bodies posted to one service path, so tests count requests and read the variables sent. Each
 * test sets peer fixtures or scripts first, then calls the service and waits on its callbacks or
 * runs the main loop. The last test signs a user in through UserServiceImpl, built over a
 * messaging service, and expects a token-less registration to follow.
 */
#include <gtest/gtest.h>

#include "platform/foundation/UserDefaults.h"
#include "platform/net/HTTPCookieStorage.h"
#include "services/api/InstallationAPI.h"
#include "services/common/DeviceService.h"
#include "services/common/User.h"
#include "services/common/tests/NetworkFixture.h"
#include "services/location/LocationService.h"
#include "services/location/tests/FixedLocation.h"
#include "services/messaging/services/Application.h"
#include "services/messaging/services/MessagingServiceImpl.h"
#include "services/messaging/views/AppMessage.h"
#include "services/user/UserServiceImpl.h"

namespace plexa {
namespace {

// Every answer is fixed; applicationId goes through Application::current() so it matches the ids
// the tests compare against.
class MessagingDevice final : public DeviceService {
public:
    // Passing std::nullopt as id models a device whose identifier could not be kept.
    explicit MessagingDevice(std::string language, std::optional<std::string> id = "DEVICE-1")
        : language_(std::move(language)), id_(std::move(id))
    {
    }
    std::optional<std::string> deviceId() const override { return id_; }
    std::string systemVersion() const override { return "6.1.0"; }
    std::optional<std::string> systemBuild() const override { return std::nullopt; }
    std::string language() const override { return language_; }
    std::string applicationId() const override { return Application::current()->id(); }
    std::string applicationVersion() const override { return "1"; }
    std::string applicationBuild() const override { return "1"; }

private:
    std::string language_;
    std::optional<std::string> id_;
};

using MessageResult = std::expected<AppMessage, ServerError>;

class MessagingServiceTest : public testing::NetworkFixture {
protected:
    // The third argument, the location service, is left null here; only
    // OptionalInputsAreLeftOutOrSentAsNull supplies one.
    std::shared_ptr<MessagingServiceImpl> make(bool withDevice = true, std::string language = "fr")
    {
        return std::make_shared<MessagingServiceImpl>(
            network, withDevice ? std::make_shared<MessagingDevice>(std::move(language)) : nullptr, nullptr);
    }

    // The GraphQL bodies the session received on a service's path.
    std::vector<nlohmann::json> sent(const std::string& service)
    {
        std::vector<nlohmann::json> bodies;
        for (const auto& request : peer.requests()) {
            // Any path containing "/<service>/graphql" counts, and bodies keep the order the peer
            // recorded them in.
            if (request["path"].get<std::string>().find("/" + service + "/graphql") != std::string::npos)
                bodies.push_back(nlohmann::json::parse(request["body"].get<std::string>()));
        }
        return bodies;
    }

    // Runs the loop until the operation arrived at the peer.
    void waitForRequest(const std::string& service, std::size_t count = 1)
    {
        // EXPECT rather than ASSERT, so a timeout is reported but the caller still goes on.
        EXPECT_TRUE(testing::runMainUntil([&] { return sent(service).size() >= count; }));
    }

    static nlohmann::json message(nlohmann::json text)
    {
        // Colour channels are given on a 0–255 scale; alpha 128 is expected back as 128/255, about
        // 0.502. Text is a parameter so a null text can be served.
        return {{"id", "m1"},
                {"name", "Welcome"},
                {"content",
                 {{"type", "BANNER"},
                  {"color", {{"r", 255}, {"g", 0}, {"b", 0}, {"a", 128}}},
                  {"icon", nullptr},
                  {"text", std::move(text)},
                  {"action", "https://example.com/a"},
                  {"duration", 5}}}};
    }
};

TEST_F(MessagingServiceTest, RegistersWithNullsAndLogsTheDebugForm)
{
    // Logging must be on for logged() to find the success and failure lines below.
    enableLogging();
    peer.fixtures("vop", {{"registerInstallation", {{"installation", {{"id", "rq:installation#1"}}}}}});
    const auto service = make();
    struct Case {
        std::optional<NotificationTokenType> tokenType;
        std::optional<std::string> token;
        const char* logged;
    };
    // The logged form prints absent values as nil and present ones as Optional(...), including the
    // quoted token.
    const Case cases[] = {
        {std::nullopt, std::nullopt, "Successful register device with nil and nil."},
        {NotificationTokenType::apns, "0aff", "Successful register device with Optional(APNS) and Optional(\"0aff\")."},
    };
    for (const auto& c : cases) {
        std::optional<std::expected<void, ServerError>> result;
        service->register_(c.tokenType, c.token, [&](auto answer) { result = answer; });
        ASSERT_TRUE(wait(result));
        EXPECT_TRUE(logged(c.logged)) << c.logged;
    }
    const auto bodies = sent("vop");
    ASSERT_EQ(bodies.size(), 2u);
    // The first body comes from the all-absent case.
    const auto& input = bodies[0]["variables"];
    EXPECT_EQ(input["deviceId"], "DEVICE-1");
    EXPECT_EQ(input["applicationId"], Application::current()->id());
    // Absent optional variables reach the mutation as null.
    EXPECT_TRUE(!input.contains("tokenType") || input["tokenType"].is_null());
    EXPECT_TRUE(!input.contains("token") || input["token"].is_null());
    EXPECT_EQ(bodies[1]["variables"]["tokenType"], "APNS");

    // Only the next request gets a 500; later ones are answered by the fixtures again.
    peer.script("/vop/graphql/", {{"status", 500}, {"times", 1}});
    std::optional<std::expected<void, ServerError>> failed;
    service->register_(std::nullopt, std::nullopt, [&](auto answer) { failed = answer; });
    EXPECT_FALSE(wait(failed));
    EXPECT_TRUE(logged("Failed register installation device with nil and nil."));
}

TEST_F(MessagingServiceTest, WithoutADeviceServiceNothingIsSent)
{
    const auto service = make(false);
    bool called = false;
    // Without a device service neither callback is ever called; running the loop until idle proves
    // nothing was merely pending.
    service->register_(std::nullopt, std::nullopt, [&](auto) { called = true; });
    service->getInstallation([&](auto) { called = true; });
    platform::RunLoop::main().runUntilIdle();
    EXPECT_FALSE(called);
    EXPECT_TRUE(sent("vop").empty());
}

// An identifier the device could not keep is not the device's: nothing is
// registered or looked up under it, and the caller hears that it failed.
TEST_F(MessagingServiceTest, WithoutAKeptDeviceIdentifierNothingIsSent)
{
    // The device exists but has no kept identifier.
    const auto service
        = std::make_shared<MessagingServiceImpl>(network, std::make_shared<MessagingDevice>("fr", std::nullopt), nullptr);
    std::optional<std::expected<void, ServerError>> registered, removed;
    std::optional<std::expected<std::string, ServerError>> installation;
    service->register_(NotificationTokenType::apns, "0aff", [&](auto answer) { registered = answer; });
    service->getInstallation([&](auto answer) { installation = answer; });
    service->remove(NotificationTokenType::apns, [&](auto answer) { removed = answer; });
    const auto registering = wait(registered);
    const auto lookingUp = wait(installation);
    const auto removing = wait(removed);
    ASSERT_FALSE(registering);
    ASSERT_FALSE(lookingUp);
    ASSERT_FALSE(removing);
    // All three calls fail the same way, with unknown status and an underlying error explaining
    // why, and none reaches the peer.
    for (const auto& error : {registering.error(), lookingUp.error(), removing.error()}) {
        EXPECT_EQ(error.status(), ServerError::ServerErrorStatus::unknown);
        ASSERT_TRUE(error.underlyingError());
        EXPECT_EQ(error.underlyingError()->description(), "the device identifier could not be kept on this device");
    }
    EXPECT_TRUE(sent("vop").empty());
}

TEST_F(MessagingServiceTest, RemoveSendsNoRemovalWithoutAnInstallation)
{
    const auto service = make();
    struct Case {
        nlohmann::json installation;  // null: no installation; a string: the lookup fails with that status
        std::optional<ServerError::ServerErrorStatus> error;
        std::size_t requests;
    };
    peer.fixtures("vop", {{"removeTokenFromInstallation", {{"installation", {{"id", "rq:installation#1"}}}}}});
    // A null installation fails with emptyResponse after only the lookup, one request. A found
    // installation leads to a second request, the removal, sent with that installation's id and
    // the APNS token type.
    const Case cases[] = {
        {nullptr, ServerError::ServerErrorStatus::emptyResponse, 1},
        {{{"id", "rq:installation#1"}}, std::nullopt, 2},
    };
    for (const auto& c : cases) {
        // The fixture is replaced on each pass; requests are counted from before, since sent() is
        // cumulative.
        peer.fixtures("vop", {{"installation", c.installation}});
        const auto before = sent("vop").size();
        std::optional<std::expected<void, ServerError>> result;
        service->remove(NotificationTokenType::apns, [&](auto answer) { result = answer; });
        const auto answer = wait(result);
        if (c.error) {
            ASSERT_FALSE(answer);
            EXPECT_EQ(answer.error().status(), *c.error);
        } else {
            EXPECT_TRUE(answer);
        }
        const auto bodies = sent("vop");
        ASSERT_EQ(bodies.size() - before, c.requests);
        if (c.requests == 2) {
            EXPECT_EQ(bodies.back()["variables"]["installationId"], "rq:installation#1");
            EXPECT_EQ(bodies.back()["variables"]["tokenType"], "APNS");
        }
    }

    // A failed lookup (500) still ends the call after a single request, with no removal attempted.
    peer.script("/vop/graphql/", {{"status", 500}, {"times", 1}});
    const auto before = sent("vop").size();
    std::optional<std::expected<void, ServerError>> failed;
    service->remove(NotificationTokenType::apns, [&](auto answer) { failed = answer; });
    EXPECT_FALSE(wait(failed));
    EXPECT_EQ(sent("vop").size(), before + 1);
}

TEST_F(MessagingServiceTest, MatchesAMessageForAContext)
{
    peer.fixtures("zarnet", {{"matchingAppMessage", message("Hello")}});
    // An empty device language is sent as "en", as the variables check below expects.
    const auto service = make(true, "");
    std::vector<MessageResult> received;
    service->setAppMessageHandler([&](MessageResult result) { received.push_back(std::move(result)); });

    // A plain text is no context: nothing is sent.
    service->matchingAppMessage("just text", std::nullopt);
    platform::RunLoop::main().runUntilIdle();
    EXPECT_TRUE(sent("zarnet").empty());

    // An object counts as a context; the vxcode is both echoed in the request and copied onto the
    // received message.
    service->matchingAppMessage({{"screen", "home"}}, std::string("AB12CD34E"));
    ASSERT_TRUE(testing::runMainUntil([&] { return !received.empty(); }));
    ASSERT_TRUE(received[0]) << received[0].error().description();
    EXPECT_EQ(received[0]->id, "m1");
    EXPECT_EQ(received[0]->text, "Hello");
    EXPECT_DOUBLE_EQ(received[0]->color.alpha, 128.0 / 255.0);
    EXPECT_EQ(received[0]->duration, 5);
    EXPECT_EQ(received[0]->vxcode, "AB12CD34E");
    const auto variables = sent("zarnet").at(0)["variables"];
    EXPECT_EQ(variables["language"], "en");
    EXPECT_EQ(variables["context"]["applicationId"], Application::current()->id());
    EXPECT_EQ(variables["context"]["vxcode"], "AB12CD34E");
    EXPECT_TRUE(variables["context"]["userId"].is_null());
    EXPECT_TRUE(variables["context"]["location"].is_null());
    EXPECT_EQ(variables["context"]["systemInfo"]["type"], "IOS");
    EXPECT_EQ(variables["context"]["context"], (nlohmann::json{{"screen", "home"}}));

    // A message without text is no message.
    peer.fixtures("zarnet", {{"matchingAppMessage", message(nullptr)}});
    // An array also counts as a context and is sent; the answer, a message with null text, comes
    // back as emptyResponse.
    service->matchingAppMessage(nlohmann::json::array({1, 2}), std::nullopt);
    ASSERT_TRUE(testing::runMainUntil([&] { return received.size() == 2; }));
    ASSERT_FALSE(received[1]);
    EXPECT_EQ(received[1].error().status(), ServerError::ServerErrorStatus::emptyResponse);
}

TEST_F(MessagingServiceTest, TheAnswerGoesToTheHandlerStoredWhenItArrives)
{
    peer.fixtures("zarnet", {{"matchingAppMessage", message("Hello")}});
    const auto service = make();
    int first = 0;
    int second = 0;
    service->setAppMessageHandler([&](MessageResult) { ++first; });
    // hold keeps the peer's answer back until release, so the handler can be swapped between the
    // send and the answer.
    peer.hold("/zarnet/graphql/");
    service->matchingAppMessage(nlohmann::json::object(), std::nullopt);
    waitForRequest("zarnet");
    service->setAppMessageHandler([&](MessageResult) { ++second; });
    peer.release("/zarnet/graphql/");
    // The answer goes to the handler stored when it arrives, not the one stored when it was sent.
    ASSERT_TRUE(testing::runMainUntil([&] { return second == 1; }));
    EXPECT_EQ(first, 0);

    // No handler: still sent, the answer dropped.
    service->removeAppMessageHandler();
    service->matchingAppMessage(nlohmann::json::object(), std::nullopt);
    waitForRequest("zarnet", 2);
    // A zero-length run gives any late delivery one chance to happen; second staying at 1 shows
    // the answer went nowhere.
    platform::RunLoop::main().runFor(std::chrono::milliseconds(0));
    EXPECT_EQ(second, 1);
}

TEST_F(MessagingServiceTest, OptionalInputsAreLeftOutOrSentAsNull)
{
    peer.fixtures("zarnet", {{"matchingAppMessage", message("Hello")}});
    // The constructor takes longitude first, then latitude: the expected lat is 48.85 and lng
    // 2.35.
    auto located = std::make_shared<Geolocation>(2.35, 48.85);
    located->altitude = 35;
    struct Case {
        const char* name;
        bool withDevice;
        std::shared_ptr<Geolocation> location;
        nlohmann::json expectedLocation;
        nlohmann::json expectedSystemInfo;
        const char* language;
    };
    const nlohmann::json null;
    // With a device, buildNumber is null because systemBuild returns nullopt. Without one, version
    // is left out entirely while buildNumber and language are null, and the top-level language
    // falls back to "en".
    const Case cases[] = {
        {"device and location", true, located,
         {{"lat", 48.85}, {"lng", 2.35}, {"altitude", 35.0}, {"horizontalAccuracy", null}, {"verticalAccuracy", null}},
         {{"type", "IOS"}, {"version", "6.1.0"}, {"buildNumber", null}, {"language", "fr"}}, "fr"},
        // Without a device service the version is left out, the rest null.
        {"neither", false, nullptr, null, {{"type", "IOS"}, {"buildNumber", null}, {"language", null}}, "en"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto before = sent("zarnet").size();
        const auto location = std::make_shared<testing::FixedLocation>();
        location->location = c.location;
        const auto service = std::make_shared<MessagingServiceImpl>(
            network, c.withDevice ? std::make_shared<MessagingDevice>("fr") : nullptr, location);
        std::optional<MessageResult> received;
        service->setAppMessageHandler([&](MessageResult result) { received = std::move(result); });
        service->matchingAppMessage(nlohmann::json::object(), std::nullopt);
        // The schema executed the inputs as sent: the answer is a message.
        ASSERT_TRUE(testing::runMainUntil([&] { return received.has_value(); }));
        EXPECT_TRUE(*received);
        const auto bodies = sent("zarnet");
        ASSERT_EQ(bodies.size(), before + 1);
        const auto& variables = bodies.back()["variables"];
        EXPECT_EQ(variables["language"], c.language);
        EXPECT_EQ(variables["context"]["location"], c.expectedLocation);
        EXPECT_EQ(variables["context"]["systemInfo"], c.expectedSystemInfo);
        // vxcode and userId are present as explicit nulls, unlike the version key, which is
        // omitted.
        EXPECT_TRUE(variables["context"].contains("vxcode") && variables["context"]["vxcode"].is_null());
        EXPECT_TRUE(variables["context"].contains("userId") && variables["context"]["userId"].is_null());
    }
}

TEST_F(MessagingServiceTest, ASignInRegistersWithoutAToken)
{
    enableLogging();
    // Defaults are kept in a file under the test's home, so the sign-in writes nothing outside it.
    platform::UserDefaults::setStandard(std::make_shared<platform::UserDefaults>(home / "defaults.json"));
    detail::forgetCurrentUser();
    // The signed-in state goes with the test, whatever its outcome.
    struct SignedOutAfter {
        // The destructor runs even when an ASSERT returns early, so no signed-in user, cookies or
        // defaults leak into later tests.
        ~SignedOutAfter()
        {
            detail::forgetCurrentUser();
            platform::HTTPCookieStorage::shared().removeAll();
            platform::UserDefaults::setStandard(nullptr);
        }
    } signedOutAfter;
    peer.fixtures("vop", {{"registerInstallation", {{"installation", {{"id", "rq:installation#1"}}}}}});
    peer.fixtures("user", {{"me", testing::platformUser()}});
    peer.identity({{"tokens", {{"access_token", "access-1"}, {"expires_in", 600}}}});
    // The user service gets its own messaging service from make(); that service sends the
    // registration that follows the sign-in.
    const auto users = std::make_shared<UserServiceImpl>(network, make(), UserResponseOptions());
    std::optional<std::string> signIn;
    users->authenticate("user@halvane.test", "secret", Tenant::Case::automatic, false,
                        [&](const std::expected<std::shared_ptr<User>, AuthError>& result) {
                            signIn = result ? std::string("signed in") : result.error().description();
                        });
    ASSERT_TRUE(testing::runMainUntil([&] { return signIn.has_value(); }));
    ASSERT_EQ(signIn, "signed in");
    // The registration is sent after the sign-in reports back, so the loop runs again until it
    // reaches "vop".
    ASSERT_TRUE(testing::runMainUntil([&] { return !sent("vop").empty(); }));
    const auto registrations = sent("vop");
    const auto& input = registrations.back()["variables"];
    EXPECT_TRUE(!input.contains("tokenType") || input["tokenType"].is_null());
    EXPECT_TRUE(!input.contains("token") || input["token"].is_null());
    EXPECT_TRUE(testing::runMainUntil([&] { return logged("Successful register device with nil and nil."); }));
}

} // namespace
} // namespace plexa
