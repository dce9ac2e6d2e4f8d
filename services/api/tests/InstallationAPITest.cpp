/*
 * Tests the generated installation operations and their helper types. It covers document texts and
 * full documents with InstallationFragment appended, the variable maps built from public members,
 * and NotificationTokenType keeping unknown wire texts. It also covers reading answers through
 * Data views and fragment views, validation of payloads, field-wise constructors, and merging
 * fragment fields back into a view. The static_asserts make the build fail if an operation type
 * stops meeting the GraphQLOperation concept.
 */
#include <string>
#include <unordered_set>

#include <gtest/gtest.h>

#include "services/api/InstallationAPI.h"

namespace plexa {
namespace {

using nlohmann::json;

// The fragment's first line, used to check where the appended fragment begins.
const std::string fragmentStart = "fragment InstallationFragment on Installation {";

static_assert(GraphQLOperation<GetInstallationByDeviceAndAppQuery>);
static_assert(GraphQLOperation<RegisterInstallationMutation>);
static_assert(GraphQLOperation<RemoveTokenFromInstallationMutation>);

TEST(InstallationAPITest, FullDocumentsAppendTheFragmentOnceRightAfterTheClosingBrace)
{
    const GetInstallationByDeviceAndAppQuery lookup("device", "app");
    const RegisterInstallationMutation registration("device", "app");
    const RemoveTokenFromInstallationMutation removal("installation", NotificationTokenType::apns);

    // The fragment text is 47 + 13 + 5 + 2 = 67 characters: header, "\n  __typename", "\n  id",
    // "\n}". This is exactly the difference between each full and plain size below.
    EXPECT_EQ(InstallationFragment::fragmentText(), fragmentStart + "\n  __typename\n  id\n}");
    // Sizes are pinned, so any change to a document's text shows up here. For example, 226 + 67 =
    // 293 for the lookup query.
    const struct {
        std::string documentText;
        std::string fullDocument;
        std::size_t documentSize;
        std::size_t fullSize;
    } cases[] = {
        {lookup.documentText(), lookup.fullDocument(), 226, 293},
        {registration.documentText(), registration.fullDocument(), 336, 403},
        {removal.documentText(), removal.fullDocument(), 283, 350},
    };
    for (const auto& c : cases) {
        // Tags failures with the start of the document so the failing operation can be identified.
        SCOPED_TRACE(c.documentText.substr(0, 40));
        EXPECT_EQ(c.documentText.size(), c.documentSize);
        EXPECT_EQ(c.fullDocument.size(), c.fullSize);
        EXPECT_EQ(c.fullDocument, c.documentText + InstallationFragment::fragmentText());
        // Starts at the document's last character and takes 48 characters. This checks that the
        // document ends in "}" and the fragment header follows with no separator.
        EXPECT_EQ(c.fullDocument.substr(c.documentSize - 1, fragmentStart.size() + 1), "}" + fragmentStart);
    }
    // 30 characters: keyword, space, the 20-character name and the "(" that opens the variable
    // list.
    EXPECT_EQ(registration.documentText().substr(0, 30), "mutation RegisterInstallation(");
    EXPECT_EQ(registration.operationName(), "RegisterInstallation");
    EXPECT_EQ(lookup.operationName(), "GetInstallationByDeviceAndApp");
    EXPECT_EQ(GetInstallationByDeviceAndAppQuery::operationKind, OperationKind::query);
    EXPECT_EQ(RemoveTokenFromInstallationMutation::operationKind, OperationKind::mutation);
}

TEST(InstallationAPITest, RegistrationWithoutTokenSendsOnlyTheDeviceAndApplication)
{
    RegisterInstallationMutation registration("device-1", "rq:application#IOS:com.halvane");
    // Variables are returned as an optional map, so it is checked before being dereferenced.
    const auto variables = registration.variables();
    ASSERT_TRUE(variables);
    // Every variable stays in the map; the empty ones are left out of the JSON.
    ASSERT_EQ(variables->entries().size(), 4u);
    // Entry order is deviceId, applicationId, tokenType, then token; tokenType sits at index 2 and
    // holds no value here.
    EXPECT_EQ(variables->entries()[2].first, "tokenType");
    EXPECT_FALSE(variables->entries()[2].second.has_value());
    // The two entries without values are left out of the JSON.
    EXPECT_EQ(variables->jsonValue(), (json{{"deviceId", "device-1"}, {"applicationId", "rq:application#IOS:com.halvane"}}));

    registration.tokenType = NotificationTokenType::fcm;
    registration.token = "abc";
    // Calling variables() again after setting the members reflects them, so the map follows the
    // current member values.
    EXPECT_EQ(registration.variables()->jsonValue(),
              (json{{"deviceId", "device-1"}, {"applicationId", "rq:application#IOS:com.halvane"}, {"tokenType", "FCM"},
                    {"token", "abc"}}));

    const RemoveTokenFromInstallationMutation removal("rq:installation#1", NotificationTokenType::apns);
    // Known cases are written as their upper-case wire text.
    EXPECT_EQ(removal.variables()->jsonValue(), (json{{"installationId", "rq:installation#1"}, {"tokenType", "APNS"}}));
}

TEST(InstallationAPITest, TokenTypeCarriesUnknownTextsAndNeverFails)
{
    // Text that exactly matches a case's wire text gives that case.
    EXPECT_EQ(NotificationTokenType("APNS"), NotificationTokenType::apns);
    EXPECT_EQ(NotificationTokenType("FCM").kind(), NotificationTokenType::Case::fcm);

    // Matching is case-sensitive: "fcm" becomes unknown_ and keeps its raw text.
    const NotificationTokenType lower("fcm");
    EXPECT_EQ(lower.kind(), NotificationTokenType::Case::unknown_);
    EXPECT_EQ(lower.rawValue(), "fcm");
    // Equality takes the kind into account as well as the text, so lower equals unknown_("fcm")
    // but not fcm.
    EXPECT_EQ(lower, NotificationTokenType::unknown_("fcm"));
    EXPECT_NE(lower, NotificationTokenType::fcm);
    EXPECT_EQ(NotificationTokenType(lower.rawValue()), lower);
    // unknown_ carrying a case's own text is still not that case.
    EXPECT_NE(NotificationTokenType::unknown_("FCM"), NotificationTokenType::fcm);
    EXPECT_EQ(NotificationTokenType::unknown_("FCM").rawValue(), "FCM");

    EXPECT_EQ(NotificationTokenType::allCases(),
              (std::vector<NotificationTokenType>{NotificationTokenType::apns, NotificationTokenType::fcm}));
    // The hash of an unknown value is the hash of its raw text.
    EXPECT_EQ(std::hash<NotificationTokenType>{}(lower), std::hash<std::string>{}("fcm"));
    const std::unordered_set<NotificationTokenType> seen{NotificationTokenType::apns, NotificationTokenType("HMS")};
    // A value built through the text constructor is found in a set by the equal unknown_ value.
    EXPECT_TRUE(seen.contains(NotificationTokenType::unknown_("HMS")));

    // Sent back as the text it came with.
    RemoveTokenFromInstallationMutation removal("id", NotificationTokenType("HMS"));
    // An unknown value goes back to the server as the raw text it carried.
    EXPECT_EQ(removal.variables()->jsonValue()["tokenType"], "HMS");
}

TEST(InstallationAPITest, InstallationReadsThroughTheViewAndItsFragment)
{
    const json answer = {{"installation", {{"__typename", "Installation"}, {"id", "rq:installation#9"}}}};
    // The view wraps the raw answer JSON; validation is a separate call on the same JSON.
    const GetInstallationByDeviceAndAppQuery::Data data{ResultMap(answer)};
    ASSERT_TRUE(graphql::validate(GetInstallationByDeviceAndAppQuery::Data::selectionList(), answer));
    const auto installation = data.installation();
    ASSERT_TRUE(installation);
    EXPECT_EQ(installation->resultFields()["id"], "rq:installation#9");
    // The fragment view reads the same underlying id as the parent view's raw fields.
    EXPECT_EQ(installation->fragments().installationFragment().id(), "rq:installation#9");
    EXPECT_EQ(installation->typeName(), "Installation");

    const json none = {{"installation", nullptr}};
    // The field is nullable, so a null installation validates and reads as an empty optional.
    EXPECT_TRUE(graphql::validate(GetInstallationByDeviceAndAppQuery::Data::selectionList(), none));
    EXPECT_FALSE(GetInstallationByDeviceAndAppQuery::Data(ResultMap(none)).installation());
}

TEST(InstallationAPITest, MutationPayloadWithoutInstallationIsMalformed)
{
    const auto& selections = RegisterInstallationMutation::Data::selectionList();
    // A null payload is accepted, but inside a present payload installation must not be null.
    EXPECT_TRUE(graphql::validate(selections, json{{"registerInstallation", nullptr}}));
    const auto missing = graphql::validate(
        selections, json{{"registerInstallation", {{"__typename", "RegisterInstallationPayload"}, {"installation", nullptr}}}});
    ASSERT_FALSE(missing);
    // The error description names the failing field by its dotted path from the root.
    EXPECT_NE(missing.error().description().find("registerInstallation.installation"), std::string::npos);
    // The fragment's fields are checked too.
    EXPECT_FALSE(graphql::validate(
        selections, json{{"registerInstallation",
                          {{"__typename", "RegisterInstallationPayload"}, {"installation", {{"__typename", "Installation"}}}}}}));
}

TEST(InstallationAPITest, FieldWiseConstructorsWriteTheTypeName)
{
    // Field-wise constructors fill in __typename from the type's server name.
    EXPECT_EQ(InstallationFragment("rq:installation#1").resultFields(),
              (json{{"__typename", "Installation"}, {"id", "rq:installation#1"}}));
    // A nullopt argument is written as an explicit null, not left out.
    EXPECT_EQ(GetInstallationByDeviceAndAppQuery::Data(std::nullopt).resultFields(),
              (json{{"__typename", "Query"}, {"installation", nullptr}}));
    const RegisterInstallationMutation::Data::RegisterInstallation payload(
        RegisterInstallationMutation::Data::RegisterInstallation::Installation("rq:installation#2"));
    EXPECT_EQ(payload.resultFields(),
              (json{{"__typename", "RegisterInstallationPayload"},
                    {"installation", {{"__typename", "Installation"}, {"id", "rq:installation#2"}}}}));
    EXPECT_EQ(InstallationFragment::serverTypeNames(), std::vector<std::string>{"Installation"});
    // A Data view's server type is the root operation type.
    EXPECT_EQ(RegisterInstallationMutation::Data::serverTypeNames(), std::vector<std::string>{"Mutation"});
}

TEST(InstallationAPITest, AssigningFragmentsMergesKeysWithTheNewValueWinning)
{
    GetInstallationByDeviceAndAppQuery::Data::Installation installation(
        ResultMap(json{{"__typename", "Installation"}, {"id", "old"}, {"extra", 1}}));
    InstallationFragment fragment("new");
    auto fields = fragment.resultFields();
    fields["added"] = true;
    // The added key is written into the fragment's raw fields before the fragment is assigned.
    fragment.setResultFields(fields);

    auto fragments = installation.fragments();
    fragments.setInstallationFragment(fragment);
    // The fragment is written back through setFragments, and the view's fields are read only after
    // that step.
    installation.setFragments(fragments);
    // Merged by key: the fragment's id overrides "old", "extra" is kept, and "added" is added.
    EXPECT_EQ(installation.resultFields(),
              (json{{"__typename", "Installation"}, {"id", "new"}, {"extra", 1}, {"added", true}}));
}

} // namespace
} // namespace plexa
