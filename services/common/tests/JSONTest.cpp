/*
 * Checks the JSON wrapper and the decoding helpers. JSON::init and JSON::make accept only lists
 * and objects; a list holding NaN or binary is refused, while inside a JSON value those become
 * null at any depth. Int64Scalar writes a signed 64-bit value as text and reads it back only from
 * a JSON integer in range. listFromJSONValue and mapFromJSONValue decode collections through a
 * per-element decoder, and the object and text functions here serve as those decoders.
 */
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "services/common/JSON.h"

namespace plexa {
namespace {

using nlohmann::json;

// init returns an expected holding a pointer, and make gives a null pointer for the same
// rejections.
TEST(JSONTest, InitKeepsListsAndObjectsOnly)
{
    const auto list = JSON::init(json::array({1, "a"}));
    ASSERT_TRUE(list.has_value());
    EXPECT_EQ((*list)->array(), json::array({1, "a"}).get<JSON::Array>());
    EXPECT_FALSE((*list)->dictionary());

    const auto object = JSON::init(json{{"k", 1}});
    ASSERT_TRUE(object.has_value());
    EXPECT_FALSE((*object)->array());
    EXPECT_EQ((*object)->dictionary()->at("k"), 1);

    for (const json& value : {json("text"), json(3), json(nullptr), json(true)}) {
        SCOPED_TRACE(value.dump());
        const auto rejected = JSON::init(value);
        ASSERT_FALSE(rejected.has_value());
        // The error text must name JSON.
        EXPECT_NE(rejected.error().description().find("JSON"), std::string::npos);
        EXPECT_EQ(JSON::make(value), nullptr);
    }
}

TEST(JSONTest, MakeRefusesAListWithAValueThatCannotBeEncoded)
{
    // Nested objects and empty lists are accepted; only NaN or binary elements make make() refuse
    // the list.
    EXPECT_NE(JSON::make(json::array({1, {{"a", 2}}, json::array()})), nullptr);
    EXPECT_EQ(JSON::make(json::array({1, std::numeric_limits<double>::quiet_NaN()})), nullptr);
    EXPECT_EQ(JSON::make(json::array({json::binary({1, 2})})), nullptr);
}

TEST(JSONTest, ValuesThatCannotBeEncodedBecomeNullAtAnyDepth)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    JSON::Dictionary dictionary = {
        {"a", {{"b", 1}, {"deep", {{"bad", nan}, {"ok", "x"}}}}},
        {"c", json::binary({1, 2, 3})},
        {"list", json::array({1, std::numeric_limits<double>::infinity(), {{"d", json::binary({})}}})},
        {"n", nullptr},
        {"f", 1.5},
    };
    const json expected = {
        {"a", {{"b", 1}, {"deep", {{"bad", nullptr}, {"ok", "x"}}}}},
        {"c", nullptr},
        {"list", json::array({1, nullptr, {{"d", nullptr}}})},
        {"n", nullptr},
        {"f", 1.5},
    };
    // Both the member jsonValue() and the static convert() must give the same nulled tree.
    EXPECT_EQ(JSON(dictionary).jsonValue(), expected);
    EXPECT_EQ(JSON::convert(dictionary), expected);

    const JSON list(JSON::Array{json::binary({}), 2, {{"e", nan}}});
    EXPECT_EQ(list.jsonValue(), json::array({nullptr, 2, {{"e", nullptr}}}));
    // A NaN at the top has nothing to be nested in, so convert gives no value rather than null.
    EXPECT_FALSE(JSON::convert(json(nan)).has_value());
    EXPECT_EQ(JSON::convert(json("t")), json("t"));
}

TEST(JSONTest, Int64IsWrittenAsTextAndReadOnlyFromAnInteger)
{
    EXPECT_EQ(Int64Scalar::jsonValue(1234), json("1234"));
    EXPECT_EQ(Int64Scalar::jsonValue(-5), json("-5"));
    // The lowest value must come out as exact text, with no loss through a double.
    EXPECT_EQ(Int64Scalar::jsonValue(INT64_MIN), json("-9223372036854775808"));

    EXPECT_EQ(Int64Scalar::init(json(1234)), 1234);
    EXPECT_EQ(Int64Scalar::init(json(INT64_MIN)), INT64_MIN);
    // The parsed largest value is read back whole. One more than it, below, is refused as out of
    // range.
    EXPECT_EQ(Int64Scalar::init(json::parse("9223372036854775807")), INT64_MAX);
    // Text, fractions, 12.0 despite being whole, out-of-range numbers, null and lists are all
    // refused.
    for (const json& value : {json("1234"), json(12.5), json(12.0), json::parse("9223372036854775808"), json(nullptr),
                              json::array({1})}) {
        SCOPED_TRACE(value.dump());
        const auto rejected = Int64Scalar::init(value);
        ASSERT_FALSE(rejected.has_value());
        EXPECT_NE(rejected.error().description().find("Int64"), std::string::npos);
    }
}

// Decoder for the list tests: an object becomes a Dictionary, and anything else gives
// couldNotConvert.
std::expected<JSON::Dictionary, DecodingError> object(const json& value)
{
    if (!value.is_object())
        return std::unexpected(DecodingError::couldNotConvert(value, "Dictionary"));
    return value.get<JSON::Dictionary>();
}

// Decoder that accepts only JSON strings.
std::expected<std::string, DecodingError> text(const json& value)
{
    if (!value.is_string())
        return std::unexpected(DecodingError::couldNotConvert(value, "String"));
    return value.get<std::string>();
}

TEST(JSONTest, ListsReadASingleObjectAsOneElement)
{
    // A bare object is read as a list of one element.
    const auto one = listFromJSONValue<JSON::Dictionary>(json{{"id", 1}}, object);
    ASSERT_TRUE(one.has_value());
    ASSERT_EQ(one->size(), 1u);
    EXPECT_EQ(one->front().at("id"), 1);

    const auto two = listFromJSONValue<JSON::Dictionary>(json::array({{{"id", 1}}, {{"id", 2}}}), object);
    ASSERT_TRUE(two.has_value());
    EXPECT_EQ(two->size(), 2u);

    // Text elements cannot hold an object, a list with a wrong element fails whole.
    EXPECT_FALSE(listFromJSONValue<std::string>(json{{"id", 1}}, text).has_value());
    EXPECT_FALSE(listFromJSONValue<std::string>(json::array({"a", 1}), text).has_value());
    // A bare string is not wrapped into a one-element list.
    EXPECT_FALSE(listFromJSONValue<std::string>(json("a"), text).has_value());
}

// Every value must decode, and an array is refused even if its elements would.
TEST(JSONTest, MapsReadOnlyObjectsOfTheValueType)
{
    const auto map = mapFromJSONValue<std::string>(json{{"a", "x"}, {"b", "y"}}, text);
    ASSERT_TRUE(map.has_value());
    EXPECT_EQ(map->at("b"), "y");
    EXPECT_FALSE(mapFromJSONValue<std::string>(json{{"a", 1}}, text).has_value());
    EXPECT_FALSE(mapFromJSONValue<std::string>(json::array({"a"}), text).has_value());
}

} // namespace
} // namespace plexa
