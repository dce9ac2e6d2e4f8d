/*
 * Exercises the thing and thing-shape services against the loopback peer of NetworkFixture. SetUp
 * builds both services on the fixture's network and seeds the peer's "thing" fixtures with two
 * stored things. Each test calls a service method and drives the main loop until its completion
 * lands in an optional, then checks both the decoded result and the requests the peer recorded.
 * storedThing and storedShape build records in the schema's shape, answeredThing adds the answer's
 * type names, and peer.script overrides the next replies to force conflicts, HTTP failures and
 * null answers. Calls that fail validation are expected to complete synchronously without sending
 * anything.
 */
#include <gtest/gtest.h>

#include "platform/foundation/Base64.h"
#include "platform/media/Image.h"
#include "services/api/ThingAPI.h"
#include "services/common/tests/NetworkFixture.h"
#include "services/store/StoreServiceImpl.h"
#include "services/thing/ThingServiceImpl.h"
#include "services/thing/ThingShapeService.h"

namespace plexa {
namespace {

using json = nlohmann::json;
using Attribute = LocalizedAttribute<std::string>;

// Builds one stored attribute from a default value and a list of per-language values, empty unless
// given; a null value stays null, which the size attribute below relies on.
json attributeRecord(const std::string& key, json value, json values = json::array())
{
    return {{"key", key}, {"value", std::move(value)}, {"values", std::move(values)}};
}

// A thing of the loopback thing service, in the schema's shape.
json storedThing(const std::string& id, const std::string& name, json uniqueId = nullptr)
{
    // One user edge, shared by the creator and the last updater.
    const json user = {{"nodeId", "rq:user#7"}};
    // The name gets a French value derived from it ("Pump" gives "Pump (fr)"), and a null uniqueId
    // stores a null attribute rather than an empty record. In metadata, color has a French value
    // and size has a null default, which reads back as an empty string.
    return {{"__typename", "Thing"},
            {"id", id},
            {"name", name},
            {"workspace", {{"nodeId", "rq:workspace#1"}}},
            {"quorb", nullptr},
            {"nameAttribute", attributeRecord("name", name, json::array({{{"language", "fr"}, {"value", name + " (fr)"}}}))},
            {"uniqueId", uniqueId.is_null() ? json() : attributeRecord("uniqueId", uniqueId)},
            {"image", nullptr},
            {"metadata",
             {{"attributes", json::array({attributeRecord("color", "red", json::array({{{"language", "fr"}, {"value", "rouge"}}})),
                                          attributeRecord("size", nullptr)})}}},
            {"labels", json::array({"water"})},
            {"createdBy", user},
            {"creationDate", "2024-01-01T00:00:00.000Z"},
            {"lastUpdatedBy", user},
            {"lastUpdateDate", "2024-01-01T00:00:00.000Z"}};
}

// A null name gives a null nameAttribute, which the shape listing is expected to skip; the
// external id is the id with "EXT-" in front, for example "EXT-rq:thingshape#3".
json storedShape(const std::string& id, json name)
{
    return {{"__typename", "ThingShape"},
            {"id", id},
            {"workspace", {{"nodeId", "rq:workspace#1"}}},
            {"nameAttribute", name.is_null() ? json() : attributeRecord("name", std::move(name))},
            {"externalId", "EXT-" + id},
            {"image", nullptr},
            {"labels", json::array({"shape"})}};
}

// A stored thing as the platform writes it in an answer, with the type names.
json answeredThing(json thing)
{
    // Adds the __typename fields an answer carries while keeping the stored nesting, so the answer
    // decoder sees both.
    thing["workspace"]["__typename"] = "WorkspaceEdge";
    thing["metadata"]["__typename"] = "MetadataSet";
    // Tags one attribute and each of its localized values; a null attribute, such as a missing
    // uniqueId or the null image, is left untouched.
    auto typed = [](json& attribute) {
        if (attribute.is_null()) return;
        attribute["__typename"] = "Attribute";
        for (auto& value : attribute["values"]) value["__typename"] = "I18NString";
    };
    for (const char* key : {"nameAttribute", "uniqueId", "image"}) typed(thing[key]);
    for (auto& attribute : thing["metadata"]["attributes"]) typed(attribute);
    return thing;
}

// Runs the main loop until the completion has come.
template <class T>
T awaitThingCompletion(std::optional<T>& slot)
{
    // On timeout the failure is recorded and the helper then throws, so the optional is never
    // dereferenced while empty.
    EXPECT_TRUE(testing::runMainUntil([&] { return slot.has_value(); })) << "no completion";
    if (!slot) throw std::runtime_error("no completion");
    // The slot stays engaged after the move, so tests that reuse a slot reset it first; otherwise
    // the next wait would return at once with the old, moved-from value.
    return std::move(*slot);
}

platform::Image noisyThingPicture()
{
    // A gradient with noise, so that quality changes the size.
    std::vector<std::uint8_t> rgba(64 * 48 * 4);
    // The formula is deterministic, so each call yields the same bytes and a stored JPEG can be
    // compared with a freshly encoded one.
    for (size_t i = 0; i < rgba.size(); ++i) rgba[i] = static_cast<std::uint8_t>(((i * 7919u) % 251u) ^ (i / 256u));
    // The buffer holds exactly 64 * 48 * 4 = 12288 bytes, one RGBA pixel per position.
    return *platform::Image::fromRGBA(64, 48, std::move(rgba));
}

class ThingServiceTest : public testing::NetworkFixture {
protected:
    void SetUp() override
    {
        // Runs first because the base setup creates the network that both services are built on.
        NetworkFixture::SetUp();
        // The thing service gets a store service on the same network; updateThingImage uploads
        // pictures through it.
        built.emplace(network, std::make_shared<StoreServiceImpl>(network, nullptr));
        shapesBuilt.emplace(network);
        // Two things, Pump with SN-1 and Valve with SN-2; the conflict test depends on SN-1
        // already belonging to Pump.
        peer.fixtures("thing", {{"things", json::array({storedThing("rq:thing#1", "Pump", "SN-1"),
                                                        storedThing("rq:thing#2", "Valve", "SN-2")})}});
    }

