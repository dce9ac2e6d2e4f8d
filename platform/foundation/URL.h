#pragma once
// Web addresses and the path texts the services build them from.
//
// A URL here is an absolute http or https address with a host; any other
// text (another scheme, a relative reference, blanks, control or non-ASCII
// characters) is no URL. Parsing and reading the parts go through libcurl's
// URL interface. Local files are std::filesystem::path values, not URLs.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

class URL {
 public:
  // The address, or nothing when the text is not an absolute http or https URL.
  static std::optional<URL> parse(std::string_view text);

  // The address as libcurl writes it back (scheme in lower case; a missing
  // path becomes "/").
  const std::string& absoluteString() const { return text_; }
  // Whether the address carries a query ("?" followed by anything).
  bool hasQuery() const { return hasQuery_; }
  // Parts of the address as libcurl reads them: "http" or "https", the host
  // (without port), and the path ("/" at least).
  std::string scheme() const;
  std::string host() const;
  std::string path() const;

  friend bool operator==(const URL&, const URL&) = default;

 private:
  URL(std::string text, bool hasQuery) : text_(std::move(text)), hasQuery_(hasQuery) {}
  std::string text_;
  bool hasQuery_ = false;
};

// A link or a Location header taken against the address it came from: a
// reference with a scheme stays as it is (whatever the scheme: callers
// check it), a relative one is resolved against `base`. Nothing when it
// cannot be resolved.
std::optional<std::string> resolvedReference(std::string_view base, std::string_view reference);
// The length of the scheme at the start of `text` (followed by ":"), or 0.
std::size_t schemeLength(std::string_view text);
// The scheme of an absolute reference, lower-cased; empty when it has none.
std::string referenceScheme(std::string_view reference);

// The characters that stay as they are in a URL path: the unreserved ones
// (letters, digits, "-", ".", "_", "~"), the sub-delimiters
// ("!", "$", "&", "'", "(", ")", "*", "+", ",", ";", "="), ":", "@" and "/".
// Every other byte, "%" and non-ASCII bytes included, becomes "%XX" in upper
// case. Nothing when the text is not valid UTF-8.
std::optional<std::string> percentEncodedPath(std::string_view text);

// "/"-separated path texts, as a file name in a store or a folder:
// the last component ("c.pdf" for "/a/b/c.pdf", "" for "" or "/"),
std::string lastPathComponent(std::string_view path);
// the path without it ("/a/b" for "/a/b/c.pdf", "" for "c.pdf", "/" for "/c.pdf"),
std::string deletingLastPathComponent(std::string_view path);
// and the path with one more component, joined by exactly one "/" ("d.pdf"
// appended to "" gives "d.pdf").
std::string appendingPathComponent(std::string_view path, std::string_view component);

}  // namespace platform
