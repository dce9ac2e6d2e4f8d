/*
 * Exercises the MatchingScenario query binding end to end: its fixed document text and operation
 * name, how its variables and input objects turn into JSON, and how enum values keep text they do
 * not know. Answers are checked against the query's selection list, then read, built and edited
 * through nested views. answer() supplies one complete valid answer, and each test works on its
 * own fresh copy so mutations never leak between cases. The last test inspects the selection list
 * itself, including how arguments bind to variables.
 */
#include <chrono>
#include <string>

#include <gtest/gtest.h>

#include "services/api/ScenarioAPI.h"

namespace plexa {
namespace {

using nlohmann::json;
using Matching = MatchingScenarioQuery::Data::MatchingScenario;

// Used for both the cover template and the cover design, so the two nodes differ only in md5 and
// href.
json resourceNode(const std::string& md5, const std::string& href)
{
    return {{"__typename", "Resource"},
            {"md5", md5},
            {"link", {{"__typename", "Link"}, {"href", href}}}};
}

// An answer of the scenario service for a tag paired with a thing.
json answer()
{
    // Every object carries __typename because validation rejects an object without it. thing.image
    // and quorb.externalId are null so the nullable paths are exercised.
    return {{"matchingScenario",
             {{"__typename", "ContextualizedScenario"},
              {"coverSources", json::array({{{"name", "main"}}})},
              {"scenario",
               {{"__typename", "Scenario"},
                {"id", "rq:scenario#1"},
                {"name", "Default"},
                {"fallback", false},
                {"parameters",
                 {{"__typename", "ScenarioParameters"},
                  {"bindings", {{"title", "$.thing.name"}}},
                  {"coverTemplate", {{"__typename", "CoverTemplateEdge"}, {"node", resourceNode("aa11", "https://files/t")}}},
                  {"coverDesign", {{"__typename", "ResourceEdge"}, {"node", resourceNode("bb22", "https://files/d")}}}}}}},
              {"quorb",
               {{"__typename", "QuorbData"},
                {"id", "rq:quorb#5"},
                {"externalId", nullptr},
                {"vxcode", "AB12CD34E"},
                {"image", {{"__typename", "LinkData"}, {"href", "https://files/q"}}}}},
              {"thing",
               {{"__typename", "ThingData"},
                {"id", "rq:thing#3"},
                {"name", "Pump"},
                {"workspaceId", "rq:workspace#1"},
                {"image", nullptr},
                {"attributes",
                 json::array({{{"__typename", "AttributeData"},
                               {"key", "brand"},
                               {"values", json::array({{{"__typename", "I18NStringData"},
                                                        {"language", "en"},
                                                        {"value", "Acme"}}})}}})}}}}}};
}

// Checked at compile time, so if the query stops meeting the GraphQLOperation requirements the
// build fails rather than a test.
static_assert(GraphQLOperation<MatchingScenarioQuery>);

// The length, the prefix and the closing brace pin the document text. fullDocument equal to
// documentText means nothing is appended to it.
TEST(ScenarioAPITest, DocumentIsSentUnchanged)
{
    const MatchingScenarioQuery query("app", "AB12CD34E");
    EXPECT_EQ(query.documentText().size(), 1379u);
    EXPECT_EQ(query.fullDocument(), query.documentText());
    EXPECT_EQ(query.operationName(), "MatchingScenario");
    EXPECT_EQ(query.documentText().substr(0, 25), "query MatchingScenario($a");
    EXPECT_EQ(query.documentText().back(), '}');
}

// The constructor sets only applicationId and vxcode. entries() still lists all seven variables in
// declaration order, but jsonValue leaves out the five unset ones.
TEST(ScenarioAPITest, VariablesLeaveOutWhatIsNotKnown)
{
    MatchingScenarioQuery query("rq:application#IOS:com.halvane", "AB12CD34E");
    auto variables = query.variables();
    ASSERT_TRUE(variables);
    std::vector<std::string> keys;
    for (const auto& [key, value] : variables->entries()) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"applicationId", "vxcode", "date", "userId", "systemInfo", "location", "context"}));
    EXPECT_EQ(variables->jsonValue(), (json{{"applicationId", "rq:application#IOS:com.halvane"}, {"vxcode", "AB12CD34E"}}));

    // The milliseconds survive into the ISO-8601 UTC text as the ".123" fraction.
    query.date = TimePoint(std::chrono::milliseconds(1'700'000'000'123));
    query.userId = "rq:user#7";
    // The null buildNumber is sent as a JSON null, and context is sent as the JSON object itself
    // rather than as text.
    query.systemInfo = SystemInfoData(SystemType::ios, "17.2", null, "fr");
    query.location = GeoLocationData(45.5, 4.25);
    query.context = JSON::make(json{{"k", json::array({1, 2})}});
    EXPECT_EQ(query.variables()->jsonValue(),
              (json{{"applicationId", "rq:application#IOS:com.halvane"},
                    {"vxcode", "AB12CD34E"},
                    {"date", "2023-11-14T22:13:20.123Z"},
                    {"userId", "rq:user#7"},
                    {"systemInfo", {{"type", "IOS"}, {"version", "17.2"}, {"buildNumber", nullptr}, {"language", "fr"}}},
                    {"location", {{"lat", 45.5}, {"lng", 4.25}}},
                    {"context", {{"k", json::array({1, 2})}}}}));
}

