/*
 * Unit tests for the generated thing API client, reached through the alias T. They pin the exact
 * text of operation documents and how fragment texts are appended to them. They check that
 * variables and filter maps keep a slot for every field but emit only the set ones, and they read
 * and build typed views over answer maps validated against selection lists. The helpers attribute
 * and thingRow build json answers that several tests copy and alter. SortDirection is tested for
 * keeping unknown raw texts, including how it compares and hashes.
 */
#include <chrono>
#include <cstdint>
#include <string>
#include <unordered_set>

#include <gtest/gtest.h>

#include "services/api/ThingAPI.h"

namespace plexa {
namespace {

using nlohmann::json;
namespace T = ThingAPI;

// Compilation fails if any of these operations stops satisfying the GraphQLOperation concept.
static_assert(GraphQLOperation<T::GetThingsQuery>);
static_assert(GraphQLOperation<T::PairThingMutationMutation>);
static_assert(GraphQLOperation<T::CreateThingFromShapeAndPairMutation>);

// values defaults to an empty array, and answers built this way still pass validation where they
// are checked below.
json attribute(const std::string& key, json value, json values = json::array())
{
    return {{"__typename", "Attribute"}, {"key", key}, {"value", std::move(value)}, {"values", std::move(values)}};
}

// uniqueId is null, image is itself an Attribute, and the name attribute carries a French
// translation that is read back in a later test.
json thingRow()
{
    return {{"__typename", "Thing"},
            {"id", "rq:thing#1"},
            {"workspace", {{"__typename", "WorkspaceEdge"}, {"nodeId", "rq:workspace#1"}}},
            {"nameAttribute", attribute("name", "Pump", json::array({{{"__typename", "I18NString"}, {"language", "fr"}, {"value", "Pompe"}}}))},
            {"uniqueId", nullptr},
            {"image", attribute("image", "https://files/pump.png")},
            {"labels", json::array({"water"})}};
}

TEST(ThingAPITest, DocumentsAreSentByteForByteWithTheirFragments)
{
    const auto& attributeText = T::AttributeFragment::fragmentText();
    // The AttributeFragment text is pinned exactly, at 123 characters: two-space indentation and
    // __typename first in each selection set. The other fragments are pinned by size.
    EXPECT_EQ(attributeText,
              "fragment AttributeFragment on Attribute {\n  __typename\n  key\n  value\n  values {\n    __typename\n"
              "    language\n    value\n  }\n}");
    EXPECT_EQ(attributeText.size(), 123u);
    EXPECT_EQ(T::ThingFragment::fragmentText().size(), 279u);
    EXPECT_EQ(T::ThingViewFragment::fragmentText().size(), 382u);
    EXPECT_EQ(T::ThingShapeFragment::fragmentText().size(), 245u);
    EXPECT_EQ(T::ThingToSyncFragment::fragmentText().size(), 683u);

    // Each operation's full text: its document, then the fragment it spreads,
    // then AttributeFragment once, with nothing between the pieces.
    const auto sent = [&](const auto& operation, const std::string& spread, std::size_t size) {
        SCOPED_TRACE(operation.operationName());
        const auto full = operation.fullDocument();
        EXPECT_EQ(full.size(), size);
        // When spread is empty the full text is just the document; otherwise AttributeFragment
        // follows the spread fragment.
        EXPECT_EQ(full, operation.documentText() + spread + (spread.empty() ? "" : attributeText));
        std::size_t count = 0;
        // Each search restarts one character past the previous hit, so every occurrence is counted
        // exactly once. This proves AttributeFragment is never appended twice.
        for (auto at = full.find("fragment AttributeFragment"); at != std::string::npos;
             at = full.find("fragment AttributeFragment", at + 1))
            ++count;
        EXPECT_EQ(count, spread.empty() ? 0u : 1u);
        if (!spread.empty()) {
            // Each ten-character window starts at the closing brace of one piece and must read
            // "}fragment ", so the pieces are joined with nothing between them.
            EXPECT_EQ(full.substr(operation.documentText().size() - 1, 10), "}fragment ");
            EXPECT_EQ(full.substr(full.size() - attributeText.size() - 1, 10), "}fragment ");
        }
    };
    // Here 602 = 97 for the document + 382 for ThingViewFragment + 123 for AttributeFragment.
    sent(T::GetThingByIdQuery("t"), T::ThingViewFragment::fragmentText(), 602);
    sent(T::GetThingsQuery(), T::ThingFragment::fragmentText(), 633);
    sent(T::GetThingNameByIdQuery("t"), "", 131);
    sent(T::GetOneThingByVxcodeQueryQuery("c", "w"), "", 501);
    sent(T::PairThingMutationMutation("t", "c"), T::ThingViewFragment::fragmentText(), 695);
    sent(T::UnpairThingMutationMutation("t"), "", 141);
    sent(T::PutMetadataAttributeValuesMutation("t", "k", {}), "", 235);
    sent(T::RemoveMetadataAttributeMutation("t", "k"), "", 182);
    sent(T::UpdateThingImageMutation("t"), "", 242);
    sent(T::UpdateThingNameMutation("t"), "", 245);
    sent(T::GetThingShapesQuery(), T::ThingShapeFragment::fragmentText(), 619);
    sent(T::CreateThingFromShapeAndPairMutation("s", "w"), T::ThingViewFragment::fragmentText(), 778);

    // The unique-id mutation spreads AttributeFragment alone.
    const T::UpdateThingUniqueIdMutation uniqueId("t");
    // No other fragment sits between them, so the document is 400 - 123 = 277 characters.
    EXPECT_EQ(uniqueId.fullDocument(), uniqueId.documentText() + attributeText);
    EXPECT_EQ(uniqueId.fullDocument().size(), 400u);

    EXPECT_EQ(T::UnpairThingMutationMutation("t").documentText(),
              "mutation UnpairThingMutation($id: RQRN!) {\n  unpairThing(input: {id: $id}) {\n    __typename\n"
              "    thing {\n      __typename\n      id\n    }\n  }\n}");
    // operationName returns the name written in the document, which is not the C++ class name.
    EXPECT_EQ(T::PairThingMutationMutation("t", "c").operationName(), "PairThingMutation");
    EXPECT_EQ(T::GetOneThingByVxcodeQueryQuery("c", "w").operationName(), "GetOneThingByVxcodeQuery");
}

TEST(ThingAPITest, VariablesMapsKeepEveryKeyAndSendOnlyValues)
{
    // An absent query keeps its key but sends no member.
    T::GetThingsQuery things;
    // The single slot for query exists even though nothing is sent.
    EXPECT_EQ(things.variables()->entries().size(), 1u);
    EXPECT_TRUE(things.variables()->contains("query"));
    EXPECT_EQ(things.variables()->jsonValue(), json::object());

    T::UpdateThingNameMutation name("rq:thing#1");
    // There are three slots, but only id is given at construction. Reassigning the public fields
    // changes what the next variables call sends.
    EXPECT_EQ(name.variables()->entries().size(), 3u);
    EXPECT_EQ(name.variables()->jsonValue(), (json{{"id", "rq:thing#1"}}));
    name.id = "rq:thing#2";
    name.value = "Pump";
    EXPECT_EQ(name.variables()->jsonValue(), (json{{"id", "rq:thing#2"}, {"value", "Pump"}}));

    // A given empty vector is sent as [], not omitted.
    EXPECT_EQ(T::PutMetadataAttributeValuesMutation("t", "color", {}).variables()->jsonValue(),
              (json{{"id", "t"}, {"key", "color"}, {"values", json::array()}}));
    // An input built with an absent language writes only value.
    EXPECT_EQ(T::PutMetadataAttributeValuesMutation("t", "color", {T::I18NStringInput("fr", "rouge"), T::I18NStringInput(absent, "red")})
                  .variables()
                  ->jsonValue()["values"],
              json::array({{{"language", "fr"}, {"value", "rouge"}}, {{"value", "red"}}}));

    const T::CreateThingFromShapeAndPairMutation create("rq:thingshape#1", "rq:workspace#1");
    // The vxcode slot exists but is unset, so only two keys are sent.
    EXPECT_EQ(create.variables()->entries().size(), 3u);
    EXPECT_TRUE(create.variables()->contains("vxcode"));
    EXPECT_EQ(create.variables()->jsonValue(), (json{{"thingShapeId", "rq:thingshape#1"}, {"workspace", "rq:workspace#1"}}));
    EXPECT_EQ(T::GetOneThingByVxcodeQueryQuery("AB12CD34E", "w").variables()->jsonValue(),
              (json{{"vxcode", "AB12CD34E"}, {"workspace", "w"}}));
}

TEST(ThingAPITest, ViewsReadAndWriteTheirMaps)
{
    using Put = T::PutMetadataAttributeValuesMutation::Data::PutMetadataAttributeValue::Item;
    using Remove = T::RemoveMetadataAttributeMutation::Data::RemoveMetadataAttribute::Item;
    // The item can be any of 19 server types in a fixed order, and both mutations share the same
    // list.
    EXPECT_EQ(Put::serverTypeNames().size(), 19u);
    EXPECT_EQ(Put::serverTypeNames().front(), "ThingShape");
    EXPECT_EQ(Put::serverTypeNames()[8], "Quorb");
    EXPECT_EQ(Put::serverTypeNames().back(), "Organization");
    EXPECT_EQ(Remove::serverTypeNames(), Put::serverTypeNames());
    // makeQuorb builds a map holding just __typename and id.
    EXPECT_EQ(Put::makeQuorb("rq:quorb#1").resultFields(), (json{{"__typename", "Quorb"}, {"id", "rq:quorb#1"}}));
    EXPECT_EQ(Remove::makeOrganization("o").typeName(), "Organization");

    // Absent optionals are written as nulls and read back as absent.
    const T::ThingFragment built("rq:thing#1", T::ThingFragment::Workspace("rq:workspace#1"),
                                 T::ThingFragment::NameAttribute(ResultMap(attribute("name", "Pump"))), std::nullopt,
                                 std::nullopt, {"water"});
    // The constructor fills in __typename itself.
    EXPECT_EQ(built.resultFields().at("__typename"), "Thing");
    EXPECT_TRUE(built.resultFields().at("uniqueId").is_null());
    EXPECT_TRUE(built.resultFields().at("image").is_null());
    EXPECT_FALSE(built.uniqueId());
    EXPECT_FALSE(built.image());
    EXPECT_EQ(built.nameAttribute()->fragments().attributeFragment().value(), "Pump");
    // A built map with null optionals passes validation.
    EXPECT_TRUE(graphql::validate(T::ThingFragment::selectionList(), built.resultFields()));

    // A thing's name attribute is required, a shape's is not.
    auto row = thingRow();
    row.erase("nameAttribute");
    // Without the required nameAttribute the row fails validation, yet a view over it still reads,
    // reporting absent rather than failing.
    EXPECT_FALSE(graphql::validate(T::ThingFragment::selectionList(), row));
    EXPECT_FALSE(T::ThingFragment(ResultMap(row)).nameAttribute());
    json shape = {{"__typename", "ThingShape"},
                        {"id", "rq:thingshape#1"},
                        {"workspace", {{"__typename", "WorkspaceEdge"}, {"nodeId", "rq:workspace#1"}}},
                        {"nameAttribute", nullptr},
                        {"externalId", "EXT-1"},
                        {"image", nullptr},
                        {"labels", json::array()}};
    // A null nameAttribute is valid for a shape.
    EXPECT_TRUE(graphql::validate(T::ThingShapeFragment::selectionList(), shape));
    EXPECT_FALSE(T::ThingShapeFragment(ResultMap(shape)).nameAttribute());
    // A nullable text holding a number reads as absent from a map built by
    // hand; an answer holding it does not pass the selection list.
    shape["externalId"] = 42;
    EXPECT_FALSE(T::ThingShapeFragment(ResultMap(shape)).externalId());
    EXPECT_FALSE(graphql::validate(T::ThingShapeFragment::selectionList(), shape));

    // A workspace's node id is required, a user's is not.
    EXPECT_FALSE(T::ThingFragment::Workspace(ResultMap(json{{"__typename", "WorkspaceEdge"}, {"nodeId", nullptr}})).nodeId());
    EXPECT_FALSE(T::ThingToSyncFragment::CreatedBy(ResultMap(json{{"__typename", "UserEdge"}, {"nodeId", nullptr}})).nodeId());
    // Both views read a null nodeId as absent; only validation tells the required case from the
    // optional one.
    EXPECT_TRUE(graphql::validate(T::ThingToSyncFragment::CreatedBy::selectionList(),
                                  json{{"__typename", "UserEdge"}, {"nodeId", nullptr}}));

    // Page totals beyond the exact doubles stay exact.
    const std::int64_t large = (std::int64_t{1} << 53) + 1;
    const json answer = {{"things",
                          {{"__typename", "Things"},
                           {"page", {{"__typename", "Page"}, {"start", 0}, {"total", large}, {"totalPages", 1}, {"hasNext", false}}},
                           {"items", json::array({thingRow()})}}}};
    ASSERT_TRUE(graphql::validate(T::GetThingsQuery::Data::selectionList(), answer));
    const auto page = T::GetThingsQuery::Data(ResultMap(answer)).things();
    // 2^53 + 1 is read back exactly as an int64.
    EXPECT_EQ(page->page()->total(), large);
    const auto item = page->items()->front().fragments().thingFragment();
    EXPECT_EQ(item.workspace()->nodeId(), "rq:workspace#1");
    EXPECT_EQ(item.nameAttribute()->fragments().attributeFragment().values()->front().language(), "fr");
    // A built Page map carries __typename as its first key.
    EXPECT_EQ(T::GetThingsQuery::Data::Thing::Page(0, 3, 1, false).resultFields().begin().key(), "__typename");
}

TEST(ThingAPITest, ThingToSyncDatesReadInBothForms)
{
    // Builds a UserEdge whose nodeId may be null.
    const auto user = [](json id) { return json{{"__typename", "UserEdge"}, {"nodeId", std::move(id)}}; };
    json sync = {{"__typename", "Thing"},
                 {"id", "rq:thing#1"},
                 {"name", "Pump"},
                 {"workspace", {{"__typename", "WorkspaceEdge"}, {"nodeId", "rq:workspace#1"}}},
                 {"quorb", {{"__typename", "QuorbEdge"}, {"vxcode", "AB12CD34E"}}},
                 {"nameAttribute", attribute("name", "Pump")},
                 {"uniqueId", nullptr},
                 {"image", nullptr},
                 {"metadata", {{"__typename", "MetadataSet"}, {"attributes", json::array({attribute("color", "red")})}}},
                 {"labels", json::array()},
                 {"createdBy", user("rq:user#1")},
                 {"creationDate", "2024-05-06T07:08:09.010Z"},
                 {"lastUpdatedBy", user(nullptr)},
                 {"lastUpdateDate", "2024-05-06T07:08:09+02:00"},
                 {"lastPairedBy", nullptr},
                 {"lastPairDate", nullptr},
                 {"lastUnpairedBy", nullptr},
                 {"lastUnpairDate", nullptr}};
    ASSERT_TRUE(graphql::validate(T::ThingToSyncFragment::selectionList(), sync));
    const T::ThingToSyncFragment view{ResultMap(sync)};
    // 07:08:09.010Z minus 07:08:09+02:00 (that is, 05:08:09Z) gives 2 h 10 ms, so the offset is
    // applied and a missing fraction reads as zero.
    EXPECT_EQ(*view.creationDate() - *view.lastUpdateDate(), std::chrono::hours(2) + std::chrono::milliseconds(10));
    EXPECT_FALSE(view.lastPairDate());
    // lastUpdatedBy is present but its nodeId is null, and so reads as absent.
    EXPECT_FALSE(view.lastUpdatedBy()->nodeId());
    EXPECT_EQ(view.quorb()->vxcode(), "AB12CD34E");
    EXPECT_EQ(view.metadata()->attributes()->front().fragments().attributeFragment().key(), "color");

    sync["creationDate"] = "06/05/2024";
    // A slash-separated date text is rejected.
    EXPECT_FALSE(graphql::validate(T::ThingToSyncFragment::selectionList(), sync));

    // Built without the pairing fields, it holds nulls under their keys.
    const T::ThingToSyncFragment built("t", "Pump", T::ThingToSyncFragment::Workspace("w"), std::nullopt,
                                       T::ThingToSyncFragment::NameAttribute(ResultMap(attribute("name", "Pump"))),
                                       std::nullopt, std::nullopt, T::ThingToSyncFragment::Metadatum(std::vector<T::ThingToSyncFragment::Metadatum::Attribute>{}), {},
                                       T::ThingToSyncFragment::CreatedBy("u"), *view.creationDate(),
                                       T::ThingToSyncFragment::LastUpdatedBy("u"), *view.lastUpdateDate(), std::nullopt,
                                       std::nullopt, std::nullopt, std::nullopt);
    // Each of the four keys exists and holds null.
    for (const auto* key : {"lastPairedBy", "lastPairDate", "lastUnpairedBy", "lastUnpairDate"})
        EXPECT_TRUE(built.resultFields().at(key).is_null()) << key;
    EXPECT_EQ(*built.creationDate(), *view.creationDate());
}

TEST(ThingAPITest, InputsEncodeOnlyWhatIsGiven)
{
    // A filter keeps one slot per field, 54 for things and 36 for shapes, whether or not any field
    // is set.
    EXPECT_EQ(T::ThingFilter().inputFields().entries().size(), 54u);
    EXPECT_EQ(T::ThingShapeFilter().inputFields().entries().size(), 36u);
    EXPECT_EQ(T::ThingFilter().inputFields().jsonValue(), json::object());

    T::ThingFilter nameLike;
    nameLike.setNameLike("pump");
    EXPECT_EQ(nameLike.inputFields().jsonValue(), (json{{"name_like", "pump"}}));
    EXPECT_EQ(nameLike.inputFields().entries().size(), 54u);

    T::ThingFilter criteria;
    // An explicit null, an empty array and false are all values, so all three are sent, unlike
    // absent fields.
    criteria.setLabelsIn(null);
    criteria.setIdIn(std::vector<std::string>{});
    criteria.setVxcodeExists(false);
    EXPECT_EQ(criteria.inputFields().jsonValue(),
              (json{{"labels_in", nullptr}, {"id_in", json::array()}, {"vxcode_exists", false}}));
    EXPECT_TRUE(criteria.labelsIn().isNull());
    EXPECT_EQ(criteria.vxcodeExists().value(), false);

    T::ThingFilter either;
    // OR embeds each sub-filter's own JSON in the order given.
    either.setOr(std::vector<T::ThingFilter>{nameLike, criteria});
    EXPECT_EQ(either.inputFields().jsonValue(),
              (json{{"OR", json::array({nameLike.inputFields().jsonValue(), criteria.inputFields().jsonValue()})}}));

    // The absent language is omitted.
    EXPECT_EQ(T::MetadataFilter("color", absent, "red").inputFields().jsonValue(), (json{{"key", "color"}, {"value", "red"}}));

    T::ThingFilter dated;
    // The final three digits, 010, become the .010 fraction. The time is written in UTC with
    // millisecond precision and a Z suffix.
    dated.setCreationDateGte(TimePoint(std::chrono::milliseconds(1714979289010)));
    EXPECT_EQ(dated.inputFields().jsonValue(), (json{{"creationDate_gte", "2024-05-06T07:08:09.010Z"}}));

    // Only the sixth argument is set, and it is written under the key creationDate.
    EXPECT_EQ(T::ThingSort(absent, absent, absent, absent, absent, T::SortDirection::desc).inputFields().jsonValue(),
              (json{{"creationDate", "DESC"}}));
    // The absent second argument is left out, while the given empty sort vector is sent as [].
    EXPECT_EQ(T::ThingQuery(T::Pagination(0, 50), absent, std::vector<T::ThingSort>{}).inputFields().jsonValue(),
              (json{{"page", {{"start", 0}, {"count", 50}}}, {"sort", json::array()}}));
}

TEST(ThingAPITest, SortDirectionKeepsUnknownTexts)
{
    EXPECT_EQ(T::SortDirection("DESC"), T::SortDirection::desc);
    const T::SortDirection lower("asc");
    EXPECT_EQ(lower.kind(), T::SortDirection::Case::unknown_);
    EXPECT_EQ(lower.rawValue(), "asc");
    // An unknown value is written back as its raw text, here "asc".
    EXPECT_EQ(graphql::Enum<T::SortDirection>::write(lower), "asc");
    EXPECT_EQ(T::SortDirection::allCases().size(), 2u);

    const auto upper = T::SortDirection::unknown_("ASC");
    EXPECT_NE(upper, T::SortDirection::asc);
    // The unknown "ASC" hashes like asc but compares unequal to it, so the set holds both as
    // distinct elements.
    EXPECT_EQ(std::hash<T::SortDirection>{}(upper), std::hash<T::SortDirection>{}(T::SortDirection::asc));
    EXPECT_EQ(std::unordered_set<T::SortDirection>({upper, T::SortDirection::asc}).size(), 2u);
    // Reading a JSON number as the enum fails.
    EXPECT_FALSE(graphql::Enum<T::SortDirection>::read(json(1), nullptr));
}

} // namespace
} // namespace plexa
