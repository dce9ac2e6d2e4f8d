/*
 * Drives ScenarioServiceImpl against the NetworkFixture's local peer, which serves GraphQL answers
 * keyed by code. It checks the context sent with each lookup: application id, code, time, system
 * info from a fixed device, and the optional location and user. It checks the host, which gains a
 * tenant label once signed in. It checks how each answer, missing part, bad link or HTTP failure
 * becomes a Scan. The fixture's scan helper waits on the main run loop for exactly one completion.
 * Peer and sign-in state come from NetworkFixture, and the service is rebuilt in each SetUp.
 */
#include <gtest/gtest.h>

#include "services/common/ApplicationIdentifier.h"
#include "services/common/DeviceService.h"
#include "services/common/User.h"
#include "services/common/tests/NetworkFixture.h"
#include "services/location/LocationService.h"
#include "services/location/tests/FixedLocation.h"
#include "services/scan/ScenarioServiceImpl.h"

namespace plexa {
namespace {

using testing::FixedLocation;

// Fixed device values keep systemInfo predictable. systemBuild is absent, so buildNumber must be
// sent as null.
class FixedDevice final : public DeviceService {
public:
    std::optional<std::string> deviceId() const override { return "D"; }
    std::string systemVersion() const override { return "6.1.0"; }
    std::optional<std::string> systemBuild() const override { return std::nullopt; }
    std::string language() const override { return "fr"; }
    std::string applicationId() const override { return "A"; }
    std::string applicationVersion() const override { return "1"; }
    std::string applicationBuild() const override { return "1"; }
};

// A complete answer for a code, with every part present.
nlohmann::json answer(const std::string& code)
{
    // Wraps one cover file as {"node": {md5, link.href}} under the peer's CDN host, the shape both
    // cover parameters use.
    const auto node = [](const std::string& file, const std::string& md5) {
        return nlohmann::json{{"node", {{"md5", md5}, {"link", {{"href", "https://cdn.test/" + file}}}}}};
    };
    return {
        {"coverSources", {{{"name", "s"}, {"kind", "web"}}}},
        {"scenario",
         {{"id", "rq:scenario:1"},
          {"name", "Default"},
          {"fallback", false},
          {"parameters",
           {{"bindings", {{{"z", 1}, {"a", "é"}}}},
            {"coverTemplate", node("template.html", "t-md5")},
            {"coverDesign", node("design.json", "d-md5")}}}}},
        {"quorb", {{"id", "rq:quorb:1"}, {"externalId", "EXT-1"}, {"vxcode", code}, {"image", {{"href", "https://img.test/q/1"}}}}},
        {"thing",
         {{"id", "rq:thing:1"},
          {"name", "Pump"},
          {"workspaceId", "rq:workspace:1"},
          {"image", nullptr},
          {"attributes", {{{"key", "k"}, {"values", {{{"language", nullptr}, {"value", "v"}}}}}}}}},
    };
}

class ScenarioServiceTest : public testing::NetworkFixture {
protected:
    void SetUp() override
    {
        NetworkFixture::SetUp();
        // Each test starts signed out. Only the test that calls signIn sends a tenant.
        detail::forgetCurrentUser();
        // The service shares the fixture's network and this test's location object, so changing
        // location->location affects later lookups.
        service = std::make_shared<ScenarioServiceImpl>(network, location, std::make_shared<FixedDevice>());
    }

    // The scan of a code; checks that exactly one completion came, on the main queue.
    std::shared_ptr<Scan> scan(const std::string& code)
    {
        int calls = 0;
        bool onMain = false;
        std::shared_ptr<Scan> result;
        // Asks for the quorb image. Every answer with an http(s) picture then gains a "format=png"
        // query item.
        service->matchingScenario(code, ScenarioResponseOptions::withQuorbImage, [&](std::shared_ptr<Scan> scan) {
            ++calls;
            onMain = platform::RunLoop::isMainThread();
            result = std::move(scan);
        });
        // Pumps the main loop until the first completion arrives. The idle run that follows gives
        // a second completion a chance to arrive before calls is checked against 1.
        EXPECT_TRUE(testing::runMainUntil([&] { return calls > 0; }));
        platform::RunLoop::main().runUntilIdle();
        EXPECT_EQ(calls, 1);
        EXPECT_TRUE(onMain);
        EXPECT_TRUE(result);
        if (result) {
            EXPECT_EQ(result->quorb().vxcode(), code);
        }
        // A placeholder scan with the requested code and null thing, so callers can still
        // dereference the result after a failed expectation.
        return result ? result : Scan::init(Quorb(code), {}, {}, {}, {}, {}, {}, nullptr, {}, std::nullopt);
    }
    // The context matchingScenario received last.
    nlohmann::json context() { return peer.calls().back()["args"]["context"]; }