TEST(ScenarioAPITest, LocationInputKeepsAbsentNullAndValueApart)
{
    // A fix without altitude or accuracies: those are sent as null, the
    // provider is never given.
    GeoLocationData location(45.5, 4.25, null, null, null);
    // provider was never given, so it is an entry of inputFields but jsonValue omits it. The three
    // nulls are sent as nulls.
    EXPECT_EQ(location.inputFields().jsonValue(),
              (json{{"lat", 45.5}, {"lng", 4.25}, {"altitude", nullptr}, {"horizontalAccuracy", nullptr},
                    {"verticalAccuracy", nullptr}}));
    EXPECT_TRUE(location.inputFields().contains("provider"));
    EXPECT_EQ(location.lat(), 45.5);
    EXPECT_TRUE(location.altitude().isNull());
    EXPECT_TRUE(location.provider().isAbsent());

    // valueOrNull with a filled optional yields a value. Writing absent over the null horizontal
    // accuracy drops that key from the sent JSON, yet the entry order below is unchanged.
    location.setAltitude(Nullable<double>::valueOrNull(std::optional<double>(212.0)));
    location.setProvider("gps");
    location.setHorizontalAccuracy(absent);
    EXPECT_EQ(location.altitude().value(), 212.0);
    EXPECT_EQ(location.provider().value(), "gps");
    const auto sent = location.inputFields().jsonValue();
    EXPECT_EQ(sent["altitude"], 212.0);
    EXPECT_EQ(sent["provider"], "gps");
    EXPECT_FALSE(sent.contains("horizontalAccuracy"));

    // Entries in schema order, whatever was written last.
    std::vector<std::string> keys;
    for (const auto& [key, value] : location.inputFields().entries()) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"lat", "lng", "altitude", "horizontalAccuracy", "verticalAccuracy", "provider"}));
}

TEST(ScenarioAPITest, SystemTypeKeepsCaseAndUnknownTexts)
{
    // Matching is case-sensitive: "ios" becomes the unknown_ case and is not equal to ios. Unknown
    // text such as "TVOS" is sent back exactly as written, and allCases lists only the known
    // cases.
    EXPECT_EQ(SystemType("IOS"), SystemType::ios);
    EXPECT_EQ(SystemType("ios").kind(), SystemType::Case::unknown_);
    EXPECT_NE(SystemType("ios"), SystemType::ios);
    EXPECT_EQ(SystemType::allCases(), (std::vector<SystemType>{SystemType::android, SystemType::ios, SystemType::windows}));
    EXPECT_EQ(SystemInfoData(SystemType("TVOS")).inputFields().jsonValue(), (json{{"type", "TVOS"}}));
    EXPECT_EQ(SystemInfoData(SystemType::android).type().value(), SystemType::android);
}

