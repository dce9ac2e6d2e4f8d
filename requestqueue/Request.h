#pragma once
// What the queue needs to send and to store one HTTP request.

#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/net/HTTPMessage.h"
#include "platform/net/URLError.h"
#include "requestqueue/DosselError.h"
#include "requestqueue/RequestMethod.h"

namespace dossel {

using Data = std::vector<std::uint8_t>;
using Headers = std::map<std::string, std::string>;

class Request;

// Anything that can give a Request.
class RequestConvertible {
 public:
  virtual ~RequestConvertible() = default;
  virtual std::expected<std::shared_ptr<Request>, DosselError> asRequest() = 0;
};

// Shared by reference: always held by `std::shared_ptr` (see `make`).
class Request : public RequestConvertible, public std::enable_shared_from_this<Request> {
 public:
  // `params` is a JSON object of parameter names to values.
  static std::shared_ptr<Request> make(std::string url, RequestMethod method,
                                       std::optional<nlohmann::json> params = std::nullopt) {
    return std::shared_ptr<Request>(new Request(std::move(url), method, std::move(params)));
  }

  const std::string& url() const { return url_; }
  RequestMethod method() const { return method_; }
  const std::optional<nlohmann::json>& params() const { return params_; }

  std::optional<Headers>& headers() { return headers_; }
  const std::optional<Headers>& headers() const { return headers_; }
  void setHeaders(std::optional<Headers> headers) { headers_ = std::move(headers); }
  std::optional<Data>& body() { return body_; }
  const std::optional<Data>& body() const { return body_; }
  void setBody(std::optional<Data> body) { body_ = std::move(body); }

  // The HTTP client's request: URL, method, headers and body, with `params`
  // form-encoded into the URL query (GET, HEAD, DELETE) or into the body (the
  // other methods). Only http and https URLs without spaces are accepted.
  std::expected<platform::HTTPRequest, platform::URLError> asURLRequest() const;

  // The request itself.
  std::expected<std::shared_ptr<Request>, DosselError> asRequest() override { return shared_from_this(); }

 private:
  Request(std::string url, RequestMethod method, std::optional<nlohmann::json> params)
      : url_(std::move(url)), method_(method), params_(std::move(params)) {}

  std::string url_;
  RequestMethod method_;
  std::optional<nlohmann::json> params_;
  std::optional<Headers> headers_;
  std::optional<Data> body_;
};

}  // namespace dossel
