// Thing filters and sorts: their query inputs, their JSON forms and the
// round trips between them.

#include <chrono>
#include <string>
#include <variant>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "services/api/ThingAPI.h"
#include "services/common/ListFilter.h"
#include "services/thing/ThingFilter.h"
#include "services/thing/ThingSort.h"

namespace plexa {
namespace {

using nlohmann::json;
using Metadata = ThingFilter::MetadataFilter;

// Compile-time checks that the filter and sort types meet the list concepts. Only Sortable is
// checked for ThingShapeSort, whose conversion method is named sort rather than querySort.
static_assert(Filter<ThingFilter>);
static_assert(QueryFilterConvertible<ThingFilter>);
static_assert(QueryFilterConvertible<Metadata>);
static_assert(Sortable<ThingSort> && QuerySortConvertible<ThingSort>);
static_assert(Sortable<ThingShapeSort>);

// The millisecond count has a nonzero millisecond part, so the encoded text checks that fractions
// of a second are kept to three digits.
const TimePoint may6 = TimePoint(std::chrono::milliseconds(1714979289010));

// The JSON each filter sends as the thing query input, and on the next line as the thing-shape
// input.
json sent(const ThingFilter& filter) { return filter.queryFilter().inputFields().jsonValue(); }
json sentToShapes(const ThingFilter& filter) { return filter.toApiThingShapeFilter().inputFields().jsonValue(); }

// A filter with a value in criteria of every kind, sub-filters included.
ThingFilter everyKind()
{
    const ThingFilter named({.name_eq_insensitive = "Pump", .labels_all = std::vector<std::string>{"a", "b"}});
    const ThingFilter paired({.vxcode_exists = false, .metadata_gte = Metadata("size", "fr", "10")});
    // Mixes absent, empty and set values. An empty id_in list, an empty name_like and an empty OR
    // member must each survive the round trips below, unlike absent ones.
    return ThingFilter({.and_ = std::vector<ThingFilter>{named},
                        .or_ = std::vector<ThingFilter>{paired, ThingFilter(std::vector<ThingFilter>{})},
                        .id_in = std::vector<std::string>{},
                        .name_like = "",
                        .vxcode = "AB12CD34E",
                        .workspace = "rq:workspace#1",
                        .metadata = Metadata("color", std::nullopt, "red"),
                        .creationDate_lt = may6,
                        .lastUnpairDate_gte = may6 + std::chrono::seconds(1),
                        .externalId_like = "EXT"});
}

TEST(ThingFilterTest, SearchFiltersCarryTheirTextExactly)
{
    // The search text is kept as given, leading space and wildcard included, and filter() sets
    // only name_like.
    const auto pump = ThingFilter::filter(" Pump*");
    EXPECT_EQ(pump.searchText(), " Pump*");
    EXPECT_TRUE(pump.isSearchFilter());
    EXPECT_EQ(pump, ThingFilter({.name_like = " Pump*"}));
    // An empty search text still makes a search filter; only an absent name_like does not.
    EXPECT_TRUE(ThingFilter::filter("").isSearchFilter());
    EXPECT_FALSE(ThingFilter().isSearchFilter());
    EXPECT_FALSE(ThingFilter().searchText());

    auto changed = ThingFilter({.vxcode = "AB12CD34E"});
    // Setting the search text leaves the other criteria as they were.
    changed.setName_like("valve");
    EXPECT_EQ(changed.searchText(), "valve");
    EXPECT_EQ(changed.vxcode(), "AB12CD34E");
}

TEST(ThingFilterTest, QueryInputsSendPlainCriteriaAsNullsAndLeaveTheRestOut)
{
    const auto empty = sent(ThingFilter());
    // An empty filter sends 42 members, each of them null. The keys listed below are left out
    // altogether when unset, rather than sent as null.
    EXPECT_EQ(empty.size(), 42u);
    for (const auto& [key, value] : empty.items())
        EXPECT_TRUE(value.is_null()) << key;
    for (const auto* key : {"OR", "AND", "_or2", "_and2", "metadata", "metadata_like", "externalId_like"})
        EXPECT_FALSE(empty.contains(key)) << key;
    // The shape input has just these five members, so thing-only criteria never reach it.
    EXPECT_EQ(sentToShapes(ThingFilter()), (json{{"externalId_like", nullptr},
                                                 {"workspace", nullptr},
                                                 {"name_like", nullptr},
                                                 {"metadata", nullptr},
                                                 {"labels_in", nullptr}}));

    struct Case {
        const char* name;
        ThingFilter filter;
        json thingMembers;  // members that differ from the empty filter's
        json shapeMembers;  // likewise for the thing-shape input
    };
    // Each case lists only the members it changes. An empty AND list is sent as an empty array,
    // while ThingFilter(nullopt) sends nothing. externalId_like reaches only the shape input and
    // metadata_like only the thing input. Dates go out as UTC text with milliseconds.
    const Case cases[] = {
        {"and of none", ThingFilter(std::vector<ThingFilter>{}), {{"AND", json::array()}}, {{"AND", json::array()}}},
        {"and absent", ThingFilter(std::nullopt), json::object(), json::object()},
        {"external id only", ThingFilter({.externalId_like = "EXT"}), json::object(), {{"externalId_like", "EXT"}}},
        {"metadata without language", ThingFilter({.metadata = Metadata("color", std::nullopt, "red")}),
         {{"metadata", {{"key", "color"}, {"language", nullptr}, {"value", "red"}}}},
         {{"metadata", {{"key", "color"}, {"language", nullptr}, {"value", "red"}}}}},
        {"metadata_like", ThingFilter({.metadata_like = Metadata("color", "fr", "rou")}),
         {{"metadata_like", {{"key", "color"}, {"language", "fr"}, {"value", "rou"}}}}, json::object()},
        {"values of every type",
         ThingFilter({.id_in = std::vector<std::string>{}, .vxcode_exists = false, .labels_in = std::vector<std::string>{"x"},
                      .creationDate_gte = may6}),
         {{"id_in", json::array()}, {"vxcode_exists", false}, {"labels_in", {"x"}}, {"creationDate_gte", "2024-05-06T07:08:09.010Z"}},
         {{"labels_in", {"x"}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto thing = empty;
        // update replaces whole top-level members, so each case's expected JSON is the empty
        // filter's JSON with those members swapped in.
        thing.update(c.thingMembers);
        EXPECT_EQ(sent(c.filter), thing);
        auto shape = sentToShapes(ThingFilter());
        shape.update(c.shapeMembers);
        EXPECT_EQ(sentToShapes(c.filter), shape);
    }
}

TEST(ThingFilterTest, SubFiltersConvertAtEveryLevel)
{
    const ThingFilter inner({.vxcode = "AB12CD34E", .workspace = "rq:workspace#1"});
    const ThingFilter withAnd({.and_ = std::vector<ThingFilter>{inner}, .name_like = "pump"});
    const ThingFilter outer({.or_ = std::vector<ThingFilter>{withAnd, ThingFilter({.labels_in = std::vector<std::string>{"x"}})}});

    const auto thing = sent(outer);
    ASSERT_EQ(thing["OR"].size(), 2u);
    EXPECT_EQ(thing["OR"][0]["name_like"], "pump");
    EXPECT_EQ(thing["OR"][0]["AND"][0]["vxcode"], "AB12CD34E");
    // Nested filters convert with the same rules, so a sub-filter also carries all 42 members.
    EXPECT_EQ(thing["OR"][0]["AND"][0].size(), 42u);
    EXPECT_EQ(thing["OR"][1]["labels_in"], json::array({"x"}));

    const auto shape = sentToShapes(outer);
    EXPECT_EQ(shape["OR"][0]["name_like"], "pump");
    // A sub-filter in the shape input keeps only the shape fields: its vxcode is dropped and its
    // workspace kept.
    EXPECT_EQ(shape["OR"][0]["AND"][0], (json{{"externalId_like", nullptr},
                                              {"workspace", "rq:workspace#1"},
                                              {"name_like", nullptr},
                                              {"metadata", nullptr},
                                              {"labels_in", nullptr}}));
}

TEST(ThingFilterTest, RoundTripsThroughTheQueryInputAndJSON)
{
    const auto filter = everyKind();
    auto criteria = filter.criteria();
    // The thing query input has no externalId_like, so a round trip through it loses that
    // criterion. The expected filter drops it too, and the inequality below shows that it was
    // lost.
    criteria.externalId_like.reset();
    EXPECT_EQ(ThingFilter(filter.queryFilter()), ThingFilter(criteria));
    EXPECT_NE(ThingFilter(filter.queryFilter()), filter);

    const auto encoded = filter.toJSON();
    EXPECT_EQ(encoded["creationDate_lt"], "2024-05-06T07:08:09.010Z");
    // JSON leaves out absent members, including a metadata filter's null language, but keeps empty
    // strings and empty lists.
    EXPECT_EQ(encoded["metadata"], (json{{"key", "color"}, {"value", "red"}}));
    EXPECT_EQ(encoded["name_like"], "");
    EXPECT_EQ(encoded["OR"][1], (json{{"AND", json::array()}}));
    EXPECT_EQ(ThingFilter::fromJSON(encoded).value(), filter);
    EXPECT_EQ(ThingFilter().toJSON(), json::object());

    // The caller's date form: seconds since the epoch.
    const ThingFilter::DateForm seconds{
        [](TimePoint date) { return json(std::chrono::duration_cast<std::chrono::seconds>(date.time_since_epoch()).count()); },
        [](const json& value) -> std::expected<TimePoint, DecodingError> {
            if (!value.is_number_integer())
                return std::unexpected(DecodingError::couldNotConvert(value, "seconds"));
            return TimePoint(std::chrono::seconds(value.get<long>()));
        }};
    // With a DateForm that writes integer seconds, dates encode as numbers; the default form
    // writes text.
    const ThingFilter dated({.lastPairDate = TimePoint(std::chrono::seconds(1714979289))});
    EXPECT_EQ(dated.toJSON(seconds), (json{{"lastPairDate", 1714979289}}));
    EXPECT_EQ(ThingFilter::fromJSON(dated.toJSON(seconds), seconds).value(), dated);
    // Text written by the default form is not an integer, so the seconds decoder refuses it.
    EXPECT_FALSE(ThingFilter::fromJSON(dated.toJSON(), seconds));
}

TEST(ThingFilterTest, DecodingReadsKnownMembersAndFailsAsAWhole)
{
    // A filter holding only an AND list decodes to the list constructor and encodes back to the
    // same JSON.
    const auto both = ThingFilter::fromJSON(json::parse(R"({"AND": [{"name_like": "pump"}, {"vxcode_exists": true}]})"));
    ASSERT_TRUE(both);
    EXPECT_EQ(*both, ThingFilter(std::vector<ThingFilter>{ThingFilter::filter("pump"), ThingFilter({.vxcode_exists = true})}));
    EXPECT_EQ(both->toJSON(), json::parse(R"({"AND": [{"name_like": "pump"}, {"vxcode_exists": true}]})"));

    struct Case {
        const char* json;
        bool decodes;
    };
    // A member of the wrong type fails the whole decode, even deep inside OR, and an AND that is
    // not a list fails too. Metadata needs both a key and a value. Unknown or null members are
    // ignored, and dates with an offset are accepted.
    const Case cases[] = {
        {R"({"vxcode_exists": "yes"})", false},
        {R"({"name": 3})", false},
        {R"({"labels_in": ["a", 1]})", false},
        {R"({"creationDate": "06/05/2024"})", false},
        {R"({"metadata": {"value": "red"}})", false},
        {R"({"metadata": {"key": "color"}})", false},
        {R"({"OR": [{"name": 3}]})", false},
        {R"({"AND": {"name": "x"}})", false},
        {R"([])", false},
        {R"({"metadata": {"key": "color", "language": null, "value": "red"}, "name": null, "unknown": 1})", true},
        {R"({"creationDate_gte": "2024-05-06T07:08:09+02:00", "externalId_like": "EXT"})", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        EXPECT_EQ(ThingFilter::fromJSON(json::parse(c.json)).has_value(), c.decodes);
    }
    // cases[9] is the entry that decodes despite a null name and an unknown member. Reordering the
    // cases changes what this line reads.
    const auto kept = ThingFilter::fromJSON(json::parse(cases[9].json)).value();
    // The null name leaves no criterion, and the metadata's null language becomes nullopt.
    EXPECT_EQ(kept, ThingFilter({.metadata = Metadata("color", std::nullopt, "red")}));
}

TEST(ThingFilterTest, DecodingRefusesNestingBeyondTheBound)
{
    // Wraps the innermost filter in the given number of single-element AND or OR lists.
    const auto nested = [](int levels, const char* key) {
        json filter = {{"name_like", "deepest"}};
        for (int i = 0; i < levels; ++i) {
            json wrapper;
            wrapper[key].push_back(std::move(filter));
            filter = std::move(wrapper);
        }
        return filter;
    };
    // Exactly maximumNesting wrappers decode and one more fails, for either key. A very deep input
    // must also fail with an error.
    EXPECT_TRUE(ThingFilter::fromJSON(nested(ThingFilter::maximumNesting, "AND")));
    EXPECT_TRUE(ThingFilter::fromJSON(nested(ThingFilter::maximumNesting, "OR")));
    EXPECT_FALSE(ThingFilter::fromJSON(nested(ThingFilter::maximumNesting + 1, "OR")));
    EXPECT_FALSE(ThingFilter::fromJSON(nested(20000, "AND")));
}

TEST(ThingFilterTest, InputsOutsideTheContractLeaveCriteriaEmpty)
{
    // Every field absent, as a hand-built input leaves them.
    EXPECT_EQ(ThingFilter(ThingAPI::ThingFilter()), ThingFilter());

    // A metadata input without a text key is no criterion; the other fields
    // of the input still are.
    const auto input = ThingAPI::ThingFilter(InputMap::fromJSON(json{
        {"metadata", {{"value", "red"}, {"language", nullptr}}},
        {"metadata_ne", {{"key", 1}, {"value", "red"}}},
        {"metadata_lt", {{"key", "size"}, {"value", "9"}}},
        {"vxcode_exists", "yes"},
        {"name", "Pump"},
        {"OR", nullptr}}));
    // Fields of the wrong shape are skipped one by one: the metadata without a key, the one whose
    // key is a number, the text vxcode_exists and the null OR. The name and the metadata_lt
    // without a language are kept.
    EXPECT_EQ(ThingFilter(input), ThingFilter({.name = "Pump", .metadata_lt = Metadata("size", std::nullopt, "9")}));
}

TEST(ThingSortTest, DecodingTriesNameThenUniqueIdThenCreationDate)
{
    struct Case {
        const char* json;
        std::optional<ThingSort> sort;
    };
    // The key order is fixed by the decoder, not by the JSON. name beats creationDate when both
    // are present, a non-direction value is skipped, unknown keys are ignored and lowercase
    // direction text fails.
    const Case cases[] = {
        {R"({"name": "DESC"})", ThingSort::name(SortableDirection::desc)},
        {R"({"uniqueId": "ASC"})", ThingSort::uniqueId(SortableDirection::asc)},
        {R"({"creationDate": "DESC", "name": "ASC"})", ThingSort::name(SortableDirection::asc)},
        {R"({"name": 1, "uniqueId": "DESC"})", ThingSort::uniqueId(SortableDirection::desc)},
        {R"({"name": null, "vxcode": "ASC", "creationDate": "ASC"})", ThingSort::creationDate(SortableDirection::asc)},
        {R"({})", std::nullopt},
        {R"({"name": "desc"})", std::nullopt},
        {R"({"vxcode": "ASC"})", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        const auto decoded = ThingSort::fromJSON(json::parse(c.json));
        if (c.sort) {
            EXPECT_EQ(decoded.value(), *c.sort);
        } else {
            // An object that names no decodable sort fails with the CodingError alternative.
            ASSERT_FALSE(decoded);
            EXPECT_TRUE(std::holds_alternative<ThingSort::CodingError>(decoded.error()));
        }
    }
    // Input that is not an object fails with the DecodingError alternative instead.
    const auto notAnObject = ThingSort::fromJSON(json::array({json{{"name", "ASC"}}}));
    ASSERT_FALSE(notAnObject);
    EXPECT_TRUE(std::holds_alternative<DecodingError>(notAnObject.error()));
}

TEST(ThingSortTest, EveryValueConvertsAndRoundTrips)
{
    const auto all = ThingSort::allCases();
    // Three cases times two directions gives six; index 3 is the second case descending.
    ASSERT_EQ(all.size(), 6u);
    EXPECT_EQ(all.front(), ThingSort::name(SortableDirection::asc));
    EXPECT_EQ(all[3], ThingSort::uniqueId(SortableDirection::desc));
    for (const auto& sort : all)
        EXPECT_EQ(ThingSort::fromJSON(sort.toJSON()).value(), sort);
    EXPECT_EQ(ThingSort::creationDate(SortableDirection::asc).toJSON(), (json{{"creationDate", "ASC"}}));

    const auto input = ThingSort::uniqueId(SortableDirection::desc).querySort();
    // The sort input sends only the chosen case's member.
    EXPECT_EQ(input.inputFields().jsonValue(), (json{{"uniqueId", "DESC"}}));
    EXPECT_EQ(input.uniqueId().value(), ThingAPI::SortDirection::desc);

    const auto shapes = ThingShapeSort::allCases();
    ASSERT_EQ(shapes.size(), 6u);
    EXPECT_EQ(shapes.front(), ThingShapeSort::name(SortableDirection::asc));
    // Shape sorts use the same order, so index 2 is the second case ascending.
    EXPECT_EQ(shapes[2], ThingShapeSort::externalId(SortableDirection::asc));
    EXPECT_EQ(ThingShapeSort::externalId(SortableDirection::asc).sort().inputFields().jsonValue(), (json{{"externalId", "ASC"}}));
    EXPECT_EQ(ThingShapeSort::creationDate(SortableDirection::desc).sort().creationDate().value(), ThingAPI::SortDirection::desc);
}

TEST(ThingSortTest, SortableDirectionJSONIsItsExactRawText)
{
    EXPECT_EQ(jsonValue(SortableDirection::desc), "DESC");
    EXPECT_EQ(decodeSortableDirection(json("ASC")).value(), SortableDirection::asc);
    // Only the exact uppercase text decodes; other casings, numbers and null are refused.
    for (const auto& bad : {json("asc"), json("Desc"), json(1), json(nullptr)})
        EXPECT_FALSE(decodeSortableDirection(bad)) << bad;
}

} // namespace
} // namespace plexa
