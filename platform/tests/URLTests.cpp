/*
 * Checks that URL::parse accepts only absolute http and https addresses. The scheme is lower-cased
 * and an empty path becomes "/". Relative, scheme-less, host-less, spaced and non-ASCII texts are
 * refused. Also checks the path helpers, which encode a path and split or join it on slashes.
 */
#include "platform/foundation/URL.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

TEST(URLTest, OnlyAbsoluteHttpAndHttpsAddressesParse) {
  struct Case {
    const char* text;
    const char* absolute;  // nullptr: no URL
    bool query;
  };
  const Case cases[] = {
      {"https://example.test/a/b.pdf", "https://example.test/a/b.pdf", false},
      {"HTTP://example.test", "http://example.test/", false},
      {"http://example.test/q?size=2", "http://example.test/q?size=2", true},
      {"http://127.0.0.1:8080/x#frag", "http://127.0.0.1:8080/x#frag", false},
      {"ftp://example.test/a", nullptr, false},
      {"file:///etc/passwd", nullptr, false},
      {"javascript:alert(1)", nullptr, false},
      {"/relative/path", nullptr, false},
      {"example.test/a", nullptr, false},
      {"http://", nullptr, false},
      {"http://example.test/a b", nullptr, false},
      {"http://example.test/\xc3\xa9", nullptr, false},
      {"", nullptr, false},
  };
  for (const auto& c : cases) {
    const auto url = URL::parse(c.text);
    if (!c.absolute) {
      EXPECT_FALSE(url) << c.text;
      continue;
    }
    ASSERT_TRUE(url) << c.text;
    EXPECT_EQ(url->absoluteString(), c.absolute);
    // Only the address with a "?" has a query; a fragment alone does not make one.
    EXPECT_EQ(url->hasQuery(), c.query) << c.text;
  }
}

TEST(URLTest, PathEncodingKeepsOnlyThePathSet) {
  // Unreserved characters, the sub-delimiters, ":", "@" and "/" pass through unchanged.
  EXPECT_EQ(percentEncodedPath("/a-b._~!$&'()*+,;=:@/c"), "/a-b._~!$&'()*+,;=:@/c");
  // Everything else is escaped with upper-case hex, "%" itself included, so an existing escape is
  // never taken as already encoded.
  EXPECT_EQ(percentEncodedPath("a b#?%\"<>[]\\^`{|}"), "a%20b%23%3F%25%22%3C%3E%5B%5D%5C%5E%60%7B%7C%7D");
  EXPECT_EQ(percentEncodedPath("\xc3\xa9t\xc3\xa9"), "%C3%A9t%C3%A9");
  // Malformed or disallowed UTF-8 sequences make percentEncodedPath give no value at all, rather
  // than escaping the bytes one by one.
  for (const char* invalid : {"\xff", "\xc3", "\xc0\xaf", "\xed\xa0\x80"}) EXPECT_FALSE(percentEncodedPath(invalid));
}

TEST(URLTest, PathComponents) {
  struct Case {
    const char* path;
    const char* last;
    const char* parent;
  };
  // A trailing slash is ignored, so "/a/b/" gives "b" and "/a". The root "/" keeps "/" as its
  // parent with an empty last component, and a bare name has an empty parent.
  const Case cases[] = {
      {"/a/b/c.pdf", "c.pdf", "/a/b"}, {"c.pdf", "c.pdf", ""}, {"/c.pdf", "c.pdf", "/"},
      {"/a/b/", "b", "/a"},            {"/", "", "/"},         {"", "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(lastPathComponent(c.path), c.last) << c.path;
    EXPECT_EQ(deletingLastPathComponent(c.path), c.parent) << c.path;
  }
  EXPECT_EQ(appendingPathComponent("/a/b", "d.pdf"), "/a/b/d.pdf");
  EXPECT_EQ(appendingPathComponent("/", "d.pdf"), "/d.pdf");
  EXPECT_EQ(appendingPathComponent("", "d.pdf"), "d.pdf");
  // A leading slash on the added component does not double the separator.
  EXPECT_EQ(appendingPathComponent("/a/", "/d.pdf"), "/a/d.pdf");
}

}  // namespace
}  // namespace platform
