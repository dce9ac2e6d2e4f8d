/*
 * Tests version text parsing and ordering, version JSON decoding and encoding, URIResolver driven
 * by a small grammar, message-color scaling and the device model identifier. Tables report each
 * failing row with its input.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <sys/utsname.h>

#include "services/common/UIColor.h"
#include "services/common/UIDevice.h"
#include "services/common/URIResolver.h"
#include "services/common/Versionning.h"

namespace plexa {
namespace {

TEST(VersionningTest, ReadsTexts)
{
    struct Case {
        const char* text;
        std::optional<Versionning> expected;
    };
    // Parts past the third are ignored, empty parts are skipped (1..2 reads as 1.2), and a patch
    // that is not a number reads 0. Major and minor must be numbers with at most one sign, no
    // space, and a value in range; a 30-digit major is refused.
    const Case cases[] = {
        {"1.2", Versionning(1, 2, 0)},
        {"1.2.3.4", Versionning(1, 2, 0)},
        {"1.2.x", Versionning(1, 2, 0)},
        {"1..2", Versionning(1, 2, 0)},
        {"+1.-2.3", Versionning(1, -2, 3)},
        {"01.02.03", Versionning(1, 2, 3)},
        {"1", std::nullopt},
        {"", std::nullopt},
        {"a.2.3", std::nullopt},
        {"1.b.3", std::nullopt},
        {"+-1.2.3", std::nullopt},
        {"1 .2.3", std::nullopt},
        {"123456789012345678901234567890.1.0", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Versionning::init(c.text), c.expected) << c.text;
    }
    // Leading zeros are dropped when the version is written back.
    EXPECT_EQ(Versionning::init("01.02.03")->stringValue(), "1.2.3");
}

TEST(VersionningTest, OrdersNumerically)
{
    // Parts compare as numbers: 9 < 10 in the minor part, though "9" sorts after "10" as text.
    EXPECT_LT(*Versionning::init("2.9.12"), *Versionning::init("2.10.3"));
    EXPECT_GT(*Versionning::init("2.0.10"), *Versionning::init("2.0.3"));
    EXPECT_FALSE(*Versionning::init("2.0.3") < *Versionning::init("2.0.3"));
    // "2.1" reads as 2.1.0, which is above 2.0.3.
    EXPECT_LT(*Versionning::init("2.0.3"), *Versionning::init("2.1"));
}

TEST(VersionningTest, DecodesOneTextAndEncodesKeyed)
{
    // The descriptions are compared exactly as written.
    const std::pair<nlohmann::json, std::string> failures[] = {
        {"7", "Version must be X.Y.Z. Not enought number separeted with dot."},
        {"a.1", "Major version could be converted to Int."},
        {"1.a", "Minor version could be converted to Int."},
    };
    for (const auto& [value, description] : failures) {
        const auto decoded = Versionning::initFrom(value);
        ASSERT_FALSE(decoded) << value;
        EXPECT_EQ(decoded.error().description(), description);
    }
    EXPECT_EQ(Versionning::initFrom(nlohmann::json("3.4.5")), Versionning(3, 4, 5));
    // encode writes an object with three keys, while decoding takes one string, so the encoded
    // form is refused.
    const auto encoded = Versionning(1, 2, 3).encode();
    EXPECT_EQ(encoded, (nlohmann::json{{"major", 1}, {"minor", 2}, {"patch", 3}}));
    EXPECT_FALSE(Versionning::initFrom(encoded));
}

// A grammar with one host, "list", that needs a "values" parameter.
struct ListLink {
    std::string host;
    std::string values;
    static std::string scheme() { return "halvane"; }
    // Answers in three ways. "broken" gives an error. Any host other than "list" gives an empty
    // optional, which the resolver reports as hostNotCompatible. Otherwise it returns the first
    // "values" item, or missingParameter when there is none.
    static std::expected<std::optional<ListLink>, URITypeError> parse(const std::string& host,
                                                                       const platform::URLComponents& components)
    {
        if (host == "broken") return std::unexpected(URITypeError::invalidParameter("values", "not a list"));
        if (host != "list") return std::optional<ListLink>();
        for (const auto& item : components.queryItems().value_or(std::vector<platform::URLQueryItem>{})) {
            if (item.name == "values") return std::optional<ListLink>(ListLink{host, item.value.value_or("")});
        }
        return std::unexpected(URITypeError::missingParameter("values"));
    }
};
// Checks at compile time that ListLink meets the resolver's grammar concept.
static_assert(URIComponants<ListLink>);

TEST(URIResolverTest, ResolvesThroughTheGrammar)
{
    // The path after the host is ignored, and the value keeps its own "=" because only the first
    // "=" separates name from value.
    const auto list = URIResolver<ListLink>::resolve("halvane://list/abc?values=a=1");
    ASSERT_TRUE(list);
    EXPECT_EQ(list->values, "a=1");

    struct Case {
        const char* url;
        URITypeError error;
        const char* description;
    };
    // The scheme must match in case, a URL needs a scheme, and a space makes it unreadable.
    // "halvane:list" has no host, so the grammar gets an empty one.
    const Case cases[] = {
        {"HALVANE://list?values=1", URITypeError::wrong(), "wrong"},
        {"//list?values=1", URITypeError::wrong(), "wrong"},
        {"halvane://li st", URITypeError::wrong(), "wrong"},
        {"halvane:list", URITypeError::hostNotCompatible(""), "hostNotCompatible(host: \"\")"},
        {"halvane://other", URITypeError::hostNotCompatible("other"), "hostNotCompatible(host: \"other\")"},
        {"halvane://list", URITypeError::missingParameter("values"), "missingParameter(parameter: \"values\")"},
        {"halvane://broken", URITypeError::invalidParameter("values", "not a list"),
         "invalidParameter(parameter: \"values\", description: \"not a list\")"},
    };
    for (const auto& c : cases) {
        const auto resolved = URIResolver<ListLink>::resolve(c.url);
        ASSERT_FALSE(resolved) << c.url;
        EXPECT_EQ(resolved.error(), c.error) << c.url;
        EXPECT_EQ(resolved.error().description(), c.description);
    }
}

TEST(UIColorTest, ScalesEveryChannel)
{
    using Color = UIColor::MessageColor;
    // Channels are given as 0 to 255 with alpha first, and are divided by 255: 255 gives 1.0 and
    // 128 gives 128/255.
    const auto color = UIColor::from(Color(128, 255, 0, 0));
    ASSERT_TRUE(color);
    EXPECT_DOUBLE_EQ(color->red, 1.0);
    EXPECT_DOUBLE_EQ(color->green, 0.0);
    EXPECT_DOUBLE_EQ(color->blue, 0.0);
    EXPECT_DOUBLE_EQ(color->alpha, 128.0 / 255.0);
    // A color without an alpha field does not convert.
    EXPECT_FALSE(UIColor::from(Color(ResultMap(nlohmann::json{{"r", 1}, {"g", 2}, {"b", 3}}))));
}

TEST(UIDeviceTest, ModelIdentifierIsTheMachine)
{
    struct utsname name {};
    ASSERT_EQ(uname(&name), 0);
    EXPECT_EQ(UIDevice::modelIdentifier(), std::string(name.machine));
    // The fixed machine array is cut at its terminating NUL.
    EXPECT_EQ(UIDevice::modelIdentifier().find('\0'), std::string::npos);
}

} // namespace
} // namespace plexa
