/*
 * Builds the HTTP client's request from a queued Request. The URL must be http or https, the
 * headers and body are copied, and the JSON parameters are flattened into name/value pairs. Those
 * pairs go into the query or into a form-encoded body, depending on the method.
 */
#include "requestqueue/Request.h"

#include <algorithm>
#include <cctype>

#include "platform/net/FormEncoding.h"
#include "platform/net/ServiceRequestBounds.h"

namespace dossel {

namespace {

// Nested maps become "key[sub]", lists "key[]"; Booleans are 1 and 0.
void flatten(const std::string& key, const nlohmann::json& value, platform::FormParameters& out) {
  // For example, the name "user" with {"tags":["x",true]} gives "user[tags][]"="x" and
  // "user[tags][]"="1".
  if (value.is_object()) {
    for (const auto& [name, element] : value.items()) flatten(key + "[" + name + "]", element, out);
  } else if (value.is_array()) {
    for (const auto& element : value) flatten(key + "[]", element, out);
  } else if (value.is_string()) {
    out.emplace_back(key, value.get<std::string>());
  } else if (value.is_boolean()) {
    out.emplace_back(key, value.get<bool>() ? "1" : "0");
  } else if (value.is_null()) {
    out.emplace_back(key, "");
  } else {
    // Numbers keep their JSON text: 3 gives "3" and 2.5 gives "2.5".
    out.emplace_back(key, value.dump());
  }
}

bool isHTTPURL(const std::string& url) {
  std::string scheme = url.substr(0, url.find(':'));
  std::ranges::transform(scheme, scheme.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (scheme != "http" && scheme != "https") return false;
  if (url.compare(scheme.size(), 3, "://") != 0 || url.size() == scheme.size() + 3) return false;
  // A space, a control character or DEL anywhere rejects the URL.
  return std::ranges::none_of(url, [](unsigned char c) { return c <= ' ' || c == 0x7f; });
}

}  // namespace

std::expected<platform::HTTPRequest, platform::URLError> Request::asURLRequest() const {
  if (!isHTTPURL(url_)) return std::unexpected(platform::URLError{platform::URLErrorCode::badURL, "Bad URL: " + url_});
  platform::HTTPRequest request;
  // The answer is held in memory: it gets the services' cap and deadline.
  platform::applyServiceRequestBounds(request);
  request.url = url_;
  request.method = std::string(rawValue(method_));
  if (headers_) {
    for (const auto& [name, value] : *headers_) request.headers.set(name, value);
  }
  if (body_) request.body.assign(body_->begin(), body_->end());
  // Missing params, non-object params or an empty object leave the URL and body as copied.
  if (!params_ || !params_->is_object() || params_->empty()) return request;

  platform::FormParameters parameters;
  for (const auto& [name, value] : params_->items()) flatten(name, value, parameters);
  if (method_ == RequestMethod::get || method_ == RequestMethod::head || method_ == RequestMethod::delete_) {
    request.url = platform::appendingQuery(request.url, parameters);
  } else {
    // A Content-Type the request already carries is kept.
    if (!request.headers.value("Content-Type")) {
      request.headers.set("Content-Type", "application/x-www-form-urlencoded; charset=utf-8");
    }
    // Replaces any body copied from the request.
    request.body = platform::formEncode(parameters);
  }
  return request;
}

}  // namespace dossel
