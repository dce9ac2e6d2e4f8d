// The user, store, thing, form, application and in-app message operations sent to the loopback platform, which runs
// them against the services' schemas, and their answers read through the views.

#include <gtest/gtest.h>

#include "platform/media/Image.h"
#include "services/api/AppMessageAPI.h"
#include "services/api/ApplicationAPI.h"
#include "services/api/FormAPI.h"
#include "services/api/StoreAPI.h"
#include "services/api/ThingAPI.h"
#include "services/api/UserAPI.h"
#include "services/common/tests/NetworkFixture.h"
#include "services/form/LocalizedLabels.h"
#include "services/thing/LocalizedAttributes.h"
#include "services/thing/ThingFilter.h"
#include "services/thing/ThingSort.h"

namespace plexa {
namespace {

using nlohmann::json;
using testing::runMainUntil;

// Sends operations to the loopback peer set up by NetworkFixture and returns their decoded Data,
// so each test reads answers as plain values.
class LoopbackOperationsTest : public testing::NetworkFixture {
protected:
    // Queries go through fetch with fetchIgnoringCacheData. Every query therefore reaches the
    // peer, is counted in peer.requests() and sees fixtures replaced mid-test. Mutations go
    // through perform.
    template <GraphQLOperation O>
    typename O::Data send(const Service& service, const O& operation)
    {
        // Stays empty until the completion runs; wait then returns the delivered expected value.
        std::optional<std::expected<typename O::Data, ServerError>> result;
        // The lambda captures result by reference; result outlives it because wait happens inside
        // send.
        auto done = std::function([&](std::expected<typename O::Data, ServerError> r) { result = std::move(r); });
        // Chosen at compile time from the operation type, so only the matching network call is
        // built.
        if constexpr (O::operationKind == OperationKind::query) {
            network->fetch(service, Tenant::Case::automatic, operation, platform::DispatchQueue::main(),
                           platform::graphql::CachePolicy::fetchIgnoringCacheData, done);
        } else {
            network->perform(service, Tenant::Case::automatic, operation, platform::DispatchQueue::main(), done);
        }
        auto answer = wait(result);
        // A failure is reported with the operation name and server error, but the test keeps
        // running.
        EXPECT_TRUE(answer) << operation.operationName() << ": " << answer.error().description();
        // On failure, a Data over an empty object is returned so the caller still gets a value
        // whose fields read as empty.
        return answer ? *answer : typename O::Data(ResultMap(json::object()));
    }
};

// A single user record shared by all user fixtures. Null fields such as lastName read back as
// empty optionals, and the same privileges object sits under both workspace roles and roles.
json userRecord()
{
    const json privileges = {{"mask", "ff"}};
    return {{"id", "rq:user#7"},
            {"externalId", "ext-7"},
            {"firstName", "Ada"},
            {"lastName", nullptr},
            {"email", "ada@example.com"},
            {"phone", nullptr},
            {"country", "GB"},
            {"disabled", false},
            {"verified", true},
            {"organization", {{"name", "Acme"}, {"avatar", nullptr}}},
            {"avatar", {{"href", "https://files/ada.png"}}},
            {"labels", json::array({"admin"})},
            {"workspaceRoles", json::array({{{"workspace", {{"id", "rq:workspace#1"}, {"name", "Lab"}}},
                                             {"roles", json::array({{{"name", "editor"}, {"privileges", privileges}}})}}})},
            {"roles", json::array({{{"name", "owner"}, {"privileges", privileges}}})},
            {"additionalProperties", {{"dataMergedView", {{"team", "blue"}}}}}};
}

TEST_F(LoopbackOperationsTest, UserOperationsAreAnsweredAndReadThroughTheirViews)
{
    signIn();
    const auto user = userRecord();
    // Above 32 bits; JavaScript numbers hold it exactly.
    const auto large = (std::int64_t{1} << 40) + 1;
    // expiresIn is 2^40 + 1 = 1099511627777, so reading it back checks no truncation to 32 bits.
    // The null refreshToken reads back as empty.
    const json auth = {{"accessToken", "access"}, {"refreshToken", nullptr}, {"expiresIn", large}};
    const json success = {{"success", true}};
    // Each key answers the root field of that name on the user service; checkSignupEmail answers
    // null.
    peer.fixtures("user", {{"authenticateUser", {{"user", user}, {"auth", auth}}},
                           {"generateTokenToResetUserForgottenPassword", success},
                           {"changePassword", success},
                           {"checkSignupEmail", nullptr},
                           {"checkSignupPassword", success},
                           {"assignUsersToWorkspaces", {{"usersInWorkspaces", json::array({{{"user", user}, {"workspace", {{"id", "rq:workspace#1"}, {"name", "Lab"}}}}})}}},
                           {"changeEmail", {{"user", user}}},
                           {"deleteExternalId", {{"user", user}}},
                           {"workspaces", json::array({{{"id", "rq:workspace#1"}, {"name", "Lab"}}})},
                           {"me", user},
                           {"registerUser", {{"user", user}}},
                           {"updateUser", {{"user", user}}},
                           {"refreshToken", {{"user", user}, {"auth", auth}}}});

    // Roles without workspaces: the server leaves out what is not asked for.
    const auto authenticated = send(Service::Case::user, AuthenticateUserMutation("ada@example.com", "secret", false, false, true))
                                   .authenticateUser();
    ASSERT_TRUE(authenticated);
    const auto signedIn = authenticated->user();
    // Organization and lastName come through the fragment view, not the user view.
    EXPECT_EQ(signedIn->fragments().mobileUserFieldsFragment().organization()->name(), "Acme");
    EXPECT_FALSE(signedIn->fragments().mobileUserFieldsFragment().lastName());
    // withWorkspaces and withAdditionalProperties were false, so those fields read as absent even
    // though the stored user has them.
    EXPECT_FALSE(signedIn->workspaceRoles());
    EXPECT_FALSE(signedIn->additionalProperties());
    // Reaches the privileges mask through each role's fragment.
    EXPECT_EQ(signedIn->roles()->front().privileges()->fragments().privilegesFragment().mask(), "ff");
    EXPECT_EQ(authenticated->auth()->expiresIn(), large);
    EXPECT_FALSE(authenticated->auth()->refreshToken());

    EXPECT_EQ(send(Service::Case::user, GenerateTokenToResetUserForgottenPasswordMutation("ada@example.com"))
                  .generateTokenToResetUserForgottenPassword()
                  ->success(),
              true);
    EXPECT_EQ(send(Service::Case::user, ChangePasswordMutation("old", "new")).changePassword()->success(), true);
    // One mutation with two root fields; the null email check reads as absent while the password
    // check succeeds.
    const auto checked = send(Service::Case::user, CheckAuthenticateParametersMutation("ada@example.com", "secret"));
    EXPECT_FALSE(checked.checkSignupEmail());
    EXPECT_EQ(checked.checkSignupPassword()->success(), true);

    const auto assigned = send(Service::Case::user, AssignUsersToWorkspacesMutation({"rq:user#7"}, {"rq:workspace#1"}));
    EXPECT_EQ(assigned.assignUsersToWorkspaces()->usersInWorkspaces()->front().workspace()->id(), "rq:workspace#1");
    EXPECT_EQ(send(Service::Case::user, ChangeEmailMutation("new@example.com")).changeEmail()->user()->id(), "rq:user#7");
    EXPECT_EQ(send(Service::Case::user, DeleteExternalIdMutation("rq:user#7"))
                  .deleteExternalId()
                  ->user()
                  ->fragments()
                  .mobileUserFieldsFragment()
                  .externalId(),
              "ext-7");
    EXPECT_EQ(send(Service::Case::user, GetWorkspacesQuery()).workspaces()->front().name(), "Lab");

    // With all three flags true, the nested workspace roles and additional properties are present.
    const auto me = send(Service::Case::user, MeQuery(true, true, true)).me();
    ASSERT_TRUE(me);
    EXPECT_EQ(me->workspaceRoles()->front().roles()->front().name(), "editor");
    // dataMergedView is itself optional, so it is dereferenced before its dictionary is read.
    EXPECT_EQ((*me->additionalProperties()->dataMergedView())->dictionary()->at("team"), "blue");
    // With default arguments, neither roles nor workspace roles are present.
    const auto plain = send(Service::Case::user, MeQuery()).me();
    EXPECT_FALSE(plain->roles());
    EXPECT_FALSE(plain->workspaceRoles());

    EXPECT_EQ(send(Service::Case::user, RegisterFullUserMutation("ada@example.com", "secret", "", "Lovelace"))
                  .registerUser()
                  ->user()
                  ->id(),
              "rq:user#7");
    // Without the flag the document's default asks for the additional properties.
    const auto updated = send(Service::Case::user, UpdateFullUserMutation("rq:user#7", "Ada", "Lovelace")).updateUser();
    EXPECT_TRUE(updated->user()->additionalProperties());
    EXPECT_EQ(send(Service::Case::user, RegisterUserMutation("ada@example.com", "secret")).registerUser()->user()->id(),
              "rq:user#7");
    EXPECT_EQ(send(Service::Case::user, UpdateUserMutation("rq:user#7", "Ada", "Lovelace")).updateUser()->user()->firstName(),
              "Ada");
    // The access token comes from the shared auth fixture.
    EXPECT_EQ(send(Service::Case::user, RefreshTokenMutation("refresh")).refreshToken()->auth()->accessToken(), "access");

    const auto requests = peer.requests();
    // Fifteen sends above, each making one request: mutations always do, and queries skip the
    // cache.
    ASSERT_EQ(requests.size(), 15u);
    // The path is built from the service, here the user service.
    EXPECT_EQ(requests[0]["path"], "/user/graphql/");
    const auto sent = json::parse(requests[0]["body"].get<std::string>());
    // The first request is the authentication, and its variables carry the three flags exactly as
    // passed.
    EXPECT_EQ(sent["variables"], (json{{"email", "ada@example.com"},
                                       {"password", "secret"},
                                       {"withAdditionalProperties", false},
                                       {"withWorkspaces", false},
                                       {"withRoles", true}}));
}

TEST_F(LoopbackOperationsTest, UploadSendsTheFileFirstAndTheOperationLast)
{
    signIn();
    // One stored resource that the store mutation returns as its payload.
    peer.fixtures("store", {{"storeResource",
                             {{"resource",
                               {{"id", "rq:resource#1"},
                                {"bucket", {{"name", "files"}}},
                                {"name", "/docs/a.pdf"},
                                {"basename", "a.pdf"},
                                {"extension", "pdf"},
                                {"size", 3},
                                {"displaySize", "3 B"},
                                {"link", {{"href", "https://files/a.pdf"}}}}}}}});
    // The same name is given to the mutation variable and to the file part, which ties the
    // uploaded part to the operation.
    const std::string partName = "6F9619FF-8B86-D011-B42D-00C04FC964FF";
    // The first link option is absent, so only downloadMode is sent, as "OPEN".
    const StoreResourceMutation mutation("rq:bucket#1", partName, false, true, LinkOptions(absent, DownloadMode::open));

    // A file name with a quote and a line break cannot break out of its header.
    const std::string fileName = "my \"report\"\r\nX-Injected: 1.pdf";
    // The empty content type given here is recorded below as no content type.
    const std::vector<std::shared_ptr<MultipartData>> files{
        std::make_shared<MultipartData>(Bytes{'p', 'd', 'f'}, partName, fileName, "")};
    std::optional<GraphQLResponse<StoreResourceMutation::Data>> response;
    // Completion and failure handlers are separate here; any failure becomes a test failure.
    network->perform(Service::Case::store, std::nullopt, mutation, files, platform::DispatchQueue::main(), nullptr,
                     [&](GraphQLResponse<StoreResourceMutation::Data> r) { response = std::move(r); },
                     [&](ServerError e) { ADD_FAILURE() << e.description(); });
    // Runs the main queue until the response arrives; the assertion fails if that condition is
    // never reached.
    ASSERT_TRUE(runMainUntil([&] { return response.has_value(); }));
    const auto data = response->data();
    // Decoding the data is a separate step that can fail on its own.
    ASSERT_TRUE(data) << data.error().description();
    EXPECT_EQ(data->storeResource()->resource()->link()->href(), "https://files/a.pdf");

    const auto request = peer.requests().at(0);
    EXPECT_EQ(request["path"], "/store/graphql/");
    const auto& parts = request["parts"];
    // Two parts: the file first, then the operation under the name "graphql".
    ASSERT_EQ(parts.size(), 2u);
    EXPECT_EQ(parts[0]["name"], partName);
    // The whole file name, quote and line break included, arrives as the filename value.
    EXPECT_EQ(parts[0]["filename"], fileName);
    EXPECT_EQ(parts[0]["contentType"], nullptr);
    EXPECT_EQ(parts[0]["content"], "pdf");
    // No extra header line was split out of the file name.
    EXPECT_FALSE(parts[0]["headers"].contains("x-injected"));
    EXPECT_EQ(parts[1]["name"], "graphql");
    // ordered_json keeps key order, so begin() is the first key written: the body holds "query"
    // then "variables" and nothing else.
    const auto operation = nlohmann::ordered_json::parse(parts[1]["content"].get<std::string>());
    EXPECT_EQ(operation.size(), 2u);
    EXPECT_EQ(operation.begin().key(), "query");
    EXPECT_EQ(operation["query"], mutation.fullDocument());
    EXPECT_EQ(operation["variables"], (json{{"bucketId", "rq:bucket#1"},
                                            {"partName", partName},
                                            {"overwrite", false},
                                            {"detectMediaType", true},
                                            {"linkOptions", {{"downloadMode", "OPEN"}}}}));
}

// values defaults to an empty array, so single-value attributes still carry the key.
json thingAttribute(const std::string& key, json value, json values = json::array())
{
    return {{"key", key}, {"value", std::move(value)}, {"values", std::move(values)}};
}

// A stored thing with quorb null (unpaired) and one "color" metadata attribute set to red. A null
// uniqueId makes the whole attribute null, and creationDate is reused as lastUpdateDate.
json thingRecord(const std::string& id, const std::string& name, const std::string& workspace, json uniqueId,
                 const std::string& creationDate)
{
    const json user = {{"nodeId", "rq:user#7"}};
    return {{"__typename", "Thing"},
            {"id", id},
            {"name", name},
            {"workspace", {{"nodeId", workspace}}},
            {"quorb", nullptr},
            {"nameAttribute", thingAttribute("name", name)},
            {"uniqueId", uniqueId.is_null() ? json() : thingAttribute("uniqueId", uniqueId)},
            {"image", nullptr},
            {"metadata", {{"attributes", json::array({thingAttribute("color", "red")})}}},
            {"labels", json::array({"water"})},
            {"createdBy", user},
            {"creationDate", creationDate},
            {"lastUpdatedBy", user},
            {"lastUpdateDate", creationDate}};
}

// An error that keeps the platform's error type and parameters.
struct PlatformError {
    // Holds the platform's error type text and its parameters object, when there is one.
    PlatformError(std::string type, std::optional<json> params) : type(std::move(type)), params(std::move(params)) {}
    // A ServerError keeps only its description, prefixed with "server: ", and has no params, so a
    // transport failure shows up in type.
    PlatformError(const ServerError& error) : type("server: " + error.description()) {}
    // Static factories with the same two sources: a type and params, or a ServerError.
    static PlatformError init(std::string_view type, const std::optional<json>& params) { return {std::string(type), params}; }
    static PlatformError init(const ServerError& error) { return error; }
    // Returns nullopt for every value of this type.
    std::optional<ServerError> serverError() const { return std::nullopt; }

