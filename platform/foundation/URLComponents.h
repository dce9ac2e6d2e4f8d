#pragma once
// A reader of any link, absolute or relative, whatever its scheme, and the
// link formed back from its parts.
//
// Parts are kept as they were written (percent-encoded); the readers decode
// them once. Setters take plain text and encode it with the set of
// characters that may stand as they are in that part. A query is read as
// items separated by "&", each a name with an optional value after the first
// "=" ("a" has no value, "a=" the empty one); "+" is a plus, not a space.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

struct URLQueryItem {
  std::string name;
  std::optional<std::string> value;
  friend bool operator==(const URLQueryItem&, const URLQueryItem&) = default;
};

class URLComponents {
 public:
  URLComponents() = default;

  // The parts of `text`, or nothing when it is no link: blanks, control or
  // non-ASCII bytes, a "%" not followed by two hexadecimal digits, a port
  // that is not a number.
  static std::optional<URLComponents> parse(std::string_view text);

  // As written, case kept; nothing for a relative reference.
  const std::optional<std::string>& scheme() const { return scheme_; }
  void setScheme(std::optional<std::string> scheme) { scheme_ = std::move(scheme); }
  // Nothing when the link has no authority ("halvane:x"); empty for "halvane:///x".
  std::optional<std::string> host() const;
  void setHost(std::optional<std::string_view> host);
  std::optional<int> port() const { return port_; }
  void setPort(std::optional<int> port) { port_ = port; }
  std::string path() const;
  const std::string& percentEncodedPath() const { return path_; }
  void setPath(std::string_view path);
  std::optional<std::string> query() const;
  const std::optional<std::string>& percentEncodedQuery() const { return query_; }
  // Nothing when the link has no query; the items in order otherwise.
  std::optional<std::vector<URLQueryItem>> queryItems() const;
  void setQueryItems(const std::optional<std::vector<URLQueryItem>>& items);
  std::optional<std::string> fragment() const;
  void setFragment(std::optional<std::string_view> fragment);

  // The link formed back from the parts.
  std::string string() const;

  friend bool operator==(const URLComponents&, const URLComponents&) = default;

 private:
  std::optional<std::string> scheme_;
  std::optional<std::string> user_;  // encoded user information, without "@"
  std::optional<std::string> host_;  // encoded
  std::optional<int> port_;
  std::string path_;                 // encoded
  std::optional<std::string> query_;     // encoded
  std::optional<std::string> fragment_;  // encoded
};

// `text` with every "%XX" replaced by its byte, once.
std::string percentDecoded(std::string_view text);
// The same, but none when a "%" is not followed by two hexadecimal digits.
std::optional<std::string> strictlyPercentDecoded(std::string_view text);

}  // namespace platform
