#include "requestqueue/SynchronizationOperation.h"

#include <algorithm>

#include "platform/dispatch/OperationQueue.h"
#include "platform/dispatch/RunLoop.h"
#include "requestqueue/CoreData.h"
#include "requestqueue/RequestOperation.h"
#include "requestqueue/SystemLog.h"

namespace dossel {

SynchronizationOperation::SynchronizationOperation(std::optional<Strategy> strategy, std::shared_ptr<CoreData> store,
                                                   std::shared_ptr<const QueueSettings> settings)
    : strategy(strategy), store_(std::move(store)), settings_(std::move(settings)) {}

int SynchronizationOperation::nbrRequestDone() const {
  std::lock_guard lock(incrementMutex_);
  return nbrRequestDone_;
}

int SynchronizationOperation::increment() {
  std::lock_guard lock(incrementMutex_);
  return ++nbrRequestDone_;
}

void SynchronizationOperation::main() {
  // Sends report on the main queue while the pass waits for them: waiting
  // there would never end.
  if (platform::RunLoop::isMainThread()) {
    systemLog("Synchronization refused on the main queue");
    return;
  }
  systemLog("Start synchronization requests");
  if (!store_) return;
  // One sender at a time over the file, in this program or another: the
  // requests are read and sent under the lock, so a request is never sent
  // twice by passes that run together. A pass that cannot have it within the
  // bound leaves every request stored for a later pass, and says so.
  const auto sending = store_->lockForSending();
  if (!sending) {
    systemLog("Synchronization skipped: " + sending.error());
    if (errorBlock)
      errorBlock("", DosselError::unknown("another sender is replaying the stored requests (" + sending.error() + ")"),
                 nullptr);
    return;
  }
  auto records = store_->fetch(CoreData::fetchRequest(strategy));
  if (!records) {
    // The caller learns that nothing was replayed, and why.
    if (errorBlock) errorBlock("", DosselError::persistError("the stored requests cannot be read"), nullptr);
    return;
  }

  const int total = static_cast<int>(records->size());
  nbrRequest_ = total;
  systemLog("Requests : " + std::to_string(total));
  if (progressBlock) progressBlock(0, total);

  platform::OperationQueue requests("dossel.synchronization.requests");
  requests.setMaxConcurrentOperationCount(std::max(1, settings_->maxConcurrentRequestCount.load()));
  const std::int64_t expiration = settings_->requestExpirationTime.load();
  for (auto& record : *records) {
    systemLog("Operation will initialize");
    auto operation = std::make_shared<RequestOperation>(std::move(record), store_, expiration);
    operation->prepareRequestBlock = prepareRequestBlock;
    operation->errorBlock = [this, total](const std::string& tag, const DosselError& error,
                                          const std::shared_ptr<Request>& request) {
      const int done = increment();
      if (progressBlock) progressBlock(done, total);
      if (errorBlock) errorBlock(tag, error, request);
    };
    operation->responseBlock = [this, total](const std::string& tag, const std::optional<Data>& data,
                                             const std::shared_ptr<Request>& request) {
      const int done = increment();
      if (progressBlock) progressBlock(done, total);
      if (responseBlock) responseBlock(tag, data, request);
    };
    requests.addOperation(std::move(operation));
  }
  requests.waitUntilAllOperationsAreFinished();
}

}  // namespace dossel