    // For a conflict, this is the platform's type text checked below.
    std::string type;
    std::optional<json> params;
};

TEST_F(LoopbackOperationsTest, ThingOperationsAreAnsweredAndReadThroughTheirViews)
{
    namespace T = ThingAPI;
    const std::string lab = "rq:workspace#1";
    // Three things are in the lab and one in another workspace, which reuses #1's unique id. #2
    // has no unique id. The second shape has no name and no external id.
    peer.fixtures("thing", {{"things", json::array({thingRecord("rq:thing#1", "Water pump", lab, "SN-1", "2024-01-01T00:00:00.000Z"),
                                                    thingRecord("rq:thing#2", "Oil pump", lab, nullptr, "2024-02-01T00:00:00.000Z"),
                                                    thingRecord("rq:thing#3", "Valve", lab, "SN-3", "2024-03-01T00:00:00.000Z"),
                                                    thingRecord("rq:thing#4", "Gas pump", "rq:workspace#2", "SN-1",
                                                                "2024-04-01T00:00:00.000Z")})},
                            {"thingShapes", json::array({{{"__typename", "ThingShape"},
                                                          {"id", "rq:thingshape#1"},
                                                          {"workspace", {{"nodeId", lab}}},
                                                          {"nameAttribute", thingAttribute("name", "Pump")},
                                                          {"externalId", "PUMP"},
                                                          {"image", nullptr},
                                                          {"labels", json::array({"water"})}},
                                                         {{"__typename", "ThingShape"},
                                                          {"id", "rq:thingshape#2"},
                                                          {"workspace", {{"nodeId", lab}}},
                                                          {"nameAttribute", nullptr},
                                                          {"externalId", nullptr},
                                                          {"image", nullptr},
                                                          {"labels", json::array()}}})}});

    // A filtered, sorted page: the pumps of the lab, newest first, two at a time.
    const ThingFilter pumps({.and_ = std::vector<ThingFilter>{ThingFilter::filter("pump"), ThingFilter({.workspace = lab})}});
    // The filter matches the water pump and the oil pump; the gas pump is in another workspace, so
    // total is 2. Sorted newest first, the oil pump leads. A page of count 1 holds only it, and
    // hasNext is true.
    const auto page = send(Service::Case::thing,
                           T::GetThingsQuery(T::ThingQuery(T::Pagination(0, 1), pumps.queryFilter(),
                                                           std::vector<T::ThingSort>{ThingSort::creationDate(SortableDirection::desc).querySort()})))
                          .things();
    ASSERT_TRUE(page);
    EXPECT_EQ(page->page()->total(), 2);
    EXPECT_TRUE(*page->page()->hasNext());
    ASSERT_EQ(page->items()->size(), 1u);
    const auto newest = page->items()->front().fragments().thingFragment();
    EXPECT_EQ(newest.id(), "rq:thing#2");
    // The null uniqueId attribute reads as absent.
    EXPECT_FALSE(newest.uniqueId());
    EXPECT_EQ(localizedAttribute(newest.nameAttribute()->fragments().attributeFragment()).value(), "Oil pump");
    // The platform receives the plain criteria as nulls and no metadata criterion.
    const auto requests = peer.requests();
    // The filter as the last request sent it, taken from its body's variables.
    const auto sentFilter = json::parse(requests.back()["body"].get<std::string>())["variables"]["query"]["filter"];
    EXPECT_EQ(sentFilter["AND"][1]["workspace"], lab);
    // Criteria that were not set are sent as explicit nulls, not left out.
    EXPECT_TRUE(sentFilter["AND"][1]["name"].is_null());
    // No metadata key and no top-level OR are sent.
    EXPECT_FALSE(sentFilter["AND"][1].contains("metadata"));
    EXPECT_FALSE(sentFilter.contains("OR"));
    // No pagination and only the workspace filter: all three lab things sorted by name ascending
    // are oil pump, valve, water pump, so #1 is last.
    const auto byName = send(Service::Case::thing,
                             T::GetThingsQuery(T::ThingQuery(absent, ThingFilter({.workspace = lab}).queryFilter(),
                                                             std::vector<T::ThingSort>{ThingSort::name(SortableDirection::asc).querySort()})))
                            .things();
    ASSERT_EQ(byName->items()->size(), 3u);
    EXPECT_EQ(byName->items()->back().fragments().thingFragment().id(), "rq:thing#1");

    // Pairing, then the thing found by its code.
    const auto paired = send(Service::Case::thing, T::PairThingMutationMutation("rq:thing#3", "AB12CD34E")).pairThing();
    EXPECT_EQ(paired->thing()->fragments().thingViewFragment().id(), "rq:thing#3");
    // Lookup by code within the lab returns #3, now carrying the code in its quorb.
    const auto found = send(Service::Case::thing, T::GetOneThingByVxcodeQueryQuery("AB12CD34E", lab)).things()->items();
    ASSERT_EQ(found->size(), 1u);
    EXPECT_EQ(found->front().id(), "rq:thing#3");
    EXPECT_EQ(found->front().quorb()->vxcode(), "AB12CD34E");
    EXPECT_EQ(found->front().metadata()->attributes()->front().value(), "red");
    EXPECT_EQ(send(Service::Case::thing, T::UnpairThingMutationMutation("rq:thing#3")).unpairThing()->thing()->id(), "rq:thing#3");
    // After unpairing, the same lookup returns no items.
    EXPECT_TRUE(send(Service::Case::thing, T::GetOneThingByVxcodeQueryQuery("AB12CD34E", lab)).things()->items()->empty());

    // Attributes: put a localized value, read it back, remove it.
    const auto put = send(Service::Case::thing,
                          T::PutMetadataAttributeValuesMutation("rq:thing#1", "color",
                                                                toI18NStringInputs(LocalizedValue<std::string>("blue", {{"fr", "bleu"}}))));
    // The payload item is read through its type name.
    EXPECT_EQ(put.putMetadataAttributeValues()->item()->typeName(), "Thing");
    auto thing = send(Service::Case::thing, T::GetThingByIdQuery("rq:thing#1")).thing()->fragments().thingViewFragment();
    std::vector<T::AttributeFragment> attributes;
    // Attribute views are collected as fragments so localizedDictionary can key them by attribute
    // key.
    const auto metadata = thing.metadata()->attributes();
    for (const auto& attribute : *metadata)
        attributes.push_back(attribute.fragments().attributeFragment());
    // The put replaced red with a default "blue" and a French "bleu".
    EXPECT_EQ(localizedDictionary(attributes).localizedValue("color"), LocalizedValue<std::string>("blue", {{"fr", "bleu"}}));
    EXPECT_EQ(send(Service::Case::thing, T::RemoveMetadataAttributeMutation("rq:thing#1", "color")).removeMetadataAttribute()->item()->id(),
              "rq:thing#1");

    EXPECT_EQ(send(Service::Case::thing, T::UpdateThingImageMutation("rq:thing#1", "image", "https://files/pump.png"))
                  .updateThingImage()->image()->key(),
              "image");
    // Each update payload returns the attribute under the key it was given.
    EXPECT_EQ(send(Service::Case::thing, T::UpdateThingNameMutation("rq:thing#1", "name", "Main pump")).updateThingName()->nameAttribute()->key(),
              "name");
    EXPECT_EQ(send(Service::Case::thing, T::GetThingNameByIdQuery("rq:thing#1")).thing()->nameAttribute()->value(), "Main pump");
    EXPECT_EQ(send(Service::Case::thing, T::UpdateThingUniqueIdMutation("rq:thing#1", "uniqueId", "SN-9"))
                  .updateThingUniqueId()->uniqueId()->fragments().attributeFragment().value(),
              "SN-9");
    thing = send(Service::Case::thing, T::GetThingByIdQuery("rq:thing#1")).thing()->fragments().thingViewFragment();
    // Removing color left the metadata with no attributes, since color was the only one.
    EXPECT_TRUE(thing.metadata()->attributes()->empty());
    EXPECT_EQ(thing.image()->fragments().attributeFragment().value(), "https://files/pump.png");

    // An unknown id: no thing, a null payload.
    EXPECT_FALSE(send(Service::Case::thing, T::GetThingByIdQuery("rq:thing#404")).thing());
    EXPECT_FALSE(send(Service::Case::thing, T::UnpairThingMutationMutation("rq:thing#404")).unpairThing());

    // A unique id held in the same workspace is a conflict; in another, not.
    std::optional<std::expected<T::UpdateThingUniqueIdMutation::Data, PlatformError>> conflict;
    // Uses PlatformError as the error type so the platform's type and params are kept. #2 asks for
    // SN-3, which #3 already holds in the lab.
    network->perform<T::UpdateThingUniqueIdMutation, PlatformError>(
        Service::Case::thing, Tenant::Case::automatic, T::UpdateThingUniqueIdMutation("rq:thing#2", std::nullopt, "SN-3"),
        platform::DispatchQueue::main(), [&](auto answer) { conflict = std::move(answer); });
    const auto refused = wait(conflict);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().type, "rq:type#resource-conflict-exception");
    // value falls back to "" when params has no "field" key.
    EXPECT_EQ(refused.error().params->value("field", ""), "uniqueId_1_workspace_1");
    // #4 is in another workspace, so SN-3 is accepted there.
    EXPECT_TRUE(send(Service::Case::thing, T::UpdateThingUniqueIdMutation("rq:thing#4", std::nullopt, "SN-3")).updateThingUniqueId());

