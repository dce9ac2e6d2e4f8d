/*
 * Checks how attribute fragments become localized attributes and dictionaries, and how a localized
 * value becomes a list of per-language string inputs.
 */
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "services/api/ThingAPI.h"
#include "services/thing/LocalizedAttributes.h"

namespace plexa {
namespace {

using nlohmann::json;
using Value = ThingAPI::AttributeFragment::Value;

// Builds a fragment from a key, an optional default value and its per-language values.
ThingAPI::AttributeFragment fragment(const std::string& key, std::optional<std::string> value, std::vector<Value> values)
{
    return ThingAPI::AttributeFragment(key, std::move(value), std::move(values));
}

TEST(LocalizedAttributesTest, AttributesReadTheirDefaultAndLanguages)
{
    // A fragment with no default reads as the empty string. An element without a language is
    // dropped rather than taken as the default.
    const auto attribute = localizedAttribute(fragment("color", std::nullopt, {Value("fr", "A"), Value(std::nullopt, "B")}));
    EXPECT_EQ(attribute, LocalizedAttribute<std::string>("color", "", {{"fr", "A"}}));

    // A later element of the same language wins; one whose language is not
    // text is skipped.
    auto odd = fragment("size", "10", {Value("fr", "dix"), Value("fr", "10"), Value("de", "zehn")});
    auto fields = odd.resultFields();
    // Overwrites the third element's language with a number in the raw result fields, which the
    // typed fragment could not express.
    fields["values"][2]["language"] = 7;
    EXPECT_EQ(localizedAttribute(ThingAPI::AttributeFragment(ResultMap(fields))),
              LocalizedAttribute<std::string>("size", "10", {{"fr", "10"}}));
}

TEST(LocalizedAttributesTest, DictionariesKeepTheLastAttributeOfAKey)
{
    EXPECT_EQ(localizedDictionary({}).count(), 0u);
    // The second "color" replaces the first one whole: its French value is gone, not merged.
    const auto dictionary = localizedDictionary({fragment("color", "red", {Value("fr", "rouge")}),
                                                 fragment("size", std::nullopt, {}),
                                                 fragment("color", "blue", {})});
    EXPECT_EQ(dictionary.count(), 2u);
    EXPECT_EQ(dictionary.localizedValue("color"), LocalizedValue<std::string>("blue"));
    EXPECT_EQ(dictionary.localizedValue("size"), LocalizedValue<std::string>(""));
}

TEST(LocalizedAttributesTest, ValuesBecomeInputsLanguagesFirstThenTheDefault)
{
    // The default's input carries no language member at all, rather than a null one.
    const auto inputs = toI18NStringInputs(LocalizedValue<std::string>("B", {{"fr", "A"}}));
    ASSERT_EQ(inputs.size(), 2u);
    EXPECT_EQ(inputs[0].inputFields().jsonValue(), (json{{"language", "fr"}, {"value", "A"}}));
    EXPECT_EQ(inputs[1].inputFields().jsonValue(), (json{{"value", "B"}}));
    EXPECT_TRUE(inputs[1].language().isAbsent());
    EXPECT_EQ(toI18NStringInputs(LocalizedValue<std::string>("only")).size(), 1u);
}

} // namespace
} // namespace plexa
