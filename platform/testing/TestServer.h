#pragma once
// A loopback HTTP server for test programs (link `platform_testserver`).
//
// It listens on 127.0.0.1 on a free port from construction to destruction
// (over TLS with a fresh self-signed certificate when asked: a client that
// verifies certificates must refuse it),
// answers each path with a scripted answer (404 "not scripted" otherwise),
// and records every request it receives: method, path, query and form
// fields, headers, body and multipart parts, as its HTTP parser saw them.

#include "platform/net/HTTPMessage.h"

#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

struct ScriptedAnswer {
  ScriptedAnswer(int status = 200, HTTPHeaders headers = {}, std::string body = {}, std::chrono::milliseconds delay = {},
                 std::chrono::milliseconds trickle = {})
      : status(status), headers(std::move(headers)), body(std::move(body)), delay(delay), trickle(trickle) {}

  int status = 200;
  HTTPHeaders headers;
  std::string body;
  // Waited before answering (ends early when the server stops).
  std::chrono::milliseconds delay{0};
  // When set, the body goes out chunked, one byte this long after the other
  // (ends early when the server stops). A text, JSON or XML body is
  // compressed when the client accepts it, which gathers it into one piece
  // at the end: give a body that must trickle another type.
  std::chrono::milliseconds trickle{0};
};

// `text` followed by `spaces` spaces, gzip-compressed: a small body that
// inflates to any size, for answers sent with "Content-Encoding: gzip".
std::string gzipped(std::string_view text, std::size_t spaces = 0);
// `text` deflate-compressed, wrapped as "Content-Encoding: deflate" names it
// (zlib) or, when `raw`, bare, as some servers send it.
std::string deflated(std::string_view text, bool raw = false);

struct CapturedPart {
  std::string name;
  std::string fileName;
  std::string contentType;
  std::string content;
};

struct CapturedRequest {
  std::string method;
  std::string path;
  // Decoded query parameters and, for a URL-encoded form body, its fields.
  std::multimap<std::string, std::string> query;
  std::multimap<std::string, std::string> form;
  HTTPHeaders headers;
  std::string body;
  std::vector<CapturedPart> parts;  // in the order received
};

class TestServer {
 public:
  enum class Transport { http, selfSignedHttps };

  explicit TestServer(Transport transport = Transport::http);
  ~TestServer();
  TestServer(const TestServer&) = delete;
  TestServer& operator=(const TestServer&) = delete;

  int port() const;
  // "http://127.0.0.1:<port>" (or "https://...") followed by `path` (which
  // starts with "/").
  std::string url(std::string_view path) const;

  // Answers every request for `path` (any method, query ignored).
  void answer(std::string path, ScriptedAnswer answer);

  std::vector<CapturedRequest> requests() const;
  std::size_t requestCount() const;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

// A loopback server that answers each connection with the same bytes, as
// given, once the request's header has arrived, then closes it: for answers
// an HTTP server library would not write (lengths that are malformed, that
// disagree, or that the body falls short of).
class RawAnswerServer {
 public:
  explicit RawAnswerServer(std::string answer);
  ~RawAnswerServer();
  RawAnswerServer(const RawAnswerServer&) = delete;
  RawAnswerServer& operator=(const RawAnswerServer&) = delete;

  // "http://127.0.0.1:<port>" followed by `path`.
  std::string url(std::string_view path) const;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace platform
