/*
 * Tests localized values against the user's preferred languages. The fixture clears LANGUAGE,
 * LC_ALL, LC_MESSAGES and LANG, lets each test set LANGUAGE, and restores the saved values
 * afterwards. Reading takes the translation stored under the first preferred language's lowercase
 * code, or else the default. Writing changes only that translation if it exists, or else the
 * default. LocalizedAttribute pairs a key with such a value, LocalizedDictionary maps keys to
 * them, and all three round-trip through a JSON form that is read strictly.
 */
#include <cstdlib>
#include <vector>

#include <gtest/gtest.h>

#include "services/common/Localized.h"

namespace plexa {
namespace {

using nlohmann::json;
using Text = LocalizedValue<std::string>;

// Sets the user's preferred languages for one test.
class LocalizedTest : public ::testing::Test {
protected:
    // Saves each variable before unsetting it, so TearDown can put it back. With all four cleared,
    // only the LANGUAGE a test sets decides.
    void SetUp() override
    {
        for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) {
            if (const char* value = std::getenv(name))
                saved.emplace_back(name, value);
            unsetenv(name);
        }
    }
    // LANGUAGE is unset first because a test may have set it. A saved LANGUAGE is then put back
    // with the others.
    void TearDown() override
    {
        unsetenv("LANGUAGE");
        for (const auto& [name, value] : saved)
            setenv(name.c_str(), value.c_str(), 1);
    }
    // Overwrites LANGUAGE, so consecutive calls within one test replace each other.
    static void language(const char* tag) { setenv("LANGUAGE", tag, 1); }