    // The GraphQL requests the thing service received, as sent.
    std::vector<json> thingRequests()
    {
        // Keeps only the thing GraphQL requests, in the order received, so back() is the latest
        // operation.
        std::vector<json> sent;
        for (const auto& request : peer.requests()) {
            if (request["path"] == "/thing/graphql/") sent.push_back(json::parse(request["body"].get<std::string>()));
        }
        return sent;
    }

    // Built once the fixture's network exists.
    std::optional<ThingServiceImpl> built;
    std::optional<ThingShapeServiceImpl> shapesBuilt;
    // The initializers emplace placeholder services without a network so that the references can
    // bind when the fixture is constructed. SetUp's emplace rebuilds the object in the same
    // optional storage, and the tests then use the network-backed services through these
    // references.
    ThingServiceImpl& service = built.emplace(nullptr, nullptr);
    ThingShapeServiceImpl& shapes = shapesBuilt.emplace(nullptr);
    // Every service call here targets this tenant, and the request host is expected to start with
    // its name.
    const Tenant halvane = Tenant::custom("halvane");
};

TEST_F(ThingServiceTest, UpdatesWithBothOrNeitherOfKeyAndValueFailAtOnce)
{
    using Update = std::shared_ptr<Cancellable> (ThingServiceImpl::*)(
        const std::string&, const std::optional<std::string>&, const std::optional<std::string>&, const Tenant&,
        ThingService::ThingErrorCompletion);
    // Each update method appears twice: true passes both a key and a value, false passes neither.
    const std::vector<std::pair<Update, bool>> cases = {
        {&ThingServiceImpl::updateThingName, true},      {&ThingServiceImpl::updateThingName, false},
        {&ThingServiceImpl::updateThingUniqueId, true},  {&ThingServiceImpl::updateThingUniqueId, false},
        {&ThingServiceImpl::updateThingImage, true},     {&ThingServiceImpl::updateThingImage, false},
    };
    for (const auto& [update, both] : cases) {
        std::optional<std::expected<void, ThingError>> outcome;
        const auto key = both ? std::optional<std::string>("name") : std::nullopt;
        const auto value = both ? std::optional<std::string>("New") : std::nullopt;
        // Calls through the member pointer so that all three updates share one signature and one
        // check.
        auto cancellable = (service.*update)("rq:thing#1", key, value, halvane,
                                             [&](std::expected<void, ThingError> result) { outcome = result; });
        // Completed before the call returned, on this thread.
        ASSERT_TRUE(outcome.has_value());
        ASSERT_FALSE(*outcome);
        // A bad request built locally, so no response body is attached.
        EXPECT_EQ(outcome->error(), ThingError::server(ServerError::badRequest(std::nullopt)));
        EXPECT_FALSE(outcome->error().serverError()->responseBody());
        // No request was started, so the returned handle is an EmptyCancellable.
        EXPECT_TRUE(std::dynamic_pointer_cast<EmptyCancellable>(cancellable));
    }
    // None of the six calls reached the peer.
    EXPECT_TRUE(thingRequests().empty());
}

TEST_F(ThingServiceTest, UniqueIdConflictIsDuplicateUniqueIdOnlyForTheUniqueIdField)
{
    std::optional<std::expected<void, ThingError>> taken;
    // Gives Valve the unique id SN-1, which Pump already holds, so the peer answers with a
    // conflict.
    service.updateThingUniqueId("rq:thing#2", std::nullopt, "SN-1", halvane, [&](auto result) { taken = result; });
    const auto conflict = awaitThingCompletion(taken);
    ASSERT_FALSE(conflict);
    EXPECT_EQ(conflict.error().kind(), ThingError::Kind::duplicateUniqueId);
    EXPECT_FALSE(conflict.error().serverError());
    // This kind has its own alert, with an empty title.
    EXPECT_EQ(conflict.error().localizedAlertMessages(), (AlertMessages{"", "Unique ID already exist"}));
    const auto sent = thingRequests().back();
    EXPECT_EQ(sent["operationName"], "UpdateThingUniqueId");
    EXPECT_EQ(sent["variables"]["value"], "SN-1");
    // Only a value was passed, so the attribute key variable is either absent or null.
    EXPECT_TRUE(!sent["variables"].contains("uniqueIdAttributeKey") || sent["variables"]["uniqueIdAttributeKey"].is_null());

    // The same conflict on another field is a plain server error.
    peer.script("/thing/graphql/",
                {{"json", {{"data", {{"updateThingUniqueId", nullptr}}},
                           {"errors", json::array({{{"message", "taken"},
                                                    {"extensions", {{"type", "rq:type#resource-conflict-exception"},
                                                                    {"field", "name_1_workspace_1"}}}}})}}},
                 {"times", 1}});
    std::optional<std::expected<void, ThingError>> other;
    service.updateThingUniqueId("rq:thing#2", std::nullopt, "SN-9", halvane, [&](auto result) { other = result; });
    const auto failed = awaitThingCompletion(other);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().kind(), ThingError::Kind::server);
    // The conflict is kept as a plain server error built from its type.
    EXPECT_EQ(failed.error(), ThingError::server(ServerError::init("rq:type#resource-conflict-exception")));

