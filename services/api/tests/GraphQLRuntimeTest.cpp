/*
 * Tests the GraphQL runtime helpers shown through the graphql namespace: fullDocument appending
 * fragment definitions to an operation text, validate checking a JSON answer against a selection
 * list, scalar types reading answer JSON and writing request JSON, and InputMap keeping ordered
 * entries. TestFragment builds fragments whose selection lists spread other fragments, so A
 * spreads C then B, and B spreads C. Each test builds its own selections and shares no state with
 * the others.
 */
#include <string>

#include <gtest/gtest.h>

#include "services/api/GraphQL.h"

namespace plexa {
namespace {

using nlohmann::json;

// Fragments as the generator writes them: A spreads C and B, B spreads C.
template <char Name, class... Spreads>
struct TestFragment : ResultView {
    // A one-character, null-terminated array in static storage, so fragmentName can be a
    // string_view onto it; for 'A' it reads "A".
    static constexpr char nameText[] = {Name, '\0'};
    static constexpr std::string_view fragmentName{nameText};
    static const std::string& fragmentText()
    {
        // Built once on the first call, so every call returns the same string. It ends at "}" with
        // no trailing newline, which is why the expected documents below join texts directly.
        static const std::string text = std::string("fragment ") + Name + " on T {\n  id\n}";
        return text;
    }
    static graphql::SelectionList selectionList()
    {
        // Every fragment selects a non-null "id" and then spreads its Spreads in the order given,
        // so A's list is id, C, B.
        return {graphql::field("id", graphql::nonNull(graphql::scalar<graphql::Text>())), graphql::fragment<Spreads>()...};
    }
};
using C = TestFragment<'C'>;
using B = TestFragment<'B', C>;
using A = TestFragment<'A', C, B>;
using D = TestFragment<'D'>;

// Trace: the operation spreads A and D directly (A twice), so they come first in order of
// appearance. A's spreads then add C and B. B's spread of C and the second A add nothing, giving
// A, D, C, B.
TEST(GraphQLRuntimeTest, FullDocumentAppendsEachFragmentOnceLevelByLevel)
{
    using namespace graphql;
    // The operation spreads A, then D inside a nested field, then A again.
    const SelectionList root = {
        fragment<A>(),
        field("items", nonNull(list(nonNull(object({field("__typename", scalar<Text>()), fragment<D>(), fragment<A>()}))))),
    };
    EXPECT_EQ(fullDocument("query Q {\n  x\n}", root),
              "query Q {\n  x\n}" + A::fragmentText() + D::fragmentText() + C::fragmentText() + B::fragmentText());
    // With no fragment spreads, the operation text comes back unchanged.
    EXPECT_EQ(fullDocument("query Q {\n  x\n}", {field("x", scalar<Text>())}), "query Q {\n  x\n}");
}

TEST(GraphQLRuntimeTest, ValidationFollowsConditionsAndSpreads)
{
    using namespace graphql;
    // Selects roles only under the "withRoles" condition, urls for Image and label for any other
    // type, and id through C.
    const SelectionList selections = {
        field("__typename", nonNull(scalar<Text>())),
        include("withRoles", {field("roles", nonNull(list(nonNull(scalar<Text>()))))}),
        typeCondition({{"Image", {field("urls", nonNull(list(nonNull(scalar<Text>()))))}}},
                      {field("label", nonNull(scalar<Text>()))}),
        fragment<C>(),
    };
    // Case by case: roles may be absent (row 1), but when present they are still type-checked (row
    // 3). An Image needs urls, not label (row 4). Other types need label (row 5). Id from C is
    // required (row 6). An array root fails (row 7).
    const struct {
        json answer;
        bool valid;
    } cases[] = {
        {{{"__typename", "Image"}, {"urls", json::array({"u"})}, {"id", "1"}}, true},
        {{{"__typename", "Image"}, {"urls", json::array({"u"})}, {"id", "1"}, {"roles", json::array({"a"})}}, true},
        {{{"__typename", "Image"}, {"urls", json::array({"u"})}, {"id", "1"}, {"roles", json::array({1})}}, false},
        {{{"__typename", "Image"}, {"label", "x"}, {"id", "1"}}, false},
        {{{"__typename", "Label"}, {"label", "x"}, {"id", "1"}}, true},
        {{{"__typename", "Label"}, {"label", "x"}}, false},
        {json::array(), false},
    };
    for (const auto& c : cases) {
        // Prints the answer on failure, so the failing row can be told apart.
        SCOPED_TRACE(c.answer.dump());
        EXPECT_EQ(validate(selections, c.answer).has_value(), c.valid);
    }
}

TEST(GraphQLRuntimeTest, ScalarsReadAndWriteTheirWireForms)
{
    using namespace graphql;
    // 64-bit integers: integers in answers, decimal text in requests.
    EXPECT_EQ(writeInput<Int64>(-9007199254740993), "-9007199254740993");
    // The request form is decimal text; INT64_MAX itself parses.
    EXPECT_EQ(readInput<Int64>(json("9223372036854775807")), INT64_MAX);
    // Text with a trailing non-digit is refused rather than read as 12.
    EXPECT_FALSE(readInput<Int64>(json("12a")));
    // A JSON number is refused in the request form, which must be text.
    EXPECT_FALSE(readInput<Int64>(json(12)));
    // The answer form is the reverse: a JSON integer is read, and the text "12" is refused.
    EXPECT_EQ(Int64::read(json(12), nullptr), 12);
    EXPECT_FALSE(Int64::read(json("12"), nullptr));
    EXPECT_FALSE(Int64::read(json(1.5), nullptr));
    // 18446744073709551615 is 2^64-1, above INT64_MAX, so the unsigned JSON value is refused.
    EXPECT_FALSE(Int64::read(json(18446744073709551615u), nullptr));
    // Plain Int writes a JSON number, not text.
    EXPECT_EQ(writeInput<Int>(7), 7);

    // A whole JSON number is accepted where a Float is expected.
    EXPECT_EQ(Float::read(json(2), nullptr), 2.0);
    EXPECT_FALSE(Text::read(json(2), nullptr));
    EXPECT_FALSE(Boolean::read(json("true"), nullptr));
    // A date-only text is refused, while a full timestamp with a time and a Z zone is accepted.
    EXPECT_FALSE(DateTime::read(json("2024-02-30"), nullptr));
    EXPECT_TRUE(DateTime::read(json("2024-02-03T04:05:06Z"), nullptr));
    // A JSON string whose content looks like an object is not read as a JSON value.
    EXPECT_FALSE(JSONValue::read(json("{}"), nullptr));

    // Under Optional, a null element becomes nullopt instead of failing the list.
    const auto list = List<Optional<Text>>::read(json::array({"a", nullptr}), nullptr);
    ASSERT_TRUE(list);
    EXPECT_EQ(*list, (std::vector<std::optional<std::string>>{"a", std::nullopt}));
    // Without Optional, one null element fails the whole list.
    EXPECT_FALSE(List<Text>::read(json::array({"a", nullptr}), nullptr));
    // Each Int64 element is written in its decimal text form.
    EXPECT_EQ(writeInput<List<Int64>>({1, 2}), json::array({"1", "2"}));
}

TEST(GraphQLRuntimeTest, InputMapReplacesInPlaceAndLeavesOutEmptyEntries)
{
    // "b" holds nullopt: it counts as an entry but is left out of jsonValue.
    InputMap map{{"a", json(1)}, {"b", std::nullopt}};
    // Replaces "a" in place, so it stays first. A JSON null is a value, unlike nullopt, so "a" is
    // written as null.
    map.set("a", json(nullptr));
    // A new key goes after the existing entries.
    map.set("c", json("x"));
    ASSERT_EQ(map.entries().size(), 3u);
    EXPECT_EQ(map.entries()[0].first, "a");
    EXPECT_TRUE(map.contains("b"));
    EXPECT_FALSE(map.contains("d"));
    EXPECT_EQ(map.jsonValue(), (json{{"a", nullptr}, {"c", "x"}}));
    EXPECT_EQ(InputMap::fromJSON(json{{"k", 1}}).jsonValue(), (json{{"k", 1}}));
}

} // namespace
} // namespace plexa
