/*
 * Tests for the generated GraphQL fragment and operation types of the user API. They cover
 * fragment texts, full documents with their appended fragments, the variables each operation
 * sends, and the views that read answers from result maps. JSON fixtures from user(), role() and
 * auth() play server answers. Each is first checked against a selection list with
 * graphql::validate and then read through the typed views, or compared with resultFields() of a
 * view built field by field. Several tests pin exact text sizes, so any edit to a document's text
 * changes those counts.
 */
#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "services/api/UserAPI.h"

namespace plexa {
namespace {

using nlohmann::json;
using Authenticated = AuthenticateUserMutation::Data::AuthenticateUser;
using Me = MeQuery::Data::Me;

// The opening line of the user fragment's text; tests compare prefixes with it and use its length
// to find where that fragment starts inside a full document.
const std::string userFragmentStart = "fragment MobileUserFieldsFragment on User {";
const std::string privilegesFragmentStart = "fragment PrivilegesFragment on Privileges {";

// Compile-time checks that each of these operation types satisfies GraphQLOperation; a type that
// stops satisfying it breaks the build rather than a test.
static_assert(GraphQLOperation<AuthenticateUserMutation>);
static_assert(GraphQLOperation<GetWorkspacesQuery>);
static_assert(GraphQLOperation<MeQuery>);
static_assert(GraphQLOperation<RefreshTokenMutation>);

// The user fields as the server answers them.
json user()
{
    // These 13 keys are what the field-wise fragment constructor must reproduce, including
    // __typename on every nested object and explicit nulls for the nullable fields; a field added
    // to the fragment must be added here too.
    return {{"__typename", "User"},
            {"id", "rq:user#7"},
            {"externalId", nullptr},
            {"firstName", "Ada"},
            {"lastName", "Lovelace"},
            {"email", "ada@example.com"},
            {"phone", nullptr},
            {"country", "GB"},
            {"disabled", false},
            {"verified", true},
            {"organization", {{"__typename", "Organization"}, {"name", "Acme"}, {"avatar", nullptr}}},
            {"avatar", {{"__typename", "Link"}, {"href", "https://files/ada.png"}}},
            {"labels", json::array({"admin"})}};
}

// A role as answered: its server type, a name, and a nested privileges object carrying only a
// mask; typeName picks which role type it is.
json role(const std::string& typeName, const std::string& name, const std::string& mask)
{
    return {{"__typename", typeName},
            {"name", name},
            {"privileges", {{"__typename", "Privileges"}, {"mask", mask}}}};
}

// A token payload with fixed token texts; expiresIn is taken as json so callers can pass a number,
// null or an integer past double precision.
json auth(json expiresIn)
{
    return {{"__typename", "Auth"}, {"accessToken", "access"}, {"refreshToken", "refresh"}, {"expiresIn", std::move(expiresIn)}};
}

TEST(UserAPITest, FragmentsHaveTheirTextsAndBuildTheirMaps)
{
    // The exact length pins the whole fragment text, so any edit to the fragment changes 287.
    EXPECT_EQ(MobileUserFieldsFragment::fragmentText().size(), 287u);
    EXPECT_EQ(MobileUserFieldsFragment::fragmentText().substr(0, userFragmentStart.size()), userFragmentStart);
    // The fragment text ends directly with "}" and has no trailing newline, which the
    // full-document checks below rely on.
    EXPECT_EQ(PrivilegesFragment::fragmentText(), privilegesFragmentStart + "\n  __typename\n  mask\n}");

    using Fragment = MobileUserFieldsFragment;
    // Built field by field in fragment order; each std::nullopt (externalId, phone, the
    // organization's avatar) is written as JSON null, matching user().
    const Fragment built("rq:user#7", std::nullopt, "Ada", "Lovelace", "ada@example.com", std::nullopt, "GB", false, true,
                         Fragment::Organization("Acme", std::nullopt), Fragment::Avatar("https://files/ada.png"), {"admin"});
    // Equality with user() shows that the constructor writes every __typename itself.
    EXPECT_EQ(built.resultFields(), user());
    EXPECT_EQ(built.resultFields().size(), 13u);
    EXPECT_EQ(PrivilegesFragment("ff").resultFields(), (json{{"__typename", "Privileges"}, {"mask", "ff"}}));
    EXPECT_EQ(Fragment::Organization::Avatar::serverTypeNames(), std::vector<std::string>{"Link"});
    EXPECT_EQ(Fragment::Avatar::serverTypeNames(), std::vector<std::string>{"Link"});

    // Reading goes the other way: the view wraps the map, and its accessors parse fields on
    // demand, so a null nested avatar or externalId reads as an empty optional.
    const Fragment read{ResultMap(user())};
    EXPECT_EQ(read.organization()->name(), "Acme");
    EXPECT_FALSE(read.organization()->avatar());
    EXPECT_EQ(read.avatar()->href(), "https://files/ada.png");
    EXPECT_FALSE(read.externalId());
    EXPECT_EQ(read.labels(), std::vector<std::string>{"admin"});
}

TEST(UserAPITest, FragmentAnswersLackingRequiredFieldsAreMalformed)
{
    const auto selections = MobileUserFieldsFragment::selectionList();
    EXPECT_TRUE(graphql::validate(selections, user()));
    auto emptyLabels = user();
    emptyLabels["labels"] = json::array();
    // An empty labels list is still valid; only a null list is rejected, below.
    EXPECT_TRUE(graphql::validate(selections, emptyLabels));

    // Each fault replaces one required field with null or a wrong type. The pointers also reach
    // into nested objects, so non-null fields inside organization and avatar are checked as well.
    const struct {
        json::json_pointer pointer;
        json value;
    } faults[] = {
        {"/id"_json_pointer, nullptr},
        {"/email"_json_pointer, nullptr},
        {"/disabled"_json_pointer, "no"},
        {"/organization"_json_pointer, nullptr},
        {"/organization/name"_json_pointer, nullptr},
        {"/avatar/href"_json_pointer, nullptr},
        {"/labels"_json_pointer, nullptr},
    };
    for (const auto& fault : faults) {
        // Names the pointer in any failure message, since the loop gives no other way to tell the
        // cases apart.
        SCOPED_TRACE(fault.pointer.to_string());
        auto changed = user();
        changed[fault.pointer] = fault.value;
        EXPECT_FALSE(graphql::validate(selections, changed));
    }
    // A nullable field holding another type reads as absent.
    auto mistyped = user();
    // No validate call here: the accessor alone must return empty rather than throw when it meets
    // a number.
    mistyped["phone"] = 33;
    EXPECT_FALSE(MobileUserFieldsFragment(ResultMap(mistyped)).phone());
}

TEST(UserAPITest, FullDocumentsAppendEachUsedFragmentOnce)
{
    const auto& user = MobileUserFieldsFragment::fragmentText();
    const auto& privileges = PrivilegesFragment::fragmentText();
    // These four operations spread fragments; the ones after the loop spread none.
    const AuthenticateUserMutation authenticate("a@b.c", "pw");
    const DeleteExternalIdMutation deleteExternalId("rq:user#1");
    const MeQuery me;
    const UpdateFullUserMutation update("rq:user#1", "A", "B");
    // Each expected document is the operation's own text followed by each used fragment text, user
    // before privileges. The size pins the total: for Me, 1093 = 741 of its own text + 287 for the
    // user fragment + 65 for the privileges fragment.
    const struct {
        std::string operationName, documentText, fullDocument, expected;
        std::size_t fullSize;
    } withFragments[] = {
        {authenticate.operationName(), authenticate.documentText(), authenticate.fullDocument(),
         authenticate.documentText() + user + privileges, 1384},
        {deleteExternalId.operationName(), deleteExternalId.documentText(), deleteExternalId.fullDocument(),
         deleteExternalId.documentText() + user, 454},
        {me.operationName(), me.documentText(), me.fullDocument(), me.documentText() + user + privileges, 1093},
        {update.operationName(), update.documentText(), update.fullDocument(), update.documentText() + user, 959},
    };
    for (const auto& c : withFragments) {
        SCOPED_TRACE(c.operationName);
        EXPECT_EQ(c.fullDocument, c.expected);
        EXPECT_EQ(c.fullDocument.size(), c.fullSize);
        // documentText.size() - 1 is the index of the document's closing brace, so this shows the
        // user fragment follows it directly with no separator.
        EXPECT_EQ(c.fullDocument.substr(c.documentText.size() - 1, userFragmentStart.size() + 1), "}" + userFragmentStart);
    }
    EXPECT_EQ(authenticate.operationName(), "AuthenticateUser");
    EXPECT_EQ(me.operationName(), "Me");
    // operationKind is a static member, so it is checked without an instance.
    EXPECT_EQ(MeQuery::operationKind, OperationKind::query);

    // Checks that an operation with no fragment spreads sends its text unchanged, then returns
    // that text's size for pinning.
    const auto alone = [](const auto& operation) {
        EXPECT_EQ(operation.fullDocument(), operation.documentText()) << operation.operationName();
        return operation.documentText().size();
    };
    EXPECT_EQ(alone(GenerateTokenToResetUserForgottenPasswordMutation("a@b.c")), 171u);
    EXPECT_EQ(alone(ChangePasswordMutation("old", "new")), 177u);
    EXPECT_EQ(alone(CheckAuthenticateParametersMutation("a@b.c", "pw")), 237u);
    // Empty user and workspace lists build the same document; the lists reach only the variables.
    EXPECT_EQ(alone(AssignUsersToWorkspacesMutation({}, {})), 331u);
    EXPECT_EQ(alone(ChangeEmailMutation("a@b.c")), 142u);
    EXPECT_EQ(alone(GetWorkspacesQuery()), 73u);
    EXPECT_EQ(alone(RegisterFullUserMutation("a@b.c", "pw", "A", "B")), 643u);
    EXPECT_EQ(alone(RegisterUserMutation("a@b.c", "pw")), 268u);
    EXPECT_EQ(alone(UpdateUserMutation("rq:user#1", "A", "B")), 288u);
    EXPECT_EQ(alone(RefreshTokenMutation("token")), 188u);
}

TEST(UserAPITest, UnsetFlagsStayInTheMapAndAreLeftOutOfTheJSON)
{
    AuthenticateUserMutation authenticate("ada@example.com", "secret");
    // variables() returns an optional map, present here because the mutation declares variables.
    auto variables = authenticate.variables();
    ASSERT_TRUE(variables);
    // Entries keep declaration order: the two required values first, then the three flags, which
    // start unset.
    const std::vector<std::string> keys{"email", "password", "withAdditionalProperties", "withWorkspaces", "withRoles"};
    ASSERT_EQ(variables->entries().size(), keys.size());
    for (std::size_t i = 0; i < keys.size(); ++i) {
        EXPECT_EQ(variables->entries()[i].first, keys[i]);
        // Only the first two entries, email and password, hold values before any flag is set.
        EXPECT_EQ(variables->entries()[i].second.has_value(), i < 2) << keys[i];
    }
    // Unset entries stay in the map but are left out of the JSON rather than written as null.
    EXPECT_EQ(variables->jsonValue(), (json{{"email", "ada@example.com"}, {"password", "secret"}}));

    // A flag set to false counts as set and is sent as false, unlike an unset flag, which is left
    // out.
    authenticate.withAdditionalProperties = false;
    authenticate.withWorkspaces = false;
    authenticate.withRoles = true;
    variables = authenticate.variables();
    EXPECT_TRUE(std::ranges::all_of(variables->entries(), [](const auto& entry) { return entry.second.has_value(); }));
    EXPECT_EQ(variables->jsonValue(), (json{{"email", "ada@example.com"},
                                            {"password", "secret"},
                                            {"withAdditionalProperties", false},
                                            {"withWorkspaces", false},
                                            {"withRoles", true}}));

    // MeQuery has three entries, all unset, so its JSON is an empty object even though the map is
    // present; GetWorkspacesQuery declares no variables and returns no map at all.
    EXPECT_EQ(MeQuery().variables()->jsonValue(), json::object());
    EXPECT_EQ(MeQuery().variables()->entries().size(), 3u);
    EXPECT_FALSE(GetWorkspacesQuery().variables());

    const AssignUsersToWorkspacesMutation assign({"rq:user#1"}, {"rq:workspace#1", "rq:workspace#2"});
    const auto assigned = assign.variables();
    const auto& entries = assigned->entries();
    ASSERT_EQ(entries.size(), 2u);
    // Id lists become JSON arrays in the order given.
    EXPECT_EQ(entries[0], (InputMap::Entry{"users", json::array({"rq:user#1"})}));
    EXPECT_EQ(entries[1], (InputMap::Entry{"workspaces", json::array({"rq:workspace#1", "rq:workspace#2"})}));
}

TEST(UserAPITest, RecordMutationsSendOnlyWhatIsGiven)
{
    // The argument passed as std::nullopt stays unset and is left out of the JSON, while language
    // "en" is sent.
    const UpdateFullUserMutation update("rq:user#1", "Ada", "Lovelace", std::nullopt, "en");
    EXPECT_EQ(update.variables()->jsonValue(),
              (json{{"id", "rq:user#1"}, {"firstName", "Ada"}, {"lastName", "Lovelace"}, {"language", "en"}}));
    EXPECT_FALSE(update.variables()->jsonValue().contains("withAdditionalProperties"));

    // A record without a first name goes out with empty text; no workspace
    // list sends nothing, an empty one sends [].
    RegisterFullUserMutation registration("ada@example.com", "secret", "", "Lovelace");
    EXPECT_EQ(registration.variables()->jsonValue(),
              (json{{"email", "ada@example.com"}, {"password", "secret"}, {"firstName", ""}, {"lastName", "Lovelace"}}));
    // 11 entries: the four given values plus seven optional ones still unset.
    EXPECT_EQ(registration.variables()->entries().size(), 11u);
    // An empty vector is a set value, so [] is sent; an unset list leaves the key out entirely.
    registration.workspaceIds = std::vector<std::string>{};
    // An arbitrary object wrapped by JSON::make is sent unchanged under additionalProperties.
    registration.additionalProperties = JSON::make(json{{"team", "blue"}});
    registration.labels = std::vector<std::string>{"a", "b"};
    const auto sent = registration.variables()->jsonValue();
    EXPECT_EQ(sent["workspaceIds"], json::array());
    EXPECT_EQ(sent["additionalProperties"], (json{{"team", "blue"}}));
    EXPECT_EQ(sent["labels"], json::array({"a", "b"}));
}

TEST(UserAPITest, IncludeGuardedFieldsReadAsOptional)
{
    // withRoles true, withWorkspaces false: roles come back, workspaces do not.
    auto me = user();
    // Only roles is added. workspaceRoles and additionalProperties are missing keys, which the
    // selection list accepts because they are include-guarded.
    me["roles"] = json::array({role("OrganizationRole", "owner", "ff")});
    const json answer = {{"me", me}};
    ASSERT_TRUE(graphql::validate(MeQuery::Data::selectionList(), answer));
    const auto read = MeQuery::Data(ResultMap(answer)).me();
    ASSERT_TRUE(read);
    EXPECT_FALSE(read->workspaceRoles());
    EXPECT_FALSE(read->additionalProperties());
    ASSERT_TRUE(read->roles());
    ASSERT_EQ(read->roles()->size(), 1u);
    EXPECT_EQ(read->roles()->front().name(), "owner");
    // The mask is read through the privileges view's fragments(), which exposes its
    // PrivilegesFragment.
    EXPECT_EQ(read->roles()->front().privileges()->fragments().privilegesFragment().mask(), "ff");
    // The me view exposes the user fragment's fields through fragments() as well.
    EXPECT_EQ(read->fragments().mobileUserFieldsFragment().email(), "ada@example.com");

    // An empty list is a list, not an absent field; so is a workspace role
    // without its guarded roles.
    me["workspaceRoles"] = json::array();
    // An empty array reads as an empty vector, not as an empty optional.
    EXPECT_EQ(Me(ResultMap(me)).workspaceRoles(), std::vector<Me::WorkspaceRole>{});
    me["workspaceRoles"] = json::array({{{"__typename", "UserInWorkspace"},
                                         {"workspace", {{"__typename", "Workspace"}, {"id", "rq:workspace#1"}, {"name", "Lab"}}}}});
    ASSERT_TRUE(graphql::validate(Me::selectionList(), me));
    // The workspace role has no roles key. It still validates, and roles() reads as absent.
    const auto workspaceRole = Me(ResultMap(me)).workspaceRoles()->front();
    EXPECT_EQ(workspaceRole.workspace()->name(), "Lab");
    EXPECT_FALSE(workspaceRole.roles());
    // serverTypeNames lists the __typename each view stands for; roles inside a workspace and
    // top-level roles are different server types.
    EXPECT_EQ(Me::WorkspaceRole::serverTypeNames(), std::vector<std::string>{"UserInWorkspace"});
    EXPECT_EQ(Me::WorkspaceRole::Role::serverTypeNames(), std::vector<std::string>{"WorkspaceRole"});
    EXPECT_EQ(Me::Role::serverTypeNames(), std::vector<std::string>{"OrganizationRole"});

    // A guarded field of another type reads as absent, not as an error.
    me["additionalProperties"] = "none";
    EXPECT_FALSE(Me(ResultMap(me)).additionalProperties());
}

TEST(UserAPITest, TokensOfTheAnswer)
{
    const auto selections = AuthenticateUserMutation::Data::selectionList();
    // Wraps a token payload in a whole mutation answer, together with user().
    const auto answer = [](json auth) {
        return json{{"authenticateUser", {{"__typename", "AuthenticateUserPayload"}, {"user", user()}, {"auth", std::move(auth)}}}};
    };
    // 2^53 + 1 has no exact double.
    const std::int64_t large = (std::int64_t{1} << 53) + 1;
    const auto full = answer(auth(large));
    ASSERT_TRUE(graphql::validate(selections, full));
    const auto tokens = AuthenticateUserMutation::Data(ResultMap(full)).authenticateUser()->auth();
    EXPECT_EQ(tokens->accessToken(), "access");
    EXPECT_EQ(tokens->refreshToken(), "refresh");
    // Compared exactly with 2^53 + 1, so expiresIn must be read as a 64-bit integer and not
    // through a double.
    EXPECT_EQ(tokens->expiresIn(), large);

    // With refreshToken and expiresIn both null the answer still validates; only accessToken is
    // required.
    auto partial = auth(nullptr);
    partial["refreshToken"] = nullptr;
    ASSERT_TRUE(graphql::validate(selections, answer(partial)));
    const Authenticated::Auth read{ResultMap(partial)};
    EXPECT_FALSE(read.refreshToken());
    EXPECT_FALSE(read.expiresIn());

    auto withoutAccess = auth(3600);
    withoutAccess["accessToken"] = nullptr;
    EXPECT_FALSE(graphql::validate(selections, answer(withoutAccess)));
    // Reading does not throw: a null accessToken reads as absent even though validate rejects the
    // answer.
    EXPECT_FALSE(Authenticated::Auth(ResultMap(withoutAccess)).accessToken());
    // A null authenticateUser is accepted, because the payload itself is nullable.
    EXPECT_TRUE(graphql::validate(selections, json{{"authenticateUser", nullptr}}));

    // Unset tokens are written as null values in resultFields, not left out.
    const RefreshTokenMutation::Data::RefreshToken::Auth built("access", std::nullopt, std::nullopt);
    EXPECT_EQ(built.resultFields(),
              (json{{"__typename", "Auth"}, {"accessToken", "access"}, {"refreshToken", nullptr}, {"expiresIn", nullptr}}));
}

TEST(UserAPITest, NullPayloadsListsAndMissingFields)
{
    // Two payloads in one answer; the email check's payload is null, which validates and reads as
    // absent.
    const json check = {{"checkSignupEmail", nullptr},
                        {"checkSignupPassword", {{"__typename", "CheckSignupPasswordPayload"}, {"success", true}}}};
    ASSERT_TRUE(graphql::validate(CheckAuthenticateParametersMutation::Data::selectionList(), check));
    const CheckAuthenticateParametersMutation::Data parameters{ResultMap(check)};
    EXPECT_FALSE(parameters.checkSignupEmail());
    EXPECT_EQ(parameters.checkSignupPassword()->success(), true);

    const auto assigned = [](json list) {
        return json{{"assignUsersToWorkspaces", {{"__typename", "AssignUsersToWorkspacesPayload"}, {"usersInWorkspaces", list}}}};
    };
    const auto& assignSelections = AssignUsersToWorkspacesMutation::Data::selectionList();
    // A null usersInWorkspaces validates and reads as absent, while an empty array reads as a list
    // of size 0.
    ASSERT_TRUE(graphql::validate(assignSelections, assigned(nullptr)));
    EXPECT_FALSE(AssignUsersToWorkspacesMutation::Data(ResultMap(assigned(nullptr))).assignUsersToWorkspaces()->usersInWorkspaces());
    EXPECT_EQ(AssignUsersToWorkspacesMutation::Data(ResultMap(assigned(json::array())))
                  .assignUsersToWorkspaces()
                  ->usersInWorkspaces()
                  ->size(),
              0u);

    const auto& workspaces = GetWorkspacesQuery::Data::selectionList();
    // The workspaces list is required, so a missing key fails; so does a workspace carrying only
    // id, which lacks other selected fields.
    EXPECT_TRUE(graphql::validate(workspaces, json{{"workspaces", json::array()}}));
    EXPECT_FALSE(graphql::validate(workspaces, json::object()));
    EXPECT_FALSE(graphql::validate(
        workspaces, json{{"workspaces", json::array({{{"__typename", "Workspace"}, {"id", "rq:workspace#1"}}})}}));
    EXPECT_EQ(GetWorkspacesQuery::Data(ResultMap(json{{"workspaces", json::array()}})).workspaces()->size(), 0u);
}

TEST(UserAPITest, FieldWiseConstructorsWriteTheirServerTypes)
{
    using AssignPayload = AssignUsersToWorkspacesMutation::Data::AssignUsersToWorkspace;
    // The constructor writes the __typename of every nested object from that view's server type.
    const AssignPayload payload({{AssignPayload::UsersInWorkspace(AssignPayload::UsersInWorkspace::User("rq:user#1"),
                                                                  AssignPayload::UsersInWorkspace::Workspace("rq:workspace#2"))}});
    EXPECT_EQ(payload.resultFields(),
              (json{{"__typename", "AssignUsersToWorkspacesPayload"},
                    {"usersInWorkspaces", json::array({{{"__typename", "UserInWorkspace"},
                                                        {"user", {{"__typename", "User"}, {"id", "rq:user#1"}}},
                                                        {"workspace", {{"__typename", "Workspace"}, {"id", "rq:workspace#2"}}}}})}}));

    // The privileges views build the same map as the fragment.
    EXPECT_EQ(Me::Role::Privilege("0f").resultFields(), PrivilegesFragment("0f").resultFields());
    // The privilege view nested in a workspace role of the sign-in answer also builds the
    // fragment's map.
    EXPECT_EQ(Authenticated::User::WorkspaceRole::Role::Privilege("0f").resultFields(), PrivilegesFragment("0f").resultFields());
    EXPECT_EQ(Me::Role("owner", Me::Role::Privilege("ff")).resultFields(), role("OrganizationRole", "owner", "ff"));
    // A std::nullopt roles list is written as null under "roles".
    EXPECT_EQ(Me::WorkspaceRole(Me::WorkspaceRole::Workspace("rq:workspace#1", "Lab"), std::nullopt).resultFields()["roles"],
              nullptr);
    EXPECT_EQ(RegisterFullUserMutation::Data::RegisterUser::serverTypeNames(), std::vector<std::string>{"RegisterUserPayload"});
    EXPECT_EQ(UpdateFullUserMutation::Data::UpdateUser::serverTypeNames(), std::vector<std::string>{"UpdateUserPayload"});
    // The refresh payload shares its server type with the sign-in payload.
    EXPECT_EQ(RefreshTokenMutation::Data::RefreshToken::serverTypeNames(), std::vector<std::string>{"AuthenticateUserPayload"});
    // An unset lastName is written as null.
    EXPECT_EQ(UpdateUserMutation::Data::UpdateUser::User("rq:user#1", "Ada", std::nullopt).resultFields(),
              (json{{"__typename", "User"}, {"id", "rq:user#1"}, {"firstName", "Ada"}, {"lastName", nullptr}}));

    // Assigning a fragment merges its fields into the view's.
    Me me{ResultMap(json{{"__typename", "User"}, {"roles", json::array()}})};
    // These fragments are read from the full user map. setFragments merges their fields into me's
    // map, and roles, already there, survives the merge as an empty list.
    Me::Fragments fragments{ResultMap(user())};
    me.setFragments(fragments);
    EXPECT_EQ(me.fragments().mobileUserFieldsFragment().id(), "rq:user#7");
    EXPECT_EQ(me.roles(), std::vector<Me::Role>{});
}

} // namespace
} // namespace plexa
