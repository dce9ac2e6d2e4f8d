/*
 * Maps a queued request to and from the fields of one stored record. insert writes each part of a
 * Request under its own key, and each getter reads one back, giving none, an empty list or zero
 * when the value is missing or of the wrong JSON type. Headers and acceptable codes are kept as
 * JSON, the method as its raw text and the strategy as its integer. asRequest joins the getters to
 * rebuild a Request, and fails only when the URL or a known method is missing. awakeFromInsert
 * stamps the insertion time in whole seconds.
 */
#include "requestqueue/RequestPersist.h"

#include <cstdint>
#include <limits>
#include <utility>

#include "platform/dispatch/Clock.h"
#include "platform/store/ManagedObjectContext.h"

namespace dossel {

namespace {

// Reads the platform clock rather than the system one, so a test that installs a manual clock
// controls the stamp. The result is truncated to whole seconds.
std::int64_t nowInSeconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(platform::Clock::current()->now().time_since_epoch()).count();
}

}  // namespace

std::shared_ptr<RequestPersist> RequestPersist::insert(const std::string& tag, const Request& request, Strategy strategy,
                                                       platform::ManagedObjectContext& context) {
  // The context owns the new record, and the fields written below stay unsaved until the caller
  // saves that context.
  auto record = context.insertNewObject<RequestPersist>(entityName);
  record->setValue("tag", tag);
  record->setValue("url", request.url());
  record->setValue("method", std::string(rawValue(request.method())));
  // Optional parts are written only when present, so the matching getter later gives none rather
  // than an empty value.
  if (request.params()) record->setValue("params", *request.params());
  if (request.headers()) record->setValue("headers", nlohmann::json(*request.headers()));
  if (request.body()) record->setValue("body", *request.body());
  record->setValue("nbrAttemps", std::int64_t{0});
  // The strategy is cast to its int16 underlying type first, then widened, so the store holds 0 or
  // 1, which strategy() maps back.
  record->setValue("strategy", std::int64_t{static_cast<std::int16_t>(strategy)});
  return record;
}

void RequestPersist::awakeFromInsert() { setTimestamp(nowInSeconds()); }

std::vector<int> RequestPersist::acceptableStatusCode() const {
  std::vector<int> codes;
  const auto json = jsonValue("acceptableStatusCode");
  // A missing value or a value that is not an array gives an empty list, not an error.
  if (!json || !json->is_array()) return codes;
  for (const auto& code : *json) {
    // A number past an int is no status code: left out, never wrapped
    // around to another code.
    if (!code.is_number_integer()) continue;
    // Unsigned JSON numbers are compared as uint64 against INT_MAX and signed ones with in_range,
    // so both -1 and 3000000000 are left out.
    if (code.is_number_unsigned() ? code.get<std::uint64_t>() <= std::uint64_t(std::numeric_limits<int>::max())
                                  : std::in_range<int>(code.get<std::int64_t>()))
      codes.push_back(static_cast<int>(code.get<std::int64_t>()));
  }
  return codes;
}

void RequestPersist::setAcceptableStatusCode(const std::vector<int>& codes) {
  setValue("acceptableStatusCode", nlohmann::json(codes));
}

std::optional<Data> RequestPersist::body() const { return dataValue("body"); }

std::int16_t RequestPersist::nbrAttemps() const {
  // A record with no count reads as 0 attempts.
  return static_cast<std::int16_t>(integerValue("nbrAttemps").value_or(0));
}

void RequestPersist::setNbrAttemps(std::int64_t attempts) { setValue("nbrAttemps", attempts); }

std::optional<Headers> RequestPersist::headers() const {
  const auto json = jsonValue("headers");
  if (!json || !json->is_object()) return std::nullopt;
  Headers headers;
  for (const auto& [name, value] : json->items()) {
    // A single non-string value rejects the whole set and gives none, never a partial map.
    if (!value.is_string()) return std::nullopt;
    headers[name] = value.get<std::string>();
  }
  return headers;
}

std::optional<std::string> RequestPersist::method() const { return stringValue("method"); }

std::optional<nlohmann::json> RequestPersist::params() const { return jsonValue("params"); }

std::optional<Strategy> RequestPersist::strategy() const {
  const auto raw = integerValue("strategy");
  // A missing integer gives none, and so does any integer other than 0 or 1.
  return raw ? dossel::strategy(*raw) : std::nullopt;
}

std::optional<std::string> RequestPersist::tag() const { return stringValue("tag"); }

std::optional<std::string> RequestPersist::url() const { return stringValue("url"); }

// A record that was never stamped reads as 0.
std::int64_t RequestPersist::timestamp() const { return integerValue("timestamp").value_or(0); }

void RequestPersist::setTimestamp(std::int64_t seconds) { setValue("timestamp", seconds); }

std::expected<std::shared_ptr<Request>, DosselError> RequestPersist::asRequest() {
  const auto storedUrl = url();
  const auto storedMethod = method();
  // Method text that requestMethod does not recognise counts as missing. The lowercase "post"
  // stored by the queue tests fails here.
  const auto parsedMethod = storedMethod ? requestMethod(*storedMethod) : std::nullopt;
  if (!storedUrl || !parsedMethod) return std::unexpected(DosselError::invalidRequest("No url or method provided!"));
  auto storedParams = params();
  // Parameters that are not a JSON object are dropped rather than failing the rebuild.
  if (storedParams && !storedParams->is_object()) storedParams.reset();
  auto request = Request::make(*storedUrl, *parsedMethod, std::move(storedParams));
  // Headers and body are set even when they are none, so the rebuilt request carries exactly what
  // is stored.
  request->setHeaders(headers());
  request->setBody(body());
  return request;
}

}  // namespace dossel
