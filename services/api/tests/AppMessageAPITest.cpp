// The application record query and the in-app message query: documents,
// the message context's encoding, and answers read through the views.

#include <string>
#include <variant>

#include <gtest/gtest.h>

#include "services/api/AppMessageAPI.h"
#include "services/api/ApplicationAPI.h"

namespace plexa {
namespace {

using nlohmann::json;
namespace Apps = ApplicationAPI;
namespace Messages = AppMessageAPI;
using MessageData = Messages::MatchingAppMessageQuery::Data;
using ApplicationData = Apps::GetApplicationByIdQuery::Data;

// Compile-time checks that both query types satisfy the GraphQLOperation concept; the file fails
// to build otherwise.
static_assert(GraphQLOperation<Apps::GetApplicationByIdQuery>);
static_assert(GraphQLOperation<Messages::MatchingAppMessageQuery>);

Messages::AppMessageContext anonymousContext()
{
    // The two null arguments encode as null userId and location keys; the three absent ones leave
    // no key in the encoded context.
    return Messages::AppMessageContext("rq:application#1", absent, absent, null, null, absent, JSON::make(json{{"campaign", "spring"}}));
}

// A message as the in-app message service answers it.
json appMessage()
{
    // A complete answer that validates; the failing cases below each copy it and break one field.
    return {{"matchingAppMessage",
             {{"__typename", "AppMessage"},
              {"id", "rq:appmessage#1"},
              {"name", "Welcome"},
              {"content",
               {{"__typename", "MessageContent"},
                {"type", "POPUP"},
                {"color", {{"__typename", "MessageColor"}, {"a", 255}, {"r", 10}, {"g", 20}, {"b", 30}}},
                {"icon", {{"__typename", "ResourceEdge"},
                          {"node", {{"__typename", "Resource"}, {"link", {{"__typename", "Link"}, {"href", "https://files/icon.png"}}}}}}},
                {"text", "Hello"},
                {"action", "https://example.com/welcome?from=app"},
                {"duration", 5}}}}}};
}

TEST(AppMessageAPITest, DocumentsAreSentAsWritten)
{
    const Apps::GetApplicationByIdQuery application("rq:application#1");
    EXPECT_EQ(application.documentText(),
              "query GetApplicationById($id: RQRN!) {\n  application(id: $id) {\n    __typename\n    id\n    latestVersion\n"
              "    minVersion\n  }\n}");
    // The size pins the document byte for byte, so any change of spacing or field order fails.
    EXPECT_EQ(application.documentText().size(), 124u);
    // No fragment is spread by this operation, so fullDocument appends nothing.
    EXPECT_EQ(application.fullDocument(), application.documentText());
    EXPECT_EQ(application.operationName(), "GetApplicationById");
    EXPECT_EQ(application.variables()->jsonValue(), (json{{"id", "rq:application#1"}}));

    const Messages::MatchingAppMessageQuery message(anonymousContext(), "en");
    EXPECT_EQ(message.documentText().size(), 553u);
    EXPECT_EQ(message.fullDocument(), message.documentText());
    EXPECT_EQ(message.operationName(), "MatchingAppMessage");
    // The enumeration argument is written unquoted in the document text.
    EXPECT_NE(message.documentText().find("          link(options: {downloadMode: OPEN}) {\n"), std::string::npos);

    // In the selections the enumeration literal is the text "OPEN".
    const auto nodeSelections = MessageData::MatchingAppMessage::Content::Icon::Node::selectionList();
    // `at` throws instead of reading past the end if the Node selections shrink below two entries.
    const auto* link = std::get_if<graphql::Field>(&nodeSelections.at(1).value);
    ASSERT_TRUE(link);
    EXPECT_EQ(link->name, "link");
    ASSERT_EQ(link->arguments.size(), 1u);
    EXPECT_EQ(link->arguments[0].first, "options");
    const auto* options = std::get_if<graphql::Argument::Object>(&link->arguments[0].second.value);
    ASSERT_TRUE(options);
    ASSERT_EQ(options->size(), 1u);
    EXPECT_EQ(options->front().first, "downloadMode");
    EXPECT_EQ(std::get<json>(options->front().second.value), "OPEN");
}

TEST(AppMessageAPITest, ContextEncodesNullsAndLeavesOutWhatIsAbsent)
{
    Messages::GeoLocationData place(45.764, 4.8357);
    place.setAltitude(null);
    place.setHorizontalAccuracy(12.5);
    struct Case {
        const char* what;
        json encoded;
        json expected;
    };
    // Each case compares an encoded input with its expected JSON: null arguments give null keys,
    // absent ones no key, and enumeration cases their upper-case server text.
    const Case cases[] = {
        {"nobody, nowhere", Messages::MatchingAppMessageQuery(anonymousContext(), "en").variables()->jsonValue(),
         {{"context", {{"applicationId", "rq:application#1"}, {"userId", nullptr}, {"location", nullptr}, {"context", {{"campaign", "spring"}}}}},
          {"language", "en"}}},
        {"a place without provider", place.inputFields().jsonValue(),
         {{"lat", 45.764}, {"lng", 4.8357}, {"altitude", nullptr}, {"horizontalAccuracy", 12.5}}},
        {"the system", Messages::SystemInfoData(Messages::SystemType::ios, "17.2", null).inputFields().jsonValue(),
         {{"type", "IOS"}, {"version", "17.2"}, {"buildNumber", nullptr}}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.encoded, c.expected) << c.what;

    // Matching is by exact text: "banner" is an unknown case keeping its raw text, while "BANNER"
    // is the known banner case.
    EXPECT_EQ(Messages::MessageType("banner").kind(), Messages::MessageType::Case::unknown_);
    EXPECT_EQ(Messages::MessageType("banner").rawValue(), "banner");
    EXPECT_EQ(Messages::MessageType("BANNER"), Messages::MessageType::banner);
    // allCases holds just the two known cases, popup first.
    EXPECT_EQ(Messages::MessageType::allCases(), (std::vector<Messages::MessageType>{Messages::MessageType::popup, Messages::MessageType::banner}));
}

TEST(AppMessageAPITest, MessageAnswersReadThroughTheirViews)
{
    auto answer = appMessage();
    // The answer is validated before any view reads it.
    ASSERT_TRUE(graphql::validate(MessageData::selectionList(), answer));
    auto message = MessageData(ResultMap(answer)).matchingAppMessage();
    ASSERT_TRUE(message);
    const auto content = *message->content();
    EXPECT_EQ(message->name(), "Welcome");
    EXPECT_EQ(content.type(), Messages::MessageType::popup);
    EXPECT_EQ(content.color()->b(), 30);
    EXPECT_EQ(content.icon()->node()->link()->href(), "https://files/icon.png");
    ASSERT_TRUE(content.action());
    // The action reads as an address, so host() gives the host part alone.
    EXPECT_EQ(content.action()->host(), "example.com");
    EXPECT_EQ(content.duration(), 5);

    // An icon without its resource; an action that is no address reads as
    // absent beside the rest of the message; a kind this client does not know.
    auto& fields = answer["matchingAppMessage"]["content"];
    // Every edit still validates: node and duration are nullable, text may be missing, and the
    // action string passes the scalar check even though it reads as absent.
    fields["icon"]["node"] = nullptr;
    fields["action"] = "not an address";
    fields["type"] = "banner";
    fields.erase("text");
    fields["duration"] = nullptr;
    ASSERT_TRUE(graphql::validate(MessageData::selectionList(), answer));
    const auto partial = *MessageData(ResultMap(answer)).matchingAppMessage()->content();
    ASSERT_TRUE(partial.icon());
    EXPECT_FALSE(partial.icon()->node());
    EXPECT_FALSE(partial.action());
    EXPECT_FALSE(partial.text());
    EXPECT_FALSE(partial.duration());
    // The unknown kind keeps its raw text instead of reading as absent.
    EXPECT_EQ(partial.type()->rawValue(), "banner");
    EXPECT_EQ(partial.color()->a(), 255);

    struct Case {
        const char* what;
        void (*breakIt)(json&);
    };
    // Each case breaks one required part: a missing or null non-null field, or a number where the
    // scalar check expects text.
    const Case failing[] = {
        {"a link without href", [](json& a) { a["matchingAppMessage"]["content"]["icon"]["node"]["link"].erase("href"); }},
        {"a colour without alpha", [](json& a) { a["matchingAppMessage"]["content"]["color"].erase("a"); }},
        {"a null colour channel", [](json& a) { a["matchingAppMessage"]["content"]["color"]["r"] = nullptr; }},
        {"a node without link", [](json& a) { a["matchingAppMessage"]["content"]["icon"]["node"].erase("link"); }},
        {"a message without content", [](json& a) { a["matchingAppMessage"].erase("content"); }},
        {"an action that is no text", [](json& a) { a["matchingAppMessage"]["content"]["action"] = 3; }},
    };
    // A fresh copy per case keeps one breakage from hiding another.
    for (const auto& c : failing) {
        auto broken = appMessage();
        c.breakIt(broken);
        EXPECT_FALSE(graphql::validate(MessageData::selectionList(), broken)) << c.what;
    }
    // A null root field and a missing one both read as absent, not as an error.
    EXPECT_FALSE(MessageData(ResultMap(json{{"matchingAppMessage", nullptr}})).matchingAppMessage());
    EXPECT_FALSE(MessageData(ResultMap(json::object())).matchingAppMessage());

    const MessageData::MatchingAppMessage::Content::Icon bare(std::nullopt);
    // A view built with no node writes its __typename and a null node key.
    EXPECT_EQ(bare.resultFields(), (json{{"__typename", "ResourceEdge"}, {"node", nullptr}}));
}

TEST(AppMessageAPITest, ApplicationRecordReadsItsVersions)
{
    // minVersion is null, which validates and reads as absent.
    const json answer = {{"application", {{"__typename", "Application"}, {"id", "rq:application#1"}, {"latestVersion", "2.3.0"}, {"minVersion", nullptr}}}};
    ASSERT_TRUE(graphql::validate(ApplicationData::selectionList(), answer));
    const auto application = ApplicationData(ResultMap(answer)).application();
    ASSERT_TRUE(application);
    EXPECT_EQ(application->latestVersion(), "2.3.0");
    EXPECT_FALSE(application->minVersion());

    EXPECT_FALSE(ApplicationData(ResultMap(json{{"application", nullptr}})).application());
    // An application whose id is a number fails validation.
    EXPECT_FALSE(graphql::validate(ApplicationData::selectionList(), json{{"application", {{"__typename", "Application"}, {"id", 7}}}}));

    // Built from values, the view writes its own __typename, so typeName reads back without any
    // answer.
    const ApplicationData built(ApplicationData::Application("rq:application#1", "2.3.0", std::nullopt));
    EXPECT_EQ(built.application()->typeName(), "Application");
    EXPECT_EQ(built.application()->id(), "rq:application#1");
    EXPECT_FALSE(built.application()->minVersion());
    // Built from nullopt, the root field reads absent.
    EXPECT_FALSE(ApplicationData(std::nullopt).application());
}

} // namespace
} // namespace plexa
