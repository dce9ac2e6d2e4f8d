#pragma once
// An HTTP request to send and the response that came back.

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform {

// Header fields in order; names compare without regard to case.
class HTTPHeaders {
 public:
  using Field = std::pair<std::string, std::string>;

  HTTPHeaders() = default;
  HTTPHeaders(std::initializer_list<Field> fields);

  // The first field of that name.
  std::optional<std::string> value(std::string_view name) const;
  // Replaces every field of that name with one field.
  void set(std::string_view name, std::string_view value);
  void add(std::string name, std::string value) { fields_.emplace_back(std::move(name), std::move(value)); }
  void remove(std::string_view name);

  const std::vector<Field>& fields() const { return fields_; }
  bool empty() const { return fields_.empty(); }
  void clear() { fields_.clear(); }

 private:
  std::vector<Field> fields_;
};

// How long a request whose answer is held in memory may take in all, by
// default (see ServiceRequestBounds.h); a download to a file or an upload has
// no such deadline.
inline constexpr std::chrono::milliseconds kDefaultRequestDeadline = std::chrono::seconds(60);

// A transfer slower than this many bytes a second, sent and received
// together, for the whole window fails with timedOut.
struct LowSpeedFloor {
  std::size_t bytesPerSecond = 0;
  std::chrono::seconds window{0};
};

struct HTTPRequest {
  HTTPRequest() = default;
  explicit HTTPRequest(std::string url, std::string method = "GET") : url(std::move(url)), method(std::move(method)) {}

  std::string url;
  std::string method = "GET";
  HTTPHeaders headers;
  std::string body;
  // The transfer fails with timedOut when no data moves for this long.
  std::chrono::milliseconds timeout = std::chrono::seconds(60);
  // The transfer fails with timedOut when it has not ended this long after
  // it started, however steadily data moves. Zero (the default): none for a
  // download or an upload, the one in force for a request sent with
  // HTTPClient::send, whose answer is held in memory.
  std::chrono::milliseconds deadline{0};
  // When set, a transfer that crawls fails with timedOut.
  std::optional<LowSpeedFloor> lowSpeedFloor;
  // Whether the transport may send the request again by itself, on a new
  // connection, when a reused connection dies before any answer. Unset: only
  // GET, HEAD and OPTIONS may. A request that changes the server (a
  // mutation, a form submission, an upload) must not be sent twice: it ends
  // with the connection error instead, and the caller decides.
  std::optional<bool> resendable;
  // When false, a 3xx answer comes back as the response (its Location
  // header says where), for callers that follow redirects themselves.
  bool followsRedirects = true;
  // A body longer than this, counted after decompression, fails the
  // transfer (dataLengthExceedsMaximum).
  std::optional<std::size_t> maximumBodySize;
};

struct HTTPResponse {
  int statusCode = 0;
  HTTPHeaders headers;
  std::string body;  // empty for downloads: the body went to the file
  std::string url;   // the final address, after redirects
};

bool equalsIgnoringCase(std::string_view a, std::string_view b);

// The scheme and the authority (host and port, without user information) of
// an absolute URL, lower-cased: what decides which server a request reaches.
struct URLOrigin {
  std::string scheme;
  std::string authority;
  friend bool operator==(const URLOrigin&, const URLOrigin&) = default;
};
// Nothing when the URL has no scheme or no host.
std::optional<URLOrigin> urlOrigin(std::string_view url);

}  // namespace platform
