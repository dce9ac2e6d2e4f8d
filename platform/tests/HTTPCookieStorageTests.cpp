/*
 * Tests for HTTPCookie construction and for how HTTPCookieStorage matches stored cookies to URLs.
 * The first test checks that make accepts well-formed properties, normalizes the domain, and
 * refuses malformed names, domains, paths and values. The second installs a ManualClock as the
 * current clock so that expiry can be driven by hand. It then checks lookups by domain, path,
 * scheme and time, along with replacement and deletion. At the end it clears the clock it
 * installed.
 */
#include <gtest/gtest.h>

#include "platform/dispatch/Clock.h"
#include "platform/net/HTTPCookieStorage.h"

namespace platform {
namespace {

using std::chrono::seconds;

HTTPCookie::Properties cookieProperties(std::string name, std::string domain, std::string path = "/")
{
    // The fields follow Properties: name, value, path, domain, expiry, secure. Every cookie here
    // gets value v1, no expiry and no secure flag.
    return {std::move(name), "v1", std::move(path), std::move(domain), std::nullopt, false};
}

TEST(HTTPCookieTest, IsMadeOnlyFromWellFormedProperties)
{
    EXPECT_TRUE(HTTPCookie::make(cookieProperties("auth", "a.example")));
    const auto dotted = HTTPCookie::make(cookieProperties("auth", ".A.Example"));
    ASSERT_TRUE(dotted);
    // The leading dot is dropped and the domain is lowercased.
    EXPECT_EQ(dotted->domain(), "a.example");
    const std::vector<HTTPCookie::Properties> refused = {
        cookieProperties("", "a.example"),
        cookieProperties("a b", "a.example"),
        cookieProperties("a=b", "a.example"),
        cookieProperties("a;", "a.example"),
        cookieProperties("auth", ""),
        cookieProperties("auth", "a.example/x"),
        cookieProperties("auth", "a..example"),
        cookieProperties("auth", "-a.example"),
        cookieProperties("auth", "a.example", ""),
        cookieProperties("auth", "a.example", "x"),
        {"auth", "v;x", "/", "a.example", std::nullopt, false},
        {"auth", "v\nx", "/", "a.example", std::nullopt, false},
    };
    for (const auto& properties : refused) EXPECT_FALSE(HTTPCookie::make(properties)) << properties.name << " " << properties.domain;
}

TEST(HTTPCookieTest, StorageMatchesByDomainPathExpiryAndScheme)
{
    auto clock = std::make_shared<ManualClock>();
    Clock::setCurrent(clock);
    HTTPCookieStorage storage;
    auto expiring = cookieProperties("short", "a.example");
    // The cookie expires exactly 10 seconds from now. After the advance of 10 seconds it no longer
    // matches, so reaching the expiry instant counts as expired.
    expiring.expires = clock->now() + seconds(10);
    auto secure = cookieProperties("secure", "a.example");
    secure.secure = true;
    for (const auto& properties : {cookieProperties("root", "a.example"), cookieProperties("docs", "a.example", "/docs"),
                                   cookieProperties("other", "b.example"), expiring, secure})
        storage.setCookie(*HTTPCookie::make(properties));

    const auto names = [&](std::string_view url) {
        std::vector<std::string> found;
        for (const auto& cookie : storage.cookies(*URL::parse(url))) found.push_back(cookie.name());
        return found;
    };
    using Names = std::vector<std::string>;
    EXPECT_EQ(names("https://a.example/"), (Names{"root", "short", "secure"}));
    EXPECT_EQ(names("http://a.example/"), (Names{"root", "short"}));
    // A subdomain with a port still matches a.example, and /docs matches /docs/x.
    EXPECT_EQ(names("http://sub.a.example:8080/docs/x"), (Names{"root", "docs", "short"}));
    // The path /docsx is not under /docs: a path prefix has to end at a segment boundary.
    EXPECT_EQ(names("http://a.example/docsx"), (Names{"root", "short"}));
    EXPECT_EQ(names("http://xa.example/"), Names{});
    clock->advance(seconds(10));
    EXPECT_EQ(names("http://a.example/"), (Names{"root"}));

    // Same name, domain and path replaces; deletion removes that one only.
    auto replaced = cookieProperties("root", "a.example");
    replaced.value = "v2";
    storage.setCookie(*HTTPCookie::make(replaced));
    // The count stays 5 (root, docs, other, short, secure) because replacement keeps one entry,
    // and the unfiltered listing still includes the expired cookie.
    EXPECT_EQ(storage.cookies().size(), 5u);
    EXPECT_EQ(storage.cookies(*URL::parse("http://a.example/")).front().value(), "v2");
    // The stored cookie holds v2 and this one holds v1, so deletion matches on name, domain and
    // path, not on value.
    storage.deleteCookie(*HTTPCookie::make(cookieProperties("root", "a.example")));
    EXPECT_EQ(names("http://a.example/"), Names{});
    EXPECT_EQ(storage.cookies().size(), 4u);
    Clock::setCurrent(nullptr);
}

}  // namespace
}  // namespace platform
