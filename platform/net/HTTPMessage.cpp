/*
 * Implements case-insensitive header fields, extraction of a URL's origin, and one process-wide
 * ServiceRequestBounds guarded by a mutex. The apply functions read a copy of the bounds and write
 * them onto a request, overwriting the fields they own. A later setServiceRequestBounds changes
 * only requests bounded afterwards.
 */
#include "platform/net/HTTPMessage.h"
#include "platform/net/ServiceRequestBounds.h"

#include <algorithm>
#include <cctype>
#include <mutex>

namespace platform {

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  // Strings of different length are unequal, and tolower works per byte, so only ASCII letters
  // fold.
  return std::ranges::equal(a, b, [](unsigned char x, unsigned char y) { return std::tolower(x) == std::tolower(y); });
}

std::optional<URLOrigin> urlOrigin(std::string_view url) {
  auto lowercased = [](std::string_view text) {
    std::string result(text);
    for (char& c : result) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return result;
  };
  const auto schemeEnd = url.find("://");
  if (schemeEnd == std::string_view::npos || schemeEnd == 0) return std::nullopt;
  auto rest = url.substr(schemeEnd + 3);
  auto authority = rest.substr(0, rest.find_first_of("/?#"));
  // The last '@' ends any user information, so an '@' inside a password is skipped as well.
  if (auto at = authority.rfind('@'); at != std::string_view::npos) authority = authority.substr(at + 1);
  if (authority.empty()) return std::nullopt;
  return URLOrigin{lowercased(url.substr(0, schemeEnd)), lowercased(authority)};
}

HTTPHeaders::HTTPHeaders(std::initializer_list<Field> fields) : fields_(fields) {}

std::optional<std::string> HTTPHeaders::value(std::string_view name) const {
  for (const auto& [fieldName, fieldValue] : fields_)
    if (equalsIgnoringCase(fieldName, name)) return fieldValue;
  return std::nullopt;
}

void HTTPHeaders::set(std::string_view name, std::string_view value) {
  // Removing first moves the field to the end of the order, even when only its value changes.
  remove(name);
  fields_.emplace_back(std::string(name), std::string(value));
}

void HTTPHeaders::remove(std::string_view name) {
  std::erase_if(fields_, [name](const Field& field) { return equalsIgnoringCase(field.first, name); });
}

namespace {

std::mutex serviceBoundsMutex;
ServiceRequestBounds serviceBounds;

}  // namespace

ServiceRequestBounds serviceRequestBounds() {
  std::lock_guard lock(serviceBoundsMutex);
  return serviceBounds;
}

void setServiceRequestBounds(ServiceRequestBounds bounds) {
  std::lock_guard lock(serviceBoundsMutex);
  serviceBounds = bounds;
}

void applyServiceRequestBounds(HTTPRequest& request) {
  const ServiceRequestBounds bounds = serviceRequestBounds();
  request.maximumBodySize = bounds.maximumAnswerSize;
  // lowSpeedFloor is left as the caller set it.
  request.deadline = bounds.deadline;
  request.timeout = bounds.idleTimeout;
}

void applyFileDownloadBounds(HTTPRequest& request) {
  const ServiceRequestBounds bounds = serviceRequestBounds();
  // Zero means no overall deadline, so a download ends only on idle time, low speed or its size
  // cap.
  request.deadline = std::chrono::milliseconds(0);
  request.timeout = bounds.idleTimeout;
  request.lowSpeedFloor = bounds.lowSpeedFloor;
  request.maximumBodySize = bounds.maximumDownloadSize;
}

void applyUploadBounds(HTTPRequest& request) {
  applyFileDownloadBounds(request);
  // The answer cap replaces the download cap just set, because an upload's answer is held in
  // memory.
  request.maximumBodySize = serviceRequestBounds().maximumAnswerSize;
}

}  // namespace platform
