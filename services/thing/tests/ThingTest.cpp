/*
 * Tests the Thing model on its own: its defaults, which fields equality compares, conversion from
 * a scenario answer, and how imageURL picks a localized image from the LANGUAGE environment
 * variable and turns it into a web or store address. PreferredLanguage sets LANGUAGE for one scope
 * and then restores it. ThingImageTest installs a store service and a signed-in user lookup, which
 * the store addresses are built from, and clears both afterwards.
 */
#include <cstdlib>

#include <gtest/gtest.h>

#include "services/api/ScenarioAPI.h"
#include "services/common/Network.h"
#include "services/common/Plexa.h"
#include "services/common/SignedInUser.h"
#include "services/store/StoreServiceImpl.h"
#include "services/thing/Thing.h"

namespace plexa {
namespace {

using Attribute = LocalizedAttribute<std::string>;

// The device's preferred languages for the life of a test.
class PreferredLanguage {
public:
    explicit PreferredLanguage(const char* language)
    {
        // Saves any current value so the destructor can put it back; the overwrite flag 1 replaces
        // an existing value.
        if (const char* saved = std::getenv("LANGUAGE")) saved_ = saved;
        setenv("LANGUAGE", language, 1);
    }
    ~PreferredLanguage()
    {
        // Restores the saved value, or removes the variable if it was unset, so later tests see
        // the environment unchanged.
        if (saved_)
            setenv("LANGUAGE", saved_->c_str(), 1);
        else
            unsetenv("LANGUAGE");
    }

private:
    std::optional<std::string> saved_;
};

std::shared_ptr<Thing> thing(std::optional<std::string> workspace = "ws1")
{
    // One attribute, k, with default v and French vf; the workspace defaults to ws1 and can be
    // null.
    return Thing::init("rq:thing:1", std::move(workspace), Attribute("rq:name", "Pump"),
                       Thing::Attributes({{"k", LocalizedValue<std::string>("v", {{"fr", "vf"}})}}));
}

TEST(ThingTest, StartsWithItsInitialValues)
{
    // Built from only an id and a name: every optional part is empty and there are no labels.
    const auto made = Thing::init("id", std::nullopt, Attribute("rq:name", "n"), std::nullopt);
    EXPECT_TRUE(made->labels().empty());
    EXPECT_FALSE(made->attributes());
    EXPECT_FALSE(made->image());
    EXPECT_FALSE(made->externalId());
    EXPECT_FALSE(made->uniqueId());
    EXPECT_FALSE(made->imageURL());
}

TEST(ThingTest, EqualityIgnoresOnlyTheExternalAndUniqueIds)
{
    const auto base = thing();
    // Each change is paired with whether the changed thing must still equal the base. Only the
    // external id and the unique id are ignored; the name's translations, the image, the
    // attributes and the labels all count.
    const std::vector<std::pair<std::function<void(Thing&)>, bool>> changes = {
        {[](Thing& t) { t.setExternalId("e"); }, true},
        {[](Thing& t) { t.setUniqueId(Attribute("rq:uid", "u")); }, true},
        {[](Thing& t) { t.setName(Attribute("rq:name", "Pump", {{"fr", "Pompe"}})); }, false},
        {[](Thing& t) { t.setImage(Attribute("rq:image", "a.png")); }, false},
        {[](Thing& t) { t.setAttributes(std::nullopt); }, false},
        {[](Thing& t) { t.setAttributes(Thing::Attributes({{"k", LocalizedValue<std::string>("v", {{"fr", "x"}})}})); }, false},
        {[](Thing& t) { t.setLabels({"b", "a"}); }, false},
    };
    for (size_t i = 0; i < changes.size(); ++i) {
        auto changed = thing();
        changes[i].first(*changed);
        EXPECT_EQ(*base == *changed, changes[i].second) << "change " << i;
    }
    // Label order matters: {a, b} is not equal to {b, a}.
    auto ab = thing();
    ab->setLabels({"a", "b"});
    auto ba = thing();
    ba->setLabels({"b", "a"});
    EXPECT_FALSE(*ab == *ba);
    // The workspace is compared, including null.
    EXPECT_FALSE(*thing("ws1") == *thing(std::nullopt));
    // So is the id.
    EXPECT_FALSE(*thing() == *Thing::init("rq:thing:2", "ws1", Attribute("rq:name", "Pump"), thing()->attributes()));
}

class ThingImageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Plexa::setStoreService(std::make_shared<StoreServiceImpl>(Network::make("https://%@plexa.test/", "vextra"), nullptr));
        setSignedInUserLookup([] { return SignedInUser{"acme"}; });
    }
    void TearDown() override
    {
        // Both are global, so they are cleared so that other tests are not affected.
        setSignedInUserLookup(nullptr);
        Plexa::setStoreService(nullptr);
    }
};

