// The user and store operations sent to the loopback platform, which runs
// them against the services' schemas, and their answers read through the views.

#include <gtest/gtest.h>

#include "services/api/StoreAPI.h"
#include "services/api/UserAPI.h"
#include "services/common/tests/NetworkFixture.h"

namespace plexa {
namespace {

using nlohmann::json;
using testing::runMainUntil;

class LoopbackOperationsTest : public testing::NetworkFixture {
protected:
    template <GraphQLOperation O>
    typename O::Data send(const Service& service, const O& operation)
    {
        std::optional<std::expected<typename O::Data, ServerError>> result;
        auto done = std::function([&](std::expected<typename O::Data, ServerError> r) { result = std::move(r); });
        if constexpr (O::operationKind == OperationKind::query) {
            network->fetch(service, Tenant::Case::automatic, operation, platform::DispatchQueue::main(),
                           platform::graphql::CachePolicy::fetchIgnoringCacheData, done);
        } else {
            network->perform(service, Tenant::Case::automatic, operation, platform::DispatchQueue::main(), done);
        }
        auto answer = wait(result);
        EXPECT_TRUE(answer) << operation.operationName() << ": " << answer.error().description();
        return answer ? *answer : typename O::Data(ResultMap(json::object()));
    }
};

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
    const json auth = {{"accessToken", "access"}, {"refreshToken", nullptr}, {"expiresIn", large}};
    const json success = {{"success", true}};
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
    EXPECT_EQ(signedIn->fragments().mobileUserFieldsFragment().organization()->name(), "Acme");
    EXPECT_FALSE(signedIn->fragments().mobileUserFieldsFragment().lastName());
    EXPECT_FALSE(signedIn->workspaceRoles());
    EXPECT_FALSE(signedIn->additionalProperties());
    EXPECT_EQ(signedIn->roles()->front().privileges()->fragments().privilegesFragment().mask(), "ff");
    EXPECT_EQ(authenticated->auth()->expiresIn(), large);
    EXPECT_FALSE(authenticated->auth()->refreshToken());

    EXPECT_EQ(send(Service::Case::user, GenerateTokenToResetUserForgottenPasswordMutation("ada@example.com"))
                  .generateTokenToResetUserForgottenPassword()
                  ->success(),
              true);
    EXPECT_EQ(send(Service::Case::user, ChangePasswordMutation("old", "new")).changePassword()->success(), true);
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

    const auto me = send(Service::Case::user, MeQuery(true, true, true)).me();
    ASSERT_TRUE(me);
    EXPECT_EQ(me->workspaceRoles()->front().roles()->front().name(), "editor");
    EXPECT_EQ((*me->additionalProperties()->dataMergedView())->dictionary()->at("team"), "blue");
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
    EXPECT_EQ(send(Service::Case::user, RefreshTokenMutation("refresh")).refreshToken()->auth()->accessToken(), "access");

    const auto requests = peer.requests();
    ASSERT_EQ(requests.size(), 15u);
    EXPECT_EQ(requests[0]["path"], "/user/graphql/");
    const auto sent = json::parse(requests[0]["body"].get<std::string>());
    EXPECT_EQ(sent["variables"], (json{{"email", "ada@example.com"},
                                       {"password", "secret"},
                                       {"withAdditionalProperties", false},
                                       {"withWorkspaces", false},
                                       {"withRoles", true}}));
}

TEST_F(LoopbackOperationsTest, UploadSendsTheFileFirstAndTheOperationLast)
{
    signIn();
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
    const std::string partName = "6F9619FF-8B86-D011-B42D-00C04FC964FF";
    const StoreResourceMutation mutation("rq:bucket#1", partName, false, true, LinkOptions(absent, DownloadMode::open));

    // A file name with a quote and a line break cannot break out of its header.
    const std::string fileName = "my \"report\"\r\nX-Injected: 1.pdf";
    const std::vector<std::shared_ptr<MultipartData>> files{
        std::make_shared<MultipartData>(Bytes{'p', 'd', 'f'}, partName, fileName, "")};
    std::optional<GraphQLResponse<StoreResourceMutation::Data>> response;
    network->perform(Service::Case::store, std::nullopt, mutation, files, platform::DispatchQueue::main(), nullptr,
                     [&](GraphQLResponse<StoreResourceMutation::Data> r) { response = std::move(r); },
                     [&](ServerError e) { ADD_FAILURE() << e.description(); });
    ASSERT_TRUE(runMainUntil([&] { return response.has_value(); }));
    const auto data = response->data();
    ASSERT_TRUE(data) << data.error().description();
    EXPECT_EQ(data->storeResource()->resource()->link()->href(), "https://files/a.pdf");

    const auto request = peer.requests().at(0);
    EXPECT_EQ(request["path"], "/store/graphql/");
    const auto& parts = request["parts"];
    ASSERT_EQ(parts.size(), 2u);
    EXPECT_EQ(parts[0]["name"], partName);
    EXPECT_EQ(parts[0]["filename"], fileName);
    EXPECT_EQ(parts[0]["contentType"], nullptr);
    EXPECT_EQ(parts[0]["content"], "pdf");
    EXPECT_FALSE(parts[0]["headers"].contains("x-injected"));
    EXPECT_EQ(parts[1]["name"], "graphql");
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

} // namespace
} // namespace plexa