    // Shapes, and a thing made from one with its code.
    const auto shapes = send(Service::Case::thing,
                             T::GetThingShapesQuery(T::ThingShapeQuery(T::Pagination(0, 50), ThingFilter({.workspace = lab}).toApiThingShapeFilter(),
                                                                       std::vector<T::ThingShapeSort>{ThingShapeSort::name(SortableDirection::desc).sort()})))
                            .thingShapes();
    // Sorted by name descending, the named pump shape comes first and the nameless shape comes
    // last.
    ASSERT_EQ(shapes->items()->size(), 2u);
    const auto pumpShape = shapes->items()->front().fragments().thingShapeFragment();
    EXPECT_EQ(pumpShape.externalId(), "PUMP");
    EXPECT_FALSE(shapes->items()->back().fragments().thingShapeFragment().nameAttribute());
    // A thing created from the pump shape lands in the given workspace with the shape's labels and
    // is paired to the given code.
    const auto created = send(Service::Case::thing, T::CreateThingFromShapeAndPairMutation("rq:thingshape#1", lab, "ZZ12CD34E"))
                             .createThing()->thing()->fragments().thingViewFragment();
    EXPECT_EQ(created.workspace()->nodeId(), lab);
    EXPECT_EQ(created.labels(), std::vector<std::string>{"water"});
    // Lookup by the new code finds the created thing.
    EXPECT_EQ(send(Service::Case::thing, T::GetOneThingByVxcodeQueryQuery("ZZ12CD34E", lab)).things()->items()->front().id(),
              *created.id());
    // A shape without a name gives a thing whose name attribute has no value.
    const auto unnamed = send(Service::Case::thing, T::CreateThingFromShapeAndPairMutation("rq:thingshape#2", lab)).createThing();
    ASSERT_TRUE(unnamed);
    const auto unnamedId = unnamed->thing()->fragments().thingViewFragment().id();
    // The name attribute exists, but its value is absent.
    const auto name = send(Service::Case::thing, T::GetThingNameByIdQuery(*unnamedId)).thing()->nameAttribute();
    ASSERT_TRUE(name);
    EXPECT_FALSE(name->value());
    // An unknown shape id gives a null payload.
    EXPECT_FALSE(send(Service::Case::thing, T::CreateThingFromShapeAndPairMutation("rq:thingshape#404", lab)).createThing());
}

// A form template as the form service stores it: values under the server's
// field name "value", components with their concrete type name.
json storedFormTemplate()
{
    // A fr entry plus one whose language is null; the null-language entry reads back as the
    // default value.
    const json label = json::array({{{"language", "fr"}, {"value", "Pression"}}, {{"language", nullptr}, {"value", "Pressure"}}});
    // Builds an editable component from the shared keys. update then merges the component-specific
    // keys, which override shared ones on conflict.
    const auto editable = [&](const std::string& typeName, const std::string& type, int order, const std::string& name, json own) {
        json component = {{"__typename", typeName}, {"type", type},         {"label", label},
                          {"order", order},         {"mandatory", true},    {"readOnly", false},
                          {"name", name}};
        component.update(own);
        return component;
    };
    // The divider carries only type, label and order. The four editable components follow in order
    // 1 to 4, the numeric one with step null and value 2, and the image picker with a values
    // array.
    return {{"__typename", "FormTemplate"},
            {"id", "rq:formtemplate#1"},
            {"name", "Inspection"},
            {"title", json::array({{{"language", "fr"}, {"value", "Inspection"}}, {{"language", nullptr}, {"value", "Check"}}})},
            {"workspace", {{"nodeId", "rq:workspace#1"}}},
            {"components",
             json::array({{{"__typename", "Divider"}, {"type", "DIVIDER"}, {"label", label}, {"order", 0}},
                          editable("InputNumeric", "INPUT_NUMERIC", 1, "pressure", {{"min", 0}, {"max", 10}, {"step", nullptr}, {"value", 2}}),
                          editable("SelectPicker", "SELECT_PICKER", 2, "state",
                                   {{"options", json::array({{{"label", json::array({{{"language", "fr"}, {"value", "Bon"}}})}, {"value", "ok"}}})},
                                    {"value", "ok"}}),
                          editable("Checkbox", "CHECKBOX", 3, "checked", {{"value", true}}),
                          editable("ImagePicker", "IMAGE_PICKER", 4, "photos",
                                   {{"sources", json::array({"CAMERA", "GALLERY"})}, {"maxImages", 3}, {"values", json::array({"a.jpg"})}})})}};
}

TEST_F(LoopbackOperationsTest, FormOperationsAreAnsweredAndReadThroughTheirViews)
{
    namespace F = FormAPI;
    signIn();
    // Fixtures are registered under the service name that form requests use in their path, checked
    // below.
    peer.fixtures("tindra", {{"formTemplates", json::array({storedFormTemplate()})}, {"resolvedFormTemplate", storedFormTemplate()}});

    const auto templates = send(Service::Case::form, F::GetAllFormTemplatesQuery("rq:workspace#1")).formTemplates();
    ASSERT_EQ(templates->size(), 1u);
    EXPECT_EQ(templates->front().id(), "rq:formtemplate#1");
    EXPECT_EQ(templates->front().name(), "Inspection");

    const auto resolved = send(Service::Case::form, F::ResolvedFormTemplateQuery("rq:formtemplate#1", F::FormTemplateContext("rq:thing#1")))
                              .resolvedFormTemplate();
    ASSERT_TRUE(resolved);
    const auto form = resolved->fragments().formTemplateFragment();
    // The null-language entry becomes the default "Check", and "fr" maps to "Inspection".
    EXPECT_EQ(localizedValue(*form.title()), LocalizedValue<std::string>("Check", {{"fr", "Inspection"}}));
    EXPECT_EQ(form.workspace()->nodeId(), "rq:workspace#1");
    const auto components = *form.components();
    ASSERT_EQ(components.size(), 5u);
    EXPECT_EQ(components[0].typeName(), "Divider");
    // A view of one concrete type gives empty for another type's accessor.
    EXPECT_FALSE(components[0].asInputNumeric());
    EXPECT_EQ(localizedValue(*components[0].label()), LocalizedValue<std::string>("Pressure", {{"fr", "Pression"}}));
    // The platform writes whole Float values as integers ("min": 0).
    const auto numeric = components[1].asInputNumeric();
    ASSERT_TRUE(numeric);
    // min and max arrive as JSON integers and read as Floats; the null step reads as absent.
    EXPECT_EQ(numeric->min(), 0.0);
    EXPECT_EQ(numeric->max(), 10.0);
    EXPECT_FALSE(numeric->step());
    EXPECT_EQ(numeric->floatValue(), 2.0);
    EXPECT_EQ(numeric->name(), "pressure");
    const auto choice = components[2].asSelectPicker();
    ASSERT_TRUE(choice);
    EXPECT_EQ(choice->stringValue(), "ok");
    // With only a fr entry, defaultValue still reads "Bon".
    EXPECT_EQ(localizedValue(*choice->options()->front().label()).defaultValue(), "Bon");
    EXPECT_EQ(components[3].asCheckbox()->boolValue(), true);
    EXPECT_EQ(components[3].asCheckbox()->type(), F::ComponentType::checkbox);
    const auto pictures = components[4].asImagePicker();
    ASSERT_TRUE(pictures);
    EXPECT_EQ(pictures->sources(), (std::vector<F::ImagePickerSource>{F::ImagePickerSource::camera, F::ImagePickerSource::gallery}));
    EXPECT_EQ(pictures->maxImages(), 3);
    // The image picker's values array reads as a vector of strings.
    EXPECT_EQ(pictures->values(), std::vector<std::string>{"a.jpg"});

    // Ids and the context travel as variables only; an absent user is not sent.
    auto requests = peer.requests();
    // Two requests: one per send.
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1]["path"], "/tindra/graphql/");
    const auto sent = json::parse(requests[1]["body"].get<std::string>());
    // The query text does not depend on the arguments ("x", "y"), since ids travel in variables.
    EXPECT_EQ(sent["query"], F::ResolvedFormTemplateQuery("x", F::FormTemplateContext("y")).fullDocument());
    // The context holds only thingId; the absent user is left out.
    EXPECT_EQ(sent["variables"], (json{{"id", "rq:formtemplate#1"}, {"context", {{"thingId", "rq:thing#1"}}}}));

    // Replacing the fixture with null makes the next resolution read as absent.
    peer.fixtures("tindra", {{"resolvedFormTemplate", nullptr}});
    EXPECT_FALSE(send(Service::Case::form, F::ResolvedFormTemplateQuery("rq:formtemplate#2", F::FormTemplateContext("rq:thing#1")))
                     .resolvedFormTemplate());

    // A filled form with one picture, as one multipart mutation.
    const auto picture = platform::Image::fromRGBA(1, 1, {255, 0, 0, 255})->pngData();
    ASSERT_TRUE(picture);
    const std::vector<std::shared_ptr<MultipartData>> files{std::make_shared<MultipartData>(*picture, "photo-1", "photo-1.png", "image/png")};
    F::GeoLocationData place(45.764, 4.8357);
    // An explicit null is sent as null, unlike absent values, which are left out.
    place.setAltitude(null);
    // Positional arguments: absent ones are omitted from each input. So the first entry sends only
    // name and floatValue, and the second only name and stringArrayValue.
    const F::SubmitFormDataMutation mutation(
        "rq:formtemplate#1", "rq:thing#1",
        {F::ComponentDataInput("pressure", absent, absent, 2.5),
         F::ComponentDataInput("photos", absent, absent, absent, absent, std::vector<std::string>{"photo-1"})},
        place);
    std::optional<GraphQLResponse<F::SubmitFormDataMutation::Data>> response;
    network->perform(Service::Case::form, std::nullopt, mutation, files, platform::DispatchQueue::main(), nullptr,
                     [&](GraphQLResponse<F::SubmitFormDataMutation::Data> r) { response = std::move(r); },
                     [&](ServerError e) { ADD_FAILURE() << e.description(); });
    ASSERT_TRUE(runMainUntil([&] { return response.has_value(); }));
    const auto data = response->data();
    ASSERT_TRUE(data) << data.error().description();
    // The peer generates the id of the new form data.
    EXPECT_TRUE(data->submitFormData()->formData()->id()->starts_with("rq:formdata#"));

    // calls records resolver invocations: one submitFormData with its arguments.
    const auto calls = peer.calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0]["field"], "submitFormData");
    // The part names of the files are passed to the resolver.
    EXPECT_EQ(calls[0]["args"]["parts"], json::array({"photo-1"}));
    EXPECT_EQ(calls[0]["args"]["input"]["data"],
              json::parse(R"([{"name": "pressure", "floatValue": 2.5}, {"name": "photos", "stringArrayValue": ["photo-1"]}])"));
    // The explicit null altitude is present, next to lat and lng.
    EXPECT_EQ(calls[0]["args"]["input"]["location"], (json{{"lat", 45.764}, {"lng", 4.8357}, {"altitude", nullptr}}));
    requests = peer.requests();
    const auto& parts = requests.back()["parts"];
    ASSERT_EQ(parts.size(), 2u);
    EXPECT_EQ(parts[0]["name"], "photo-1");
    EXPECT_EQ(parts[0]["filename"], "photo-1.png");
    EXPECT_EQ(parts[0]["contentType"], "image/png");
    // The PNG file signature contains the letters "PNG", so this shows the encoded image was sent.
    EXPECT_NE(parts[0]["content"].get<std::string>().find("PNG"), std::string::npos);
    EXPECT_EQ(parts[1]["name"], "graphql");
    // The last part carries the operation, with the same full document as the mutation.
    EXPECT_EQ(json::parse(parts[1]["content"].get<std::string>())["query"], mutation.fullDocument());
}