TEST_F(ThingImageTest, WebAddressesAsTheyAreAndStoredFilesThroughTheStore)
{
    struct Case {
        const char* language;
        Attribute image;
        std::optional<std::string> workspace;
        std::optional<std::string> expected;
    };
    const std::string store = "https://acme.plexa.test/store/data/document/name";
    // Rows in order: a web address is kept as it is; fr-CA picks the French value; an uppercase
    // HTTP is not taken as a web address and is appended raw to the store prefix; a path under a
    // workspace gets /workspace/ws1 and the space becomes %20; without a workspace the path is
    // used as it is; a malformed value gives no URL.
    const std::vector<Case> cases = {
        {"en", Attribute("rq:image", "http://img.test/a.png"), "ws1", "http://img.test/a.png"},
        {"fr-CA", Attribute("rq:image", "http://img.test/a.png", {{"fr", "https://img.test/fr.png"}}), "ws1",
         "https://img.test/fr.png"},
        // No region matching: fr-CA is looked up as "fr".
        {"fr-CA", Attribute("rq:image", "http://img.test/a.png", {{"fr-CA", "https://img.test/ca.png"}}), "ws1",
         "http://img.test/a.png"},
        {"en", Attribute("rq:image", "HTTP://img.test/a.png"), std::nullopt, store + "HTTP://img.test/a.png"},
        {"en", Attribute("rq:image", "/pics/a b.png"), "ws1", store + "/workspace/ws1/pics/a%20b.png"},
        {"en", Attribute("rq:image", "/pics/a.png"), std::nullopt, store + "/pics/a.png"},
        {"en", Attribute("rq:image", "http//not an address"), "ws1", std::nullopt},
    };
    for (const auto& c : cases) {
        // Scoped to one iteration, so each case's language is restored before the next case.
        PreferredLanguage language(c.language);
        auto pictured = thing(c.workspace);
        pictured->setImage(c.image);
        const auto url = pictured->imageURL();
        EXPECT_EQ(url ? std::optional(url->absoluteString()) : std::nullopt, c.expected) << c.image.localizedValue().defaultValue();
    }
    PreferredLanguage french("fr-CA");
    // The same lookup as imageURL: under fr-CA a "fr" key matches, while a "fr-CA" key does not
    // and the default is used.
    EXPECT_EQ(preferredLanguageValue("d", {{"fr", "f"}}), "f");
    EXPECT_EQ(preferredLanguageValue("d", {{"fr-CA", "f"}}), "d");
}

TEST(ThingTest, FromTheScenarioAnswerFoldsAttributeValues)
{
    const nlohmann::json answer = {
        {"__typename", "ThingData"},
        {"id", "rq:thing:9"},
        {"name", "Valve"},
        {"workspaceId", "rq:workspace:2"},
        {"image", "/pics/v.png"},
        {"attributes",
         {{{"__typename", "AttributeData"},
           {"key", "colour"},
           {"values",
            {{{"__typename", "I18NStringData"}, {"language", nullptr}, {"value", "first"}},
             {{"__typename", "I18NStringData"}, {"language", "fr"}, {"value", "rouge"}},
             {{"__typename", "I18NStringData"}, {"language", nullptr}, {"value", "red"}}}}},
          {{"__typename", "AttributeData"}, {"key", "empty"}, {"values", nlohmann::json::array()}},
          {{"__typename", "AttributeData"},
           {"key", "colour2"},
           {"values", {{{"__typename", "I18NStringData"}, {"language", "en"}, {"value", "blue"}}}}}}},
    };
    // colour has two values without a language, first and red; the later one, red, becomes the
    // default. "empty" has no values and gets an empty default, and colour2 has only English, so
    // its default is empty.
    const auto converted = Thing::init(ResultView(ResultMap(answer)));
    ASSERT_TRUE(converted) << converted.error().description();
    const auto& made = **converted;
    EXPECT_EQ(made.id(), "rq:thing:9");
    EXPECT_EQ(made.workspace(), "rq:workspace:2");
    EXPECT_EQ(made.name(), Attribute("rq:name", "Valve"));
    EXPECT_EQ(made.image(), Attribute("rq:image", "/pics/v.png"));
    ASSERT_TRUE(made.attributes());
    EXPECT_EQ(made.attributes()->localizedValue("colour"), LocalizedValue<std::string>("red", {{"fr", "rouge"}}));
    EXPECT_EQ(made.attributes()->localizedValue("empty"), LocalizedValue<std::string>(""));
    EXPECT_EQ(made.attributes()->localizedValue("colour2"), LocalizedValue<std::string>("", {{"en", "blue"}}));
    // A scenario answer carries no labels.
    EXPECT_TRUE(made.labels().empty());

    auto plain = answer;
    // A null image gives no image and no URL; an empty attribute list still gives an attribute
    // set, with zero entries.
    plain["image"] = nullptr;
    plain["attributes"] = nlohmann::json::array();
    const auto bare = Thing::init(ResultView(ResultMap(plain)));
    ASSERT_TRUE(bare);
    EXPECT_FALSE((*bare)->image());
    EXPECT_FALSE((*bare)->imageURL());
    ASSERT_TRUE((*bare)->attributes());
    EXPECT_EQ((*bare)->attributes()->count(), 0u);

    plain.erase("id");
    // Without an id the conversion fails.
    EXPECT_FALSE(Thing::init(ResultView(ResultMap(plain))));
}

} // namespace
} // namespace plexa