    std::optional<std::expected<void, ThingError>> renamed;
    // The scripted reply is used up, so this call gets a normal answer; a key without a value is
    // accepted.
    service.updateThingName("rq:thing#1", "name", std::nullopt, halvane, [&](auto result) { renamed = result; });
    EXPECT_TRUE(awaitThingCompletion(renamed));
}

TEST_F(ThingServiceTest, ThingErrorFromTypesAndParameters)
{
    const std::string conflict = "rq:type#resource-conflict-exception";
    // Only a resource-conflict type whose "field" is exactly this index string becomes
    // duplicateUniqueId.
    EXPECT_EQ(ThingError::init(conflict, json{{"field", "uniqueId_1_workspace_1"}}), ThingError::duplicateUniqueId());
    // No parameters, an empty object, a non-string field, another field string and an array all
    // fall back to a wrapped server error.
    for (const auto& params : {std::optional<json>(), std::optional<json>(json::object()), std::optional<json>(json{{"field", 1}}),
                               std::optional<json>(json{{"field", "uniqueId"}}), std::optional<json>(json::array())}) {
        EXPECT_EQ(ThingError::init(conflict, params), ThingError::server(ServerError::init(conflict, params)));
    }
    // The field alone is not enough: any other error type stays a server error.
    EXPECT_EQ(ThingError::init("rq:type#unauthorized-exception", json{{"field", "uniqueId_1_workspace_1"}}).kind(),
              ThingError::Kind::server);
    // A provider that returns messages takes precedence over the built-in alert.
    const auto overridden = ThingError::duplicateUniqueId().localizedAlertMessages(
        [](const ThingError&) { return std::optional<AlertMessages>({"T", "M"}); });
    EXPECT_EQ(overridden, (AlertMessages{"T", "M"}));
    const auto wrapped = ThingError::server(ServerError(ServerError::ServerErrorStatus::noConnection));
    // A wrapped server error shows the alert of the server error itself.
    EXPECT_EQ(wrapped.localizedAlertMessages(), ServerError(ServerError::ServerErrorStatus::noConnection).localizedAlertMessages());
}

TEST_F(ThingServiceTest, GetThingReadsTheFullThingAndReportsANullOne)
{
    std::optional<std::expected<std::shared_ptr<Thing>, ServerError>> found;
    service.getThing("rq:thing#1", halvane, [&](auto result) { found = result; });
    const auto thing = awaitThingCompletion(found);
    ASSERT_TRUE(thing) << thing.error().description();
    EXPECT_EQ((*thing)->id(), "rq:thing#1");
    EXPECT_EQ((*thing)->workspace(), "rq:workspace#1");
    // The name carries its French value from the stored record.
    EXPECT_EQ((*thing)->name(), Attribute("name", "Pump", {{"fr", "Pump (fr)"}}));
    EXPECT_EQ((*thing)->uniqueId(), Attribute("uniqueId", "SN-1"));
    EXPECT_FALSE((*thing)->image());
    EXPECT_EQ((*thing)->labels(), std::vector<std::string>{"water"});
    ASSERT_TRUE((*thing)->attributes());
    // size is stored as null and decodes as an empty default with no translations.
    EXPECT_EQ(*(*thing)->attributes(), (Thing::Attributes({{"color", LocalizedValue<std::string>("red", {{"fr", "rouge"}})},
                                                           {"size", LocalizedValue<std::string>("", {})}})));
    const auto sent = thingRequests().back();
    EXPECT_EQ(sent["operationName"], "GetThingById");
    // rfind at position 0 is a prefix test: the host begins with the tenant's subdomain.
    EXPECT_EQ(peer.requests().back()["host"].get<std::string>().rfind("halvane.localhost", 0), 0u);

    std::optional<std::expected<std::shared_ptr<Thing>, ServerError>> missing;
    // An id that is not in the fixtures gets a null thing in the answer, reported as
    // emptyResponse.
    service.getThing("rq:thing#404", halvane, [&](auto result) { missing = result; });
    const auto none = awaitThingCompletion(missing);
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error().status(), ServerError::ServerErrorStatus::emptyResponse);
}