TEST(ScenarioAPITest, AnswerValidation)
{
    const auto selections = MatchingScenarioQuery::Data::selectionList();
    const auto check = [&](const json& changed) { return graphql::validate(selections, changed); };

    EXPECT_TRUE(check(answer()));
    EXPECT_TRUE(check(json{{"matchingScenario", nullptr}}));

    // Each row is one single-point change: the JSON pointer, the new value, whether the answer
    // should stay valid, and the path the error must name. Nullable fields accept null, non-null
    // ones such as link or an attribute value reject it, and "[]" here is a string, not an array.
    const struct {
        const char* what;
        json::json_pointer pointer;
        json value;
        bool valid;
        const char* path;
    } cases[] = {
        {"thing null", "/matchingScenario/thing"_json_pointer, nullptr, true, ""},
        {"template node null", "/matchingScenario/scenario/parameters/coverTemplate/node"_json_pointer, nullptr, true, ""},
        {"coverSources as a string", "/matchingScenario/coverSources"_json_pointer, "[]", false, "matchingScenario.coverSources"},
        {"bindings as a number", "/matchingScenario/scenario/parameters/bindings"_json_pointer, 3, false,
         "matchingScenario.scenario.parameters.bindings"},
        {"fallback as text", "/matchingScenario/scenario/fallback"_json_pointer, "no", false, "matchingScenario.scenario.fallback"},
        {"externalId as a number", "/matchingScenario/quorb/externalId"_json_pointer, 12, false, "matchingScenario.quorb.externalId"},
        {"design link null", "/matchingScenario/scenario/parameters/coverDesign/node/link"_json_pointer, nullptr, false,
         "matchingScenario.scenario.parameters.coverDesign.node.link"},
        {"attributes as an object", "/matchingScenario/thing/attributes"_json_pointer, json::object(), false,
         "matchingScenario.thing.attributes"},
        {"null attribute value", "/matchingScenario/thing/attributes/0/values/0"_json_pointer, nullptr, false,
         "matchingScenario.thing.attributes[0].values[0]"},
    };
    // Each case starts from a fresh answer() so the changes never accumulate, and SCOPED_TRACE
    // labels any failure with the case name.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto changed = answer();
        changed[c.pointer] = c.value;
        const auto result = check(changed);
        EXPECT_EQ(result.has_value(), c.valid);
        // The path is checked only for invalid cases. Error paths are dotted, with array positions
        // written as [index].
        if (!result) {
            EXPECT_NE(result.error().description().find(c.path), std::string::npos) << result.error().description();
        }
    }

    // A missing required key fails with its path named, and a missing __typename fails as well.
    auto missingCode = answer();
    missingCode["matchingScenario"]["quorb"].erase("vxcode");
    const auto result = check(missingCode);
    ASSERT_FALSE(result);
    EXPECT_NE(result.error().description().find("matchingScenario.quorb.vxcode"), std::string::npos);
    auto missingTypeName = answer();
    missingTypeName["matchingScenario"]["thing"].erase("__typename");
    EXPECT_FALSE(check(missingTypeName));
}

TEST(ScenarioAPITest, AnswerReadsThroughTheViews)
{
    auto fields = answer();
    // The template node is nulled before building the data so that node() reads as empty.
    fields["matchingScenario"]["scenario"]["parameters"]["coverTemplate"]["node"] = nullptr;
    const MatchingScenarioQuery::Data data{ResultMap(fields)};
    const auto scenario = data.matchingScenario();
    ASSERT_TRUE(scenario);

    const auto parameters = scenario->scenario()->parameters();
    ASSERT_TRUE(parameters);
    EXPECT_FALSE(parameters->coverTemplate()->node());
    EXPECT_EQ(parameters->coverDesign()->node()->link()->href(), "https://files/d");
    EXPECT_EQ(parameters->coverDesign()->node()->md5(), "bb22");
    // bindings() and coverSources() are dereferenced once to reach the JSON value, and then
    // dictionary() or array() read it as a map or a list.
    EXPECT_EQ((*parameters->bindings())->dictionary()->at("title"), "$.thing.name");
    EXPECT_EQ((*scenario->coverSources())->array()->size(), 1u);

    const auto quorb = scenario->quorb();
    EXPECT_FALSE(quorb->externalId());
    EXPECT_EQ(quorb->image()->href(), "https://files/q");

    const auto thing = scenario->thing();
    ASSERT_TRUE(thing);
    EXPECT_FALSE(thing->image());
    const auto attributes = thing->attributes();
    ASSERT_EQ(attributes->size(), 1u);
    EXPECT_EQ(attributes->front().key(), "brand");
    EXPECT_EQ(attributes->front().values()->front().language(), "en");
    EXPECT_EQ(attributes->front().values()->front().value(), "Acme");

    // Nested views point into the answer instead of copying it.
    EXPECT_EQ(&thing->resultFields(), &data.resultFields()["matchingScenario"]["thing"]);
}

// A hand-built map without id makes id() return an error naming the field. A null vxcode and a
// missing image read as empty, a numeric externalId is read as absent rather than as an error, and
// a map built from an array has no type name.
TEST(ScenarioAPITest, HandBuiltMapsReportMissingFieldsAndReadMistypedOptionalsAsAbsent)
{
    const Matching::Quorb quorb{ResultMap(json{{"__typename", "QuorbData"}, {"externalId", 5}, {"vxcode", nullptr}})};
    const auto id = quorb.id();
    ASSERT_FALSE(id);
    EXPECT_NE(id.error().description().find("id"), std::string::npos);
    EXPECT_FALSE(quorb.vxcode());
    EXPECT_FALSE(quorb.image());
    EXPECT_FALSE(quorb.externalId());
    EXPECT_FALSE(Matching::Quorb(ResultMap(json::array())).typeName());
}

