#pragma once
// Replays one stored request: drops it when it has expired, else stamps the
// attempt number, applies the prepare hook and sends it; an acceptable answer
// deletes the record, any other outcome raises its attempt count.

#include <cstdint>
#include <memory>

#include "platform/dispatch/Operation.h"
#include "requestqueue/Callbacks.h"

namespace dossel {

class CoreData;
class RequestPersist;

class RequestOperation : public platform::Operation {
 public:
  RequestOperation(std::shared_ptr<RequestPersist> requestPersist, std::shared_ptr<CoreData> store,
                   std::int64_t requestExpirationTime);

  bool isAsynchronous() const override { return true; }
  void main() override;

  PrepareRequestBlock prepareRequestBlock;
  ResponseBlock responseBlock;
  ErrorBlock errorBlock;

 private:
  std::shared_ptr<RequestPersist> requestPersist_;
  std::shared_ptr<CoreData> store_;
  std::int64_t requestExpirationTime_;
};

}  // namespace dossel