TEST_F(ThingServiceTest, GetThingsKeepsThePageFiguresAndSendsNoQueryWhenGivenNone)
{
    std::optional<std::expected<Pagined<std::shared_ptr<Thing>>, ServerError>> listed;
    // Without a query, both things come back as a single page starting at 0.
    service.getThings(std::nullopt, halvane, [&](auto result) { listed = result; });
    const auto all = awaitThingCompletion(listed);
    ASSERT_TRUE(all) << all.error().description();
    EXPECT_EQ(all->start(), 0);
    EXPECT_EQ(all->totalPages(), 1);
    EXPECT_EQ(all->total(), 2);
    EXPECT_FALSE(all->hasNext());
    ASSERT_EQ(all->items().size(), 2u);
    EXPECT_EQ(all->items()[1]->name().value(), "Valve");
    EXPECT_EQ(all->items()[1]->uniqueId(), Attribute("uniqueId", "SN-2"));
    // A list row carries no attributes.
    EXPECT_FALSE(all->items()[0]->attributes());
    const auto sent = thingRequests().back();
    // A missing query is not sent as a value: the variable is absent or null.
    EXPECT_TRUE(!sent["variables"].contains("query") || sent["variables"]["query"].is_null());

    // A later page: the figures are the server's.
    listed.reset();
    // With Pagination(1, 1) the server answers start 1 and two pages for the two things, and
    // returns only the second thing.
    service.getThings(ThingAPI::ThingQuery(ThingAPI::Pagination(1, 1)), halvane, [&](auto result) { listed = result; });
    const auto second = awaitThingCompletion(listed);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->start(), 1);
    EXPECT_EQ(second->totalPages(), 2);
    EXPECT_EQ(second->total(), 2);
    // Start 1 is the last of the two pages, so there is no next page.
    EXPECT_FALSE(second->hasNext());
    ASSERT_EQ(second->items().size(), 1u);
    EXPECT_EQ(second->items()[0]->id(), "rq:thing#2");
}