    // Starts with no location. Tests assign location->location to simulate a fix.
    std::shared_ptr<FixedLocation> location = std::make_shared<FixedLocation>();
    std::shared_ptr<ScenarioServiceImpl> service;
};

TEST_F(ScenarioServiceTest, SignedOutWithoutLocationLeavesThoseOut)
{
    peer.scenarios({{"4abcdefgh", answer("4abcdefgh")}});
    scan("4abcdefgh");
    const auto sent = context();
    EXPECT_EQ(sent["applicationId"], applicationIdentifier());
    EXPECT_EQ(sent["vxcode"], "4abcdefgh");
    EXPECT_TRUE(sent["datetime"].is_string());
    EXPECT_EQ(sent["systemInfo"], nlohmann::json({{"type", "IOS"}, {"version", "6.1.0"}, {"buildNumber", nullptr}, {"language", "fr"}}));
    // Signed out and without a fix, these keys are left out entirely rather than sent as null.
    for (const auto* key : {"userId", "location", "context"}) EXPECT_FALSE(sent.contains(key)) << key;
    // actual while signed out: no tenant label.
    EXPECT_EQ(peer.requests().back()["host"], "localhost:" + std::to_string(peer.port()));
}

TEST_F(ScenarioServiceTest, LocationWithoutAltitudeSendsExplicitNulls)
{
    // Geolocation takes longitude first: (2.35, 48.85) is sent as lat 48.85, lng 2.35.
    location->location = std::make_shared<Geolocation>(2.35, 48.85);
    peer.scenarios({{"4abcdefgh", answer("4abcdefgh")}});
    scan("4abcdefgh");
    // Missing altitude and accuracies are sent as explicit nulls, not dropped.
    EXPECT_EQ(context()["location"], nlohmann::json({{"lat", 48.85},
                                                     {"lng", 2.35},
                                                     {"altitude", nullptr},
                                                     {"horizontalAccuracy", nullptr},
                                                     {"verticalAccuracy", nullptr}}));
    // Mutating the shared location shows that each lookup reads the current fix. "provider" is
    // never sent.
    location->location->altitude = 35;
    location->location->horizontalAccuracy = 5;
    scan("4abcdefgh");
    EXPECT_EQ(context()["location"]["altitude"], 35);
    EXPECT_EQ(context()["location"]["horizontalAccuracy"], 5);
    EXPECT_FALSE(context()["location"].contains("provider"));
}

TEST_F(ScenarioServiceTest, SignedInTenantsEndpoint)
{
    signIn("acme");
    peer.scenarios({{"4abcdefgh", answer("4abcdefgh")}});
    EXPECT_FALSE(scan("4abcdefgh")->error());
    const auto request = peer.requests().back();
    // Tenant "acme" becomes the first host label on the peer's port, and the path is the scenario
    // GraphQL endpoint.
    EXPECT_EQ(request["host"], "acme.localhost:" + std::to_string(peer.port()));
    EXPECT_EQ(request["path"], "/scenario/graphql/");
}

TEST_F(ScenarioServiceTest, AnswersBecomeScans)
{
    // No answer is registered for this code yet, so the lookup yields quorbNotRecognize.
    const auto full = scan("4abcdefgh");
    EXPECT_EQ(full->error(), ScenarioError::quorbNotRecognize());

    peer.scenarios({{"4abcdefgh", answer("4abcdefgh")}});
    const auto paired = scan("4abcdefgh");
    ASSERT_FALSE(paired->error()) << paired->error()->description();
    EXPECT_EQ(paired->quorb(), Quorb("4abcdefgh", "https://img.test/q/1?format=png", "EXT-1"));
    ASSERT_TRUE(paired->thing());
    EXPECT_EQ(paired->thing()->id(), "rq:thing:1");
    EXPECT_EQ(paired->thing()->name().value(), "Pump");
    EXPECT_EQ(paired->coverTemplateUrl()->absoluteString(), "https://cdn.test/template.html");
    EXPECT_EQ(paired->coverTemplateMd5(), "t-md5");
    EXPECT_EQ(paired->coverDesignUrl()->absoluteString(), "https://cdn.test/design.json");
    EXPECT_EQ(paired->coverDesignMd5(), "d-md5");
    // Bindings and cover sources are kept as compact JSON text with sorted keys.
    EXPECT_EQ(paired->bindings(), R"([{"a":"é","z":1}])");
    EXPECT_EQ(paired->coverSources(), R"([{"kind":"web","name":"s"}])");

    struct Case {
        std::string code;
        nlohmann::json answer;
        std::optional<ScenarioError> error;
        std::optional<std::string> picture;
    };
    auto noTemplate = answer("5noTempla");
    // A null node, or a link that is not http(s), both give noCoverTemplate. The scan still keeps
    // the quorb picture.
    noTemplate["scenario"]["parameters"]["coverTemplate"]["node"] = nullptr;
    auto badTemplate = answer("5badTempl");
    badTemplate["scenario"]["parameters"]["coverTemplate"]["node"]["link"]["href"] = "javascript:alert(1)";
    auto noDesign = answer("5noDesign");
    noDesign["scenario"]["parameters"]["coverDesign"]["node"] = nullptr;
    auto queryPicture = answer("5queryPic");
    // A picture that already has a query gets "&format=png" appended instead of "?format=png".
    queryPicture["quorb"]["image"]["href"] = "https://img.test/q/1?size=2";
    // Bindings given as an object rather than an array, and an empty sources array, are both
    // stored as "[]" (checked below).
    queryPicture["scenario"]["parameters"]["bindings"] = {{"a", 1}};
    queryPicture["coverSources"] = nlohmann::json::array();
    auto ftpPicture = answer("5ftpPictu");
    // An ftp picture is dropped without an error.
    ftpPicture["quorb"]["image"]["href"] = "ftp://img.test/q/1";
    const std::vector<Case> cases = {
        {"5nullAnsw", nullptr, ScenarioError::server(ServerError(ServerError::ServerErrorStatus::emptyResponse)), std::nullopt},
        {"5noTempla", noTemplate, ScenarioError::noCoverTemplate(), "https://img.test/q/1?format=png"},
        {"5badTempl", badTemplate, ScenarioError::noCoverTemplate(), "https://img.test/q/1?format=png"},
        {"5noDesign", noDesign, ScenarioError::noCoverDesign(), "https://img.test/q/1?format=png"},
        {"5queryPic", queryPicture, std::nullopt, "https://img.test/q/1?size=2&format=png"},
        {"5ftpPictu", ftpPicture, std::nullopt, std::nullopt},
        {"5internal", {{"errorType", "rq:type#internal-error-exception"}, {"message", "boom"}},
         ScenarioError::server(ServerError(ServerError::ServerErrorStatus::internalServerError)), std::nullopt},
    };
    // All cases are registered at once, each under its own code.
    nlohmann::json byCode = nlohmann::json::object();
    for (const auto& c : cases) byCode[c.code] = c.answer;
    peer.scenarios(byCode);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        const auto made = scan(c.code);
        EXPECT_EQ(made->error(), c.error);
        EXPECT_EQ(made->quorb().imageUrl(), c.picture);
        if (c.error) {
            // An error scan has no thing and no cover, even when the answer had them.
            EXPECT_FALSE(made->thing());
            EXPECT_FALSE(made->coverTemplateUrl());
            EXPECT_FALSE(made->coverDesignUrl());
            EXPECT_FALSE(made->bindings());
            // The external id survives only where the answer carried a quorb: the picture and the
            // external id are present or absent together in these cases.
            EXPECT_EQ(made->quorb().externalId(), c.picture ? std::optional<std::string>("EXT-1") : std::nullopt);
        }
    }
    const auto objects = scan("5queryPic");
    EXPECT_EQ(objects->bindings(), "[]");
    EXPECT_EQ(objects->coverSources(), "[]");

    // An HTTP failure, and an answer the selection check rejects: one error scan each.
    peer.script("/scenario/graphql/", {{"status", 500}, {"body", "down"}, {"times", 1}});
    EXPECT_EQ(scan("4abcdefgh")->error(), ScenarioError::server(ServerError(ServerError::ServerErrorStatus::internalServerError)));
    // An answer that has only __typename fails the selection check and becomes a server-kind error
    // scan with no thing.
    peer.script("/scenario/graphql/",
                {{"json", {{"data", {{"matchingScenario", {{"__typename", "ContextualizedScenario"}}}}}}}, {"times", 1}});
    const auto rejected = scan("4abcdefgh");
    ASSERT_TRUE(rejected->error());
    EXPECT_EQ(rejected->error()->kind(), ScenarioError::ScenarioErrorStatus::server);
    EXPECT_FALSE(rejected->thing());
}

} // namespace
} // namespace plexa