    std::vector<std::pair<std::string, std::string>> saved;
};

TEST_F(LocalizedTest, LanguageCodeIsTheFirstPreferredLanguageOnly)
{
    struct Case {
        const char* preferred;
        std::string code;
    };
    // The code is the lowercased part before "-", "_" or ".". With a colon list such as "de:fr",
    // only the first entry counts.
    for (const auto& c : std::vector<Case>{{"fr-CA", "fr"}, {"en", "en"}, {"zh-Hans-CN", "zh"}, {"pt_BR.UTF-8", "pt"},
                                           {"DE", "de"}, {"de:fr", "de"}}) {
        SCOPED_TRACE(c.preferred);
        language(c.preferred);
        EXPECT_EQ(currentLanguageCode(), c.code);
    }
}

TEST_F(LocalizedTest, ReadingFallsBackToTheDefault)
{
    struct Case {
        const char* preferred;
        Text::Values values;
        std::string expected;
    };
    // A "pt" key serves a pt-BR user, but a "pt-BR" key does not. Keys match case-sensitively
    // ("Fr" misses), and a second preference is never tried.
    const std::vector<Case> cases = {
        {"pt-BR", {{"pt", "Bomba"}}, "Bomba"},
        {"pt-BR", {{"pt-BR", "Bomba"}}, "Pump"},
        {"fr", {}, "Pump"},
        {"fr", {{"Fr", "Pompe"}}, "Pump"},
        {"de:fr", {{"fr", "Pompe"}}, "Pump"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.preferred);
        language(c.preferred);
        EXPECT_EQ(Text("Pump", c.values).value(), c.expected);
    }
}

TEST_F(LocalizedTest, WritingNeverAddsALanguage)
{
    // No "de" entry exists, so setValue replaces the default and leaves "fr" alone.
    language("de");
    Text red("Red", {{"fr", "Rouge"}});
    red.setValue("Rot");
    EXPECT_EQ(red, Text("Rot", {{"fr", "Rouge"}}));

    language("fr");
    Text french("Red", {{"fr", "Rouge"}});
    // The "fr" entry exists, so setValue changes it and the default stays "Red".
    french.setValue("Vert");
    EXPECT_EQ(french, Text("Red", {{"fr", "Vert"}}));

    Text plain("Red");
    plain.setValue("Blue");
    EXPECT_EQ(plain, Text("Blue"));
    // count() counts translations only, not the default.
    EXPECT_EQ(plain.count(), 0u);
}

TEST_F(LocalizedTest, LanguageEntries)
{
    Text value("Red");
    value.setValueForLanguage("fr", "Rouge");
    value.setValueForLanguage("de", "Rot");
    EXPECT_EQ(value.valueForLanguage("fr"), "Rouge");
    EXPECT_EQ(value.valueForLanguage("es"), std::nullopt);
    // Setting nullopt removes the entry, which leaves only "de", so it is first in iteration.
    value.setValueForLanguage("fr", std::nullopt);
    EXPECT_EQ(value.valueForLanguage("fr"), std::nullopt);
    EXPECT_EQ(value.count(), 1u);
    EXPECT_EQ(value.begin()->first, "de");

    // make maps nullopt to nullopt and a value to a default-only Text.
    EXPECT_EQ(Text::make(std::nullopt), std::nullopt);
    EXPECT_EQ(Text::make("x"), Text("x"));
    EXPECT_EQ(LocalizedAttribute<std::string>::make("k", std::nullopt), std::nullopt);

    // Equality compares maps, whatever the order of storing.
    Text other("Red");
    other.setValueForLanguage("es", "Rojo");
    other.setValueForLanguage("de", "Rot");
    value.setValueForLanguage("es", "Rojo");
    EXPECT_EQ(value, other);
}

TEST_F(LocalizedTest, AttributeValueGoesThroughItsLocalizedValue)
{
    language("fr");
    LocalizedAttribute<std::string> attribute("color", "Red", {{"fr", "Rouge"}});
    EXPECT_EQ(attribute.value(), "Rouge");
    // Under "fr" the attribute writes into its "fr" entry, just as a bare Text would.
    attribute.setValue("Vert");
    EXPECT_EQ(attribute.localizedValue(), Text("Red", {{"fr", "Vert"}}));
    attribute.setKey("colour");
    // The key takes part in equality, so the renamed attribute differs.
    EXPECT_NE(attribute, LocalizedAttribute<std::string>("color", "Red", {{"fr", "Vert"}}));
}

TEST_F(LocalizedTest, DictionaryWritesChangeOnlyExistingEntries)
{
    language("fr");
    LocalizedDictionary<std::string, std::string> dictionary;
    // A key with no entry is ignored by setValue, so the dictionary stays empty.
    dictionary.setValue("color", "Rouge");
    EXPECT_EQ(dictionary.count(), 0u);
    EXPECT_EQ(dictionary.value("color"), std::nullopt);

    dictionary.setLocalizedValue("color", Text("Red", {{"fr", "Rouge"}}));
    dictionary.setLocalizedValue("size", Text("Big"));
    EXPECT_EQ(dictionary.value("color"), "Rouge");
    // With no "fr" translation, the default of "size" is replaced.
    dictionary.setValue("size", "Grand");
    EXPECT_EQ(dictionary.localizedValue("size"), Text("Grand"));
    // nullopt removes the whole entry, leaving only "size".
    dictionary.setValue("color", std::nullopt);
    EXPECT_EQ(dictionary.localizedValue("color"), std::nullopt);
    EXPECT_EQ(dictionary.count(), 1u);
}

TEST_F(LocalizedTest, JSONFormWritesBothKeysAndReadsStrictly)
{
    LocalizedDictionary<std::string, std::string> dictionary;
    dictionary.setLocalizedValue("color", Text("Red", {{"fr", "Rouge"}, {"de", "Rot"}}));
    dictionary.setLocalizedValue("size", Text("Big"));
    // Each entry holds both defaultValue and values, with an empty object when there are no
    // translations.
    const json expected = {{"entries",
                            {{"color", {{"defaultValue", "Red"}, {"values", {{"fr", "Rouge"}, {"de", "Rot"}}}}},
                             {"size", {{"defaultValue", "Big"}, {"values", json::object()}}}}}};
    EXPECT_EQ(dictionary.toJSON(), expected);
    EXPECT_EQ((LocalizedDictionary<std::string, std::string>::fromJSON(expected)), dictionary);

    const LocalizedAttribute<std::string> attribute("color", "Red", {{"fr", "Rouge"}});
    const json attributeJSON = {{"key", "color"}, {"localizedValue", {{"defaultValue", "Red"}, {"values", {{"fr", "Rouge"}}}}}};
    EXPECT_EQ(attribute.toJSON(), attributeJSON);
    EXPECT_EQ(LocalizedAttribute<std::string>::fromJSON(attributeJSON), attribute);

    // Each of these is refused: a missing key, a wrong type for the default or a translation,
    // values as an array, or an array in place of the object.
    for (const json& bad : {json{{"defaultValue", "Red"}}, json{{"values", json::object()}},
                            json{{"defaultValue", 1}, {"values", json::object()}},
                            json{{"defaultValue", "Red"}, {"values", {{"fr", 1}}}},
                            json{{"defaultValue", "Red"}, {"values", json::array()}}, json::array()}) {
        SCOPED_TRACE(bad.dump());
        EXPECT_FALSE(Text::fromJSON(bad).has_value());
    }
    // An attribute needs its localizedValue, and dictionary entries must be localized objects
    // under a required "entries" key.
    EXPECT_FALSE(LocalizedAttribute<std::string>::fromJSON(json{{"key", "k"}}).has_value());
    EXPECT_FALSE((LocalizedDictionary<std::string, std::string>::fromJSON(json{{"entries", {{"k", "v"}}}}).has_value()));
    EXPECT_FALSE((LocalizedDictionary<std::string, std::string>::fromJSON(json::object()).has_value()));
}

} // namespace
} // namespace plexa
