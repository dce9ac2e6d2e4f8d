/*
 * Checks that URLComponents reads the scheme, host, path, query and fragment of a text and forms
 * that exact text back, refuses texts that are no link, decodes percent escapes strictly or
 * leniently, and keeps query items in order. Each part's getter gives it decoded once, while
 * string() gives back the encoded original. The setters work the other way: they take decoded
 * values and encode each part, so parsing the built text gives back the same values.
 */
#include <gtest/gtest.h>

#include "platform/foundation/URLComponents.h"

namespace platform {
namespace {

TEST(URLComponentsTest, ReadsTheParts)
{
    struct Case {
        const char* text;
        std::optional<std::string> scheme;
        std::optional<std::string> host;
        std::string path;
        std::optional<std::string> query;
    };
    const Case cases[] = {
        {"halvane:", "halvane", std::nullopt, "", std::nullopt},
        {"halvane://list/abc?values=a=1", "halvane", "list", "/abc", "values=a=1"},
        {"halvane:///x", "halvane", "", "/x", std::nullopt},
        {"mailto:ann@example.com", "mailto", std::nullopt, "ann@example.com", std::nullopt},
        {"https://user@example.com:8443/a%20b/c?x#frag", "https", "example.com", "/a b/c", "x"},
        {"page?a=1", std::nullopt, std::nullopt, "page", "a=1"},
        {"/abs/%2520", std::nullopt, std::nullopt, "/abs/%20", std::nullopt},
        {"", std::nullopt, std::nullopt, "", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto components = URLComponents::parse(c.text);
        ASSERT_TRUE(components) << c.text;
        EXPECT_EQ(components->scheme(), c.scheme) << c.text;
        EXPECT_EQ(components->host(), c.host) << c.text;
        EXPECT_EQ(components->path(), c.path) << c.text;
        EXPECT_EQ(components->query(), c.query) << c.text;
        // Every case must come back unchanged, escapes and all, so parsing keeps the encoded text
        // next to the decoded parts.
        EXPECT_EQ(components->string(), c.text) << "formed back";
    }
    EXPECT_EQ(URLComponents::parse("https://example.com:8443/")->port(), 8443);
    // The fragment is decoded like the path: "a%23b" gives "a#b".
    EXPECT_EQ(URLComponents::parse("https://example.com/#a%23b")->fragment(), "a#b");
}

TEST(URLComponentsTest, RefusesWhatIsNoLink)
{
    // Each text breaks a different rule: a space, the non-hex escape "%zz", the cut-off escape
    // "%2", a port that is no number, a non-ASCII byte in the scheme, and a tab.
    for (const char* text : {"a b", "halvane://list/%zz", "x%2", "https://h:port/", "caf\xc3\xa9:x", "a\tb"}) {
        EXPECT_FALSE(URLComponents::parse(text)) << text;
    }
}

TEST(URLComponentsTest, StrictDecodingRefusesMalformedEscapes)
{
    // Input and its strict decoding. Hex digits of either case decode ("%2f" and "%2F" both give
    // "/"). nullopt means the whole text fails on one cut-off or non-hex escape, rather than that
    // escape being kept.
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {"a%20b%2fc%2F", "a b/c/"},
        {"%2541", "%41"},
        {"", ""},
        {"%", std::nullopt},
        {"ab%4", std::nullopt},
        {"%4g", std::nullopt},
        {"%zz1", std::nullopt},
    };
    for (const auto& [text, decoded] : cases) {
        EXPECT_EQ(strictlyPercentDecoded(text), decoded) << text;
    }
    // Unlike the strict reading, percentDecoded gives back a malformed escape as it stands.
    EXPECT_EQ(percentDecoded("ab%4"), "ab%4") << "the lenient reading keeps what it cannot decode";
}

TEST(URLComponentsTest, ReadsQueryItemsInOrderDecodedOnce)
{
    using Items = std::vector<URLQueryItem>;
    struct Case {
        const char* text;
        // nullopt means the text has no query at all, while an empty list means a "?" with nothing
        // after it.
        std::optional<Items> items;
    };
    // A name with no "=" gets a nullopt value, unlike "a=", which gets an empty one. "+" stays "+"
    // and is not read as a space. Only the first "=" splits, so "values=a=1" keeps "a=1" as its
    // value.
    const Case cases[] = {
        {"x:?q&q=abc,w1", Items{{"q", std::nullopt}, {"q", "abc,w1"}}},
        {"x:?a=", Items{{"a", ""}}},
        {"x:?v=%2520&p=1+2", Items{{"v", "%20"}, {"p", "1+2"}}},
        {"x:?values=a=1", Items{{"values", "a=1"}}},
        {"x:?", Items{}},
        {"x:", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(URLComponents::parse(c.text)->queryItems(), c.items) << c.text;
    }
}

TEST(URLComponentsTest, FormsALinkBackWithEachPartEncoded)
{
    auto page = *URLComponents::parse("page?a=1");
    auto items = *page.queryItems();
    items.push_back({"b c", "1&2=3+4"});
    items.push_back({"flag", std::nullopt});
    // setQueryItems encodes names and values: space as %20, "&" as %26, "=" as %3D, "+" as %2B. It
    // writes a nullopt value as the bare name, which is why parsing the string gives back equal
    // items.
    page.setQueryItems(items);
    EXPECT_EQ(page.string(), "page?a=1&b%20c=1%262%3D3%2B4&flag");
    EXPECT_EQ(URLComponents::parse(page.string())->queryItems(), items);

    // Built from an empty value, with decoded text given to each setter. "%" is written as %25 and
    // "é" as its UTF-8 bytes. In the fragment a "?" stays literal while the space is encoded.
    URLComponents built;
    built.setScheme("halvane");
    built.setHost("list");
    built.setPath("/a b/%/é");
    built.setFragment("top?x y");
    EXPECT_EQ(built.string(), "halvane://list/a%20b/%25/%C3%A9#top?x%20y");
    EXPECT_EQ(URLComponents::parse(built.string())->path(), "/a b/%/é");
}

}  // namespace
}  // namespace platform