TEST_F(ThingServiceTest, AttributeValuesGoEachLanguageThenTheDefaultAndCanBeRemoved)
{
    std::optional<std::expected<void, ServerError>> put;
    // One default value and two translations.
    service.putMetadataAttributeValues("rq:thing#1", Attribute("color", "blue", {{"de", "blau"}, {"fr", "bleu"}}), halvane,
                                       [&](auto result) { put = result; });
    ASSERT_TRUE(awaitThingCompletion(put));
    const auto sent = thingRequests().back();
    EXPECT_EQ(sent["operationName"], "PutMetadataAttributeValues");
    EXPECT_EQ(sent["variables"]["key"], "color");
    // The translations come first (de, then fr), then the default value, which has no language.
    ASSERT_EQ(sent["variables"]["values"].size(), 3u);
    EXPECT_EQ(sent["variables"]["values"][0], (json{{"language", "de"}, {"value", "blau"}}));
    EXPECT_EQ(sent["variables"]["values"][1], (json{{"language", "fr"}, {"value", "bleu"}}));
    EXPECT_EQ(sent["variables"]["values"][2]["value"], "blue");
    EXPECT_TRUE(!sent["variables"]["values"][2].contains("language") || sent["variables"]["values"][2]["language"].is_null());

    std::optional<std::expected<std::shared_ptr<Thing>, ServerError>> found;
    service.getThing("rq:thing#1", halvane, [&](auto result) { found = result; });
    // Reading the thing back shows that the peer folded the three values into one localized value.
    EXPECT_EQ(awaitThingCompletion(found).value()->attributes()->localizedValue("color"),
              LocalizedValue<std::string>("blue", {{"de", "blau"}, {"fr", "bleu"}}));

    std::optional<std::expected<void, ServerError>> removed;
    // Removal is checked by reading the thing back: color is then absent from its attributes.
    service.removeMetadataAttribute("rq:thing#1", "color", halvane, [&](auto result) { removed = result; });
    ASSERT_TRUE(awaitThingCompletion(removed));
    found.reset();
    service.getThing("rq:thing#1", halvane, [&](auto result) { found = result; });
    EXPECT_FALSE(awaitThingCompletion(found).value()->attributes()->localizedValue("color"));
}

TEST_F(ThingServiceTest, PairingGoesToTheSignedInUsersTenant)
{
    // pairThing and unpairThing take no tenant, so they are expected to use the signed-in user's
    // tenant, acme, instead of halvane.
    signIn("acme");
    // Reseeds the fixtures with Pump only.
    peer.fixtures("thing", {{"things", json::array({storedThing("rq:thing#1", "Pump")})}});
    // A local Thing with only the id and a name is enough for both calls.
    const auto pump = Thing::init("rq:thing#1", std::nullopt, Attribute("name", "Pump"), std::nullopt);
    std::optional<std::expected<void, ServerError>> paired;
    service.pairThing(*pump, "AB12CD34E", [&](auto result) { paired = result; });
    ASSERT_TRUE(awaitThingCompletion(paired));
    std::optional<std::expected<void, ServerError>> unpaired;
    service.unpairThing(*pump, [&](auto result) { unpaired = result; });
    ASSERT_TRUE(awaitThingCompletion(unpaired));
    const auto requests = peer.requests();
    ASSERT_GE(requests.size(), 2u);
    // The last two requests are the pairing and the unpairing; each must go to the acme host.
    for (const auto& request : {requests[requests.size() - 2], requests.back()})
        EXPECT_EQ(request["host"].get<std::string>().rfind("acme.localhost", 0), 0u);
    const auto sent = thingRequests();
    // The pairing sends exactly the id and the code, nothing more.
    EXPECT_EQ(sent[sent.size() - 2]["variables"], (json{{"id", "rq:thing#1"}, {"vxcode", "AB12CD34E"}}));
    EXPECT_EQ(sent.back()["operationName"], "UnpairThingMutation");
}

