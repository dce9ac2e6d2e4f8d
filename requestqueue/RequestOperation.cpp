/*
 * Runs one stored record as an asynchronous operation. It finishes at once when the record has
 * expired or cannot be rebuilt. Otherwise it hands the request to a DataRequest, whose success or
 * error callback reports the outcome, updates the store and then finishes.
 */
#include "requestqueue/RequestOperation.h"

#include "platform/dispatch/Clock.h"
#include "requestqueue/CoreData.h"
#include "requestqueue/DataRequest.h"
#include "requestqueue/SystemLog.h"

namespace dossel {

RequestOperation::RequestOperation(std::shared_ptr<RequestPersist> requestPersist, std::shared_ptr<CoreData> store,
                                   std::int64_t requestExpirationTime)
    : requestPersist_(std::move(requestPersist)), store_(std::move(store)), requestExpirationTime_(requestExpirationTime) {}

void RequestOperation::main() {
  systemLog("Start one operation");
  // A record without a tag reports an empty tag.
  const std::string tag = requestPersist_->tag().value_or("");
  auto rebuilt = requestPersist_->asRequest();

  const std::int64_t now =
      std::chrono::duration_cast<std::chrono::seconds>(platform::Clock::current()->now().time_since_epoch()).count();
  // For example, with an expiration of 3600 and now at 10000, a record stamped 6399 expires, while
  // one stamped exactly 6400 is still sent.
  if (requestPersist_->timestamp() < now - requestExpirationTime_) {
    // Expired, whether it can be rebuilt or not.
    if (errorBlock) errorBlock(tag, DosselError::expired(), rebuilt ? *rebuilt : nullptr);
    store_->delete_(requestPersist_);
    finish();
    return;
  }
  if (!rebuilt) {
    // Kept for a later pass, and reported so that the pass's progress ends.
    if (errorBlock) errorBlock(tag, rebuilt.error(), nullptr);
    finish();
    return;
  }

  auto request = *rebuilt;
  Headers headers = request->headers().value_or(Headers{});
  // The first send of a record with no attempts carries "1". Other headers are kept, and an
  // existing header of this name is replaced.
  headers["X-Attempt-Count"] = std::to_string(requestPersist_->nbrAttemps() + 1);
  request->setHeaders(std::move(headers));
  if (prepareRequestBlock) {
    // A hook that returns null leaves the stamped request in use.
    if (auto prepared = prepareRequestBlock(tag, request)) request = std::move(prepared);
  }

  // The callbacks hold this pointer so that the operation lives until the answer arrives.
  auto self = std::static_pointer_cast<RequestOperation>(shared_from_this());
  auto dataRequest = DataRequest::make(request);
  // The record's own codes replace the default 200 to 299.
  dataRequest->validate(requestPersist_->acceptableStatusCode());
  dataRequest->responseData(
      [self, tag, request](std::optional<Data> data) {
        systemLog("Operation end succesfully)");
        if (self->responseBlock) self->responseBlock(tag, data, request);
        // The record is deleted only after the response block has run.
        self->store_->delete_(self->requestPersist_);
        self->finish();
      },
      [self, tag, request](DosselError error) {
        systemLog("Operation end with request error : " + error.description());
        if (self->errorBlock) self->errorBlock(tag, error, request);
        auto& record = *self->requestPersist_;
        record.setNbrAttemps(std::int64_t{record.nbrAttemps()} + 1);
        // The raised count is saved through the record's own context, when it has one, and becomes
        // the next send's X-Attempt-Count.
        if (auto context = record.managedObjectContext()) self->store_->save(*context);
        self->finish();
      });
}

}  // namespace dossel