TEST(ScenarioAPITest, FieldWiseViewsBuildTheAnswersMaps)
{
    using Thing = Matching::Thing;
    // The field-wise constructor writes __typename itself and stores the nullopt image as null, so
    // the result equals the answer's thing exactly.
    const Thing thing("rq:thing#3", "Pump", "rq:workspace#1", std::nullopt,
                      {Thing::Attribute("brand", {Thing::Attribute::Value("en", "Acme")})});
    EXPECT_EQ(thing.resultFields(), answer()["matchingScenario"]["thing"]);

    const Thing::Attribute::Value withoutLanguage(std::nullopt, "Acme");
    EXPECT_EQ(withoutLanguage.resultFields(), (json{{"__typename", "I18NStringData"}, {"language", nullptr}, {"value", "Acme"}}));
    EXPECT_FALSE(withoutLanguage.language());
    // Data built from std::nullopt still carries the "Query" type name and a null
    // matchingScenario.
    EXPECT_EQ(MatchingScenarioQuery::Data(std::nullopt).resultFields(),
              (json{{"__typename", "Query"}, {"matchingScenario", nullptr}}));
}

TEST(ScenarioAPITest, WritingAbsentKeepsTheKeyAndCopiesStayApart)
{
    const MatchingScenarioQuery::Data data{ResultMap(answer())};
    // Dereferencing the optional gives a separate copy, so the edits below never reach before or
    // data.
    auto scenario = *data.matchingScenario();
    const auto before = scenario;

    // setThing(std::nullopt) stores a null under "thing" rather than removing the key.
    scenario.setThing(std::nullopt);
    EXPECT_TRUE(scenario.resultFields().contains("thing"));
    EXPECT_TRUE(scenario.resultFields()["thing"].is_null());
    EXPECT_FALSE(scenario.thing());
    // The copy taken before and the answer itself are unchanged.
    EXPECT_TRUE(before.thing());
    EXPECT_TRUE(data.matchingScenario()->thing());

    auto quorb = *scenario.quorb();
    quorb.setExternalId("EXT-1");
    quorb.setTypeName("QuorbData");
    // The edited quorb is written back into the scenario copy only; the answer's quorb still has
    // no externalId.
    scenario.setQuorb(quorb);
    EXPECT_EQ(scenario.quorb()->externalId(), "EXT-1");
    EXPECT_FALSE(data.matchingScenario()->quorb()->externalId());
}

TEST(ScenarioAPITest, SelectionListRecordsArgumentsAsTheDocumentWritesThem)
{
    const auto selections = MatchingScenarioQuery::Data::selectionList();
    ASSERT_EQ(selections.size(), 1u);
    // std::get throws if the selection is not a Field, which fails the test instead of reading the
    // wrong alternative.
    const auto& field = std::get<graphql::Field>(selections[0].value);
    EXPECT_EQ(field.name, "matchingScenario");
    EXPECT_EQ(field.type.kind, graphql::OutputType::Kind::object);
    ASSERT_EQ(field.arguments.size(), 1u);
    EXPECT_EQ(field.arguments[0].first, "context");
    const auto& context = std::get<graphql::Argument::Object>(field.arguments[0].second.value);
    std::vector<std::pair<std::string, std::string>> bound;
    for (const auto& [key, value] : context) bound.emplace_back(key, std::get<graphql::Argument::Variable>(value.value).name);
    // Arguments keep the document's order and its key-to-variable binding, which is why the
    // argument "datetime" is bound to the variable "date".
    EXPECT_EQ(bound, (std::vector<std::pair<std::string, std::string>>{{"applicationId", "applicationId"},
                                                                       {"vxcode", "vxcode"},
                                                                       {"userId", "userId"},
                                                                       {"systemInfo", "systemInfo"},
                                                                       {"location", "location"},
                                                                       {"datetime", "date"},
                                                                       {"context", "context"}}));

    const auto node = Matching::Scenario::Parameter::CoverTemplate::Node::selectionList();
    // link is the node's last selection; its options object holds literal values, not variables,
    // in its first two entries.
    const auto& link = std::get<graphql::Field>(node.back().value);
    EXPECT_EQ(link.name, "link");
    const auto& options = std::get<graphql::Argument::Object>(link.arguments.at(0).second.value);
    EXPECT_EQ(std::get<json>(options.at(0).second.value), "DOWNLOAD");
    EXPECT_EQ(std::get<json>(options.at(1).second.value), true);
}

} // namespace
} // namespace plexa
