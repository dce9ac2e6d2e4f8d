#pragma once
// Undoes the codings of an HTTP answer's body (its Content-Encoding, then
// its Transfer-Encoding but chunked, which libcurl undoes: gzip, x-gzip,
// deflate, identity, in the order they were applied), and tells whether each
// compressed stream began and reached its end: a body cut short decodes to a
// prefix that only its unended stream gives away, and one that never began
// to nothing. Used by the HTTP client, which decodes the bodies itself for
// that reason.

#include "platform/net/HTTPMessage.h"

#include <cstddef>
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace platform::detail {

class ContentDecoder {
 public:
  // What is sent as Accept-Encoding: the codings decoded here.
  static constexpr const char* kAcceptedCodings = "deflate, gzip";

  // Takes decoded bytes; false stops the decoding.
  using Sink = std::function<bool(std::string_view)>;

  // The decoder for the codings the answer's Content-Encoding and
  // Transfer-Encoding fields list, none when they list none that changes the
  // body, or the coding that cannot be undone.
  static std::expected<std::unique_ptr<ContentDecoder>, std::string> forAnswer(const HTTPHeaders& headers);

  ~ContentDecoder();
  ContentDecoder(const ContentDecoder&) = delete;
  ContentDecoder& operator=(const ContentDecoder&) = delete;

  enum class Fed { taken, badData, stopped };
  // Decodes the next bytes of the body into `sink`: `badData` when they are
  // not of their coding, `stopped` when the sink refused. A gzip body is a
  // series of members, each decoded in turn; bytes after a deflate stream's
  // end are ignored.
  Fed feed(std::string_view bytes, const Sink& sink);

  // Whether the body is whole so far: every coding's stream began and
  // reached its end. An empty body is not: where none is due, or its length
  // says it is empty, the caller asks no decoding of it.
  bool ended() const;

 private:
  struct Stage;
  explicit ContentDecoder(std::vector<std::unique_ptr<Stage>> stages);
  Fed feedStage(std::size_t index, std::string_view bytes, const Sink& sink);

  std::vector<std::unique_ptr<Stage>> stages_;  // in the order they are undone
};

}  // namespace platform::detail