TEST_F(ThingServiceTest, NewPictureIsStoredUnderTheThingIdThenSetAsItsImage)
{
    const auto image = noisyThingPicture();
    std::optional<std::expected<void, StoreError>> done;
    service.updateThingImage("rq:thing#1", image, halvane, [&](auto result) { done = result; });
    const auto outcome = awaitThingCompletion(done);
    ASSERT_TRUE(outcome) << outcome.error().description();

    const auto requests = peer.requests();
    // Exactly two requests, in order: the multipart upload to the store, then the thing update.
    ASSERT_EQ(requests.size(), 2u);
    const auto& upload = requests[0];
    EXPECT_EQ(upload["path"], "/store/graphql/");
    ASSERT_EQ(upload["parts"].size(), 2u);
    // The file is named after the thing id.
    EXPECT_EQ(upload["parts"][0]["filename"], "rq:thing#1");
    const auto operation = json::parse(upload["parts"][1]["content"].get<std::string>());
    EXPECT_EQ(operation["variables"]["bucketId"], "rq:bucket#asset-picture");
    // Overwrite lets a later picture replace the file stored under the same name.
    EXPECT_EQ(operation["variables"]["overwrite"], true);

    const auto update = json::parse(requests[1]["body"].get<std::string>());
    EXPECT_EQ(update["operationName"], "UpdateThingImage");
    EXPECT_EQ(update["variables"]["id"], "rq:thing#1");
    const auto link = update["variables"]["value"].get<std::string>();
    // The image value is a store link on the tenant's host.
    EXPECT_EQ(link.rfind("http://halvane.localhost:", 0), 0u) << link;
    // The '#' of the id is percent-encoded as %23 in the file path.
    EXPECT_NE(link.find("/files/rq:thing%231"), std::string::npos) << link;
    // Only a value was passed, so no image attribute key is sent.
    EXPECT_TRUE(!update["variables"].contains("imageAttributeKey") || update["variables"]["imageAttributeKey"].is_null());

    // The stored bytes are the picture as a JPEG at low quality.
    const auto stored = platform::base64Decode(upload["parts"][0]["base64"].get<std::string>());
    ASSERT_TRUE(stored);
    const auto decoded = platform::Image::decode(*stored);
    ASSERT_TRUE(decoded) << decoded.error();
    EXPECT_EQ(decoded->pixelWidth(), 64);
    // Both size checks together pin the quality: the stored file matches a 0.2-quality encoding,
    // and that encoding is smaller than one at full quality.
    EXPECT_EQ(stored->size(), image.jpegData(0.2)->size());
    EXPECT_LT(image.jpegData(0.2)->size(), image.jpegData(1.0)->size());
}

