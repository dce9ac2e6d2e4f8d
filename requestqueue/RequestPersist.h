#pragma once
// One stored request: a record of the entity "RequestPersist" in the queue's
// database.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/store/ManagedObject.h"
#include "requestqueue/Request.h"
#include "requestqueue/Strategy.h"

namespace platform {
class ManagedObjectContext;
}

namespace dossel {

class RequestPersist : public platform::ManagedObject, public RequestConvertible {
 public:
  static constexpr const char* entityName = "RequestPersist";

  // Inserts a record filled from `request` into `context`: tag, URL, method,
  // parameters, headers, body, strategy, no attempts yet, stamped with the
  // current time. The caller sets the acceptable status codes.
  static std::shared_ptr<RequestPersist> insert(const std::string& tag, const Request& request, Strategy strategy,
                                                platform::ManagedObjectContext& context);

  std::vector<int> acceptableStatusCode() const;
  void setAcceptableStatusCode(const std::vector<int>& codes);
  std::optional<Data> body() const;
  std::int16_t nbrAttemps() const;
  // Saturates at the 16-bit maximum instead of wrapping.
  void setNbrAttemps(std::int64_t attempts);
  std::optional<Headers> headers() const;
  std::optional<std::string> method() const;
  std::optional<nlohmann::json> params() const;
  std::optional<Strategy> strategy() const;
  std::optional<std::string> tag() const;
  std::optional<std::string> url() const;
  // Whole seconds since 1970 when the record was inserted.
  std::int64_t timestamp() const;
  void setTimestamp(std::int64_t seconds);

  // Rebuilds the request; `invalidRequest("No url or method provided!")` when
  // the URL or a known method is missing.
  std::expected<std::shared_ptr<Request>, DosselError> asRequest() override;

 protected:
  void awakeFromInsert() override;
};

}  // namespace dossel