TEST_F(LoopbackOperationsTest, FormDataApplicationAndMessageQueriesAreAnsweredAndReadThroughTheirViews)
{
    namespace F = FormAPI;
    signIn();
    // Stored as the server keeps them: the page always has its total, values
    // and the template under their server names.
    auto stored = storedFormTemplate();
    // A Signature component is added as the sixth component, with its own string value.
    stored["components"].push_back({{"__typename", "Signature"}, {"type", "SIGNATURE"}, {"label", json::array()}, {"order", 5},
                                    {"mandatory", false}, {"readOnly", true}, {"name", "signature"}, {"value", "signature.png"}});
    const json item = {{"id", "rq:formdata#1"},
                       {"creationDate", "2024-05-06T07:08:09.010Z"},
                       {"formTemplate", stored},
                       {"user", {{"node", {{"firstName", "Ada"}, {"lastName", nullptr}}}}},
                       {"data", json::array({{{"name", "title"}, {"stringValue", "Pump check"}}, {{"name", "photos"}, {"stringArrayValue", json::array()}}})},
                       {"links", {{"link", {{"href", "https://files/report.pdf"}}}}}};
    // The page stores total 0 beside one item, so the total read below is the stored value, not a
    // count.
    peer.fixtures("tindra", {{"formDatas", {{"page", {{"total", 0}, {"hasNext", false}}}, {"items", json::array({item})}}},
                             {"formData", item},
                             {"formTemplate", stored}});

    F::FormDataFilter thing;
    thing.setThingId("rq:thing#1");
    F::FormDataSort newest;
    newest.setCreationDate(F::SortDirection::desc);
    // Page 0 with count 50, filtered by thing, sorted by creation date descending.
    const F::FormDataQuery query(F::Pagination(0, 50), thing, std::vector<F::FormDataSort>{newest});
    // The real @include: without withTotal the server leaves the total out.
    const auto plain = send(Service::Case::form, F::GetAllFormDatasQuery(query)).formDatas();
    ASSERT_TRUE(plain);
    // Without withTotal, the total is left out and reads as absent.
    EXPECT_FALSE(plain->page()->total());
    const auto items = *plain->items();
    ASSERT_EQ(items.size(), 1u);
    // The creation date is compared with the same text parsed through Date::init.
    EXPECT_EQ(items[0].creationDate(), *Date::init(json("2024-05-06T07:08:09.010Z")));
    EXPECT_EQ(items[0].formTemplate()->name(), "Inspection");
    EXPECT_EQ(items[0].user()->node()->firstName(), "Ada");
    EXPECT_FALSE(items[0].user()->node()->lastName());
    EXPECT_EQ(items[0].data()->front().stringValue(), "Pump check");
    // An empty string array reads as an empty vector, not as absent.
    EXPECT_EQ(items[0].data()->back().stringArrayValue(), std::vector<std::string>{});
    // With withTotal true, the stored 0 comes back.
    EXPECT_EQ(send(Service::Case::form, F::GetAllFormDatasQuery(query, true)).formDatas()->page()->total(), 0);
    auto requests = peer.requests();
    // The page, filter, sort (as "DESC") and withTotal are all sent in the variables.
    EXPECT_EQ(json::parse(requests.back()["body"].get<std::string>())["variables"],
              (json{{"query", {{"page", {{"start", 0}, {"count", 50}}}, {"filter", {{"thingId", "rq:thing#1"}}}, {"sort", json::array({{{"creationDate", "DESC"}}})}}},
                    {"withTotal", true}}));

    const auto one = send(Service::Case::form, F::GetFormDataQuery("rq:formdata#1", "report:pdf")).formData();
    ASSERT_TRUE(one);
    EXPECT_EQ(one->links()->link()->href(), "https://files/report.pdf");
    // The template inside the form data is read through its fragment; component 1 is the numeric
    // one with value 2.0.
    EXPECT_EQ(one->formTemplate()->fragments().formTemplateFragment().components()->at(1).asInputNumeric()->floatValue(), 2.0);

    const auto whole = send(Service::Case::form, F::GetFormTemplateQuery("rq:formtemplate#1")).formTemplate();
    ASSERT_TRUE(whole);
    const auto components = *whole->components();
    // Six components: the five stored ones plus the Signature.
    ASSERT_EQ(components.size(), 6u);
    EXPECT_EQ(components[2].asBarcodeOrSelectPickerOrSignature()->stringValue(), "ok");
    // The select picker and the signature both read their string value through one combined
    // accessor.
    EXPECT_EQ(components[5].asBarcodeOrSelectPickerOrSignature()->stringValue(), "signature.png");
    EXPECT_EQ(components[4].asImagePicker()->maxImages(), 3);
    // The first label entry is the fr one, kept in stored order.
    EXPECT_EQ(components[0].label()->front().fragments().i18NStringFragment().value(), "Pression");

    peer.fixtures("tindra", {{"formDatas", nullptr}, {"formData", nullptr}, {"formTemplate", nullptr}});
    // Default arguments also give a null answer under the null fixtures.
    EXPECT_FALSE(send(Service::Case::form, F::GetAllFormDatasQuery()).formDatas());
    EXPECT_FALSE(send(Service::Case::form, F::GetFormDataQuery("rq:formdata#2", "report:pdf")).formData());
    EXPECT_FALSE(send(Service::Case::form, F::GetFormTemplateQuery("rq:formtemplate#2")).formTemplate());

    // The application record on its own service.
    peer.fixtures("lumbo", {{"application", {{"id", "rq:application#1"}, {"latestVersion", "2.3.0"}, {"minVersion", nullptr}}}});
    // The application service answers with a null minVersion, which reads as absent.
    const auto application = send(Service::Case::application, ApplicationAPI::GetApplicationByIdQuery("rq:application#1")).application();
    ASSERT_TRUE(application);
    EXPECT_EQ(application->latestVersion(), "2.3.0");
    EXPECT_FALSE(application->minVersion());
    EXPECT_EQ(peer.requests().back()["path"], "/lumbo/graphql/");

    // The in-app message, with an action that is no address.
    namespace M = AppMessageAPI;
    peer.fixtures("zarnet", {{"matchingAppMessage",
                              {{"id", "rq:appmessage#1"},
                               {"name", "Welcome"},
                               {"content",
                                {{"type", "BANNER"},
                                 {"color", {{"a", 255}, {"r", 10}, {"g", 20}, {"b", 30}}},
                                 {"icon", {{"node", {{"link", {{"href", "https://files/icon.png"}}}}}}},
                                 {"text", "Hello"},
                                 {"action", "mailto:help"},
                                 {"duration", nullptr}}}}}});
    // absent arguments are left out of the context and null ones are sent as null. The context
    // JSON is an empty object.
    const M::MatchingAppMessageQuery asked(
        M::AppMessageContext("rq:application#1", absent, "AB12CD34E", null, null, M::SystemInfoData(M::SystemType::ios), JSON::make(json::object())),
        "fr");
    const auto message = send(Service::Case::appmessage, asked).matchingAppMessage();
    ASSERT_TRUE(message);
    const auto content = *message->content();
    EXPECT_EQ(content.type(), M::MessageType::banner);
    EXPECT_EQ(content.color()->g(), 20);
    EXPECT_EQ(content.icon()->node()->link()->href(), "https://files/icon.png");
    EXPECT_EQ(content.text(), "Hello");
    // action() gives empty for this text even though the stored content has a value; the null
    // duration is empty too.
    EXPECT_FALSE(content.action());
    EXPECT_FALSE(content.duration());
    requests = peer.requests();
    EXPECT_EQ(requests.back()["path"], "/zarnet/graphql/");
    // The context variables as sent: the absent argument is missing, userId and location are null,
    // and systemInfo carries "IOS".
    EXPECT_EQ(json::parse(requests.back()["body"].get<std::string>())["variables"]["context"],
              (json{{"applicationId", "rq:application#1"}, {"vxcode", "AB12CD34E"}, {"userId", nullptr}, {"location", nullptr},
                    {"systemInfo", {{"type", "IOS"}}}, {"context", json::object()}}));
}

} // namespace
} // namespace plexa