TEST_F(ThingServiceTest, PictureFailuresAreReported)
{
    // A picture without pixels fails at once, before anything is sent.
    std::optional<std::expected<void, StoreError>> empty;
    // A default-constructed Image has no pixels; the call completes synchronously with a bad
    // request.
    service.updateThingImage("rq:thing#1", platform::Image(), halvane, [&](auto result) { empty = result; });
    ASSERT_TRUE(empty.has_value());
    ASSERT_FALSE(*empty);
    EXPECT_EQ(empty->error().kind(), StoreError::Kind::server);
    EXPECT_EQ(*empty->error().serverError(), ServerError::badRequest(std::nullopt));

    // The upload fails: its error.
    peer.script("/store/graphql/", {{"status", 500}, {"body", "down"}, {"times", 1}});
    std::optional<std::expected<void, StoreError>> refused;
    service.updateThingImage("rq:thing#1", noisyThingPicture(), halvane, [&](auto result) { refused = result; });
    const auto upload = awaitThingCompletion(refused);
    ASSERT_FALSE(upload);
    // The HTTP status becomes internalServerError inside the StoreError.
    EXPECT_EQ(upload.error().serverError()->status(), ServerError::ServerErrorStatus::internalServerError);

    // The attribute update fails: unknown wrapping the thing error; the file stays stored.
    peer.script("/thing/graphql/", {{"status", 403}, {"body", "no"}, {"times", 1}});
    std::optional<std::expected<void, StoreError>> unset;
    service.updateThingImage("rq:thing#1", noisyThingPicture(), halvane, [&](auto result) { unset = result; });
    const auto update = awaitThingCompletion(unset);
    ASSERT_FALSE(update);
    const auto server = update.error().serverError();
    ASSERT_TRUE(server);
    EXPECT_EQ(server->status(), ServerError::ServerErrorStatus::unknown);
    const auto wrapped = std::dynamic_pointer_cast<const ThingError>(server->underlyingError());
    ASSERT_TRUE(wrapped);
    // The inner ThingError keeps the forbidden status.
    EXPECT_EQ(*wrapped, ThingError::server(ServerError(ServerError::ServerErrorStatus::forbidden)));
    // The refused upload never reached the store; the last one is kept.
    const auto calls = peer.calls();
    // Across the three calls, only one upload ran as storeResource.
    EXPECT_EQ(std::ranges::count_if(calls, [](const json& call) { return call["field"] == "storeResource"; }), 1);
}

TEST_F(ThingServiceTest, ShapesLeaveOutNamelessOnesAndKeepTheServersFigures)
{
    // Three shapes, the second one nameless.
    peer.fixtures("thing", {{"thingShapes", json::array({storedShape("rq:thingshape#1", "Pump"), storedShape("rq:thingshape#2", nullptr),
                                                          storedShape("rq:thingshape#3", "Valve")})}});
    std::optional<std::expected<Pagined<std::shared_ptr<Thing>>, ServerError>> listed;
    shapes.getThingShapes(std::nullopt, halvane, [&](auto result) { listed = result; });
    const auto page = awaitThingCompletion(listed);
    ASSERT_TRUE(page) << page.error().description();
    // The figures come from the server and still count the nameless shape, while the items leave
    // it out.
    EXPECT_EQ(page->total(), 3);
    EXPECT_EQ(page->totalPages(), 1);
    EXPECT_EQ(page->start(), 0);
    EXPECT_FALSE(page->hasNext());
    ASSERT_EQ(page->items().size(), 2u);
    EXPECT_EQ(page->items()[0]->id(), "rq:thingshape#1");
    EXPECT_EQ(page->items()[1]->id(), "rq:thingshape#3");
    EXPECT_EQ(page->items()[1]->externalId(), "EXT-rq:thingshape#3");
    EXPECT_EQ(page->items()[1]->labels(), std::vector<std::string>{"shape"});
    EXPECT_FALSE(page->items()[1]->attributes());
    // A shape row has neither attributes nor a unique id.
    EXPECT_FALSE(page->items()[1]->uniqueId());

    // No shape at all.
    peer.fixtures("thing", {{"thingShapes", json::array()}});
    listed.reset();
    shapes.getThingShapes(std::nullopt, halvane, [&](auto result) { listed = result; });
    const auto none = awaitThingCompletion(listed);
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->items().empty());
    EXPECT_EQ(none->total(), 0);
}

TEST_F(ThingServiceTest, ThingFromAShapeCarriesItsAttributesAndANullAnswerIsEmpty)
{
    peer.fixtures("thing", {{"thingShapes", json::array({storedShape("rq:thingshape#1", "Pump")})}});
    const auto shape = Thing::init("rq:thingshape#1", std::nullopt, Attribute("name", "Pump"), std::nullopt);
    std::optional<std::expected<std::shared_ptr<Thing>, ServerError>> created;
    // No code is given, and the workspace differs from the shape's, so the created thing is
    // expected in rq:workspace#9.
    shapes.createThingFromShapeAndPair(*shape, std::nullopt, "rq:workspace#9", halvane, [&](auto result) { created = result; });
    const auto thing = awaitThingCompletion(created);
    ASSERT_TRUE(thing) << thing.error().description();
    EXPECT_EQ((*thing)->workspace(), "rq:workspace#9");
    EXPECT_EQ((*thing)->name().value(), "Pump");
    // A full thing: its (empty) attributes are there.
    ASSERT_TRUE((*thing)->attributes());
    EXPECT_EQ((*thing)->attributes()->count(), 0u);
    const auto sent = thingRequests().back();
    EXPECT_EQ(sent["variables"]["thingShapeId"], "rq:thingshape#1");
    EXPECT_EQ(sent["variables"]["workspace"], "rq:workspace#9");
    // Without a code, the vxcode variable is absent or null.
    EXPECT_TRUE(!sent["variables"].contains("vxcode") || sent["variables"]["vxcode"].is_null());

    // The created thing with an attribute, as the platform answers it.
    const auto answered = answeredThing(storedThing("rq:thing#9", "Pump"));
    peer.script("/thing/graphql/",
                {{"json", {{"data", {{"createThing", {{"__typename", "CreateThingPayload"}, {"thing", answered}}}}}}}, {"times", 1}});
    created.reset();
    shapes.createThingFromShapeAndPair(*shape, "AB12CD34E", "rq:workspace#1", halvane, [&](auto result) { created = result; });
    const auto withAttributes = awaitThingCompletion(created);
    ASSERT_TRUE(withAttributes) << withAttributes.error().description();
    EXPECT_EQ((*withAttributes)->attributes()->localizedValue("color"), LocalizedValue<std::string>("red", {{"fr", "rouge"}}));
    // Giving a code sends it as vxcode.
    EXPECT_EQ(thingRequests().back()["variables"]["vxcode"], "AB12CD34E");

    // An unknown shape: no createThing in the answer.
    const auto unknown = Thing::init("rq:thingshape#404", std::nullopt, Attribute("name", "?"), std::nullopt);
    created.reset();
    // The fixtures do not contain this shape, so the answer has no createThing and is reported as
    // emptyResponse.
    shapes.createThingFromShapeAndPair(*unknown, std::nullopt, "rq:workspace#1", halvane, [&](auto result) { created = result; });
    const auto empty = awaitThingCompletion(created);
    ASSERT_FALSE(empty);
    EXPECT_EQ(empty.error().status(), ServerError::ServerErrorStatus::emptyResponse);
}

TEST(ThingFragmentTest, ShapeWithoutNameIsNoThingAndRequiredFieldsAreChecked)
{
    const json shape = storedShape("rq:thingshape#1", nullptr);
    // Decoding a shape gives a nested result: the outer layer holds, and the inner thing is empty
    // because there is no name.
    const auto nameless = Thing::init(ThingAPI::ThingShapeFragment(ResultMap(shape)));
    ASSERT_TRUE(nameless);
    EXPECT_FALSE(*nameless);
    // Without a name attribute nothing else is read: even a missing id gives no thing.
    json bare = shape;
    bare.erase("id");
    EXPECT_TRUE(Thing::init(ThingAPI::ThingShapeFragment(ResultMap(bare))).has_value());

    json row = storedThing("rq:thing#1", "Pump");
    // A list row without labels fails to decode.
    row.erase("labels");
    EXPECT_FALSE(Thing::init(ThingAPI::ThingFragment(ResultMap(row))));
    json full = storedThing("rq:thing#1", "Pump");
    // A full view with null metadata fails to decode, while the unmodified record succeeds.
    full["metadata"] = nullptr;
    EXPECT_FALSE(Thing::init(ThingAPI::ThingViewFragment(ResultMap(full))));
    EXPECT_TRUE(Thing::init(ThingAPI::ThingViewFragment(ResultMap(storedThing("rq:thing#1", "Pump")))));
}

} // namespace
} // namespace plexa
