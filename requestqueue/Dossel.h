#pragma once
// The persistent request queue: stores HTTP requests for later delivery,
// replays them (when the network may be reachable, when one is stored, or
// when asked), counts and removes them, and sends requests at once.
//
// When its database cannot be opened or read the queue is disabled: it says
// so once in the log, refuses to store (the caller is told), counts 0 (a
// caller asking countRequestsPending is told why), and its passes end at
// once. The program goes on.

#include <cstdint>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/dispatch/Operation.h"
#include "platform/dispatch/OperationQueue.h"
#include "platform/net/Reachability.h"
#include "requestqueue/Callbacks.h"
#include "requestqueue/DataRequest.h"
#include "requestqueue/DosselError.h"
#include "requestqueue/Strategy.h"
#include "requestqueue/SynchronizationOperation.h"

namespace dossel {

class CoreData;

class Dossel : public std::enable_shared_from_this<Dossel> {
 public:
  // The process's queue over "DosselDatabase.sqlite" in the documents folder,
  // watching reachability; made on first use.
  static const std::shared_ptr<Dossel>& default_();
  // A queue over `store` (or disabled by its error). A `reachabilityManager`
  // is started at once with the main queue for its reports; none means
  // reachability never starts a pass.
  static std::shared_ptr<Dossel> make(std::expected<std::shared_ptr<CoreData>, DosselError> store,
                                      std::unique_ptr<platform::Reachability> reachabilityManager);
  ~Dossel();
  Dossel(const Dossel&) = delete;
  Dossel& operator=(const Dossel&) = delete;

  // Seconds; stored requests older than this are dropped at their next replay.
  std::int64_t requestExpirationTime() const { return settings_->requestExpirationTime.load(); }
  void setRequestExpirationTime(std::int64_t seconds) { settings_->requestExpirationTime = seconds; }
  // How many stored requests one pass sends at the same time (at least 1).
  int maxConcurrentRequestCount() const { return settings_->maxConcurrentRequestCount.load(); }
  void setMaxConcurrentRequestCount(int count) { settings_->maxConcurrentRequestCount = count; }
  platform::Reachability* reachabilityManager() const { return reachabilityManager_.get(); }
  // Applied to every replayed request just before it is sent; a pass uses the
  // hook in force when it was scheduled.
  PrepareRequestBlock onPrepareRequestBlock() const;
  void setOnPrepareRequestBlock(PrepareRequestBlock block);
  platform::OperationQueue& synchronizationOnperationQueue() { return synchronizationOnperationQueue_; }
  // Why the queue is disabled; none while it works.
  const std::optional<DosselError>& disabledReason() const { return disabledReason_; }

  // A request to send at once (acceptable codes 200 to 299); nothing is
  // stored, and nothing is sent until a response operation is attached.
  std::expected<std::shared_ptr<DataRequest>, DosselError> request(RequestConvertible& nowWith);
  // Stores a request for later; an `onInternetAvailable` one also schedules a
  // pass. Fails when the request cannot be made or stored.
  std::expected<void, DosselError> request(const std::string& laterWithTag, RequestConvertible& request,
                                           Strategy andExecute, std::vector<int> withAcceptableStatusCode);
  // Replays every stored request, whatever its strategy, at high priority.
  void launchAllPersistedRequests(ProgressBlock progressBlock = {}, ResponseBlock responseBlock = {},
                                  ErrorBlock errorBlock = {});
  // The number of stored requests of that strategy, or of all; 0 when they
  // cannot be counted.
  int requestsPending(std::optional<Strategy> for_);
  // The same number, or why it cannot be had: the queue is disabled, or the
  // database refuses the read (`persistError`).
  std::expected<int, DosselError> countRequestsPending(std::optional<Strategy> for_);
  // Deletes the stored requests of that strategy, or all; fails, saying
  // why, when the database refuses (the requests then stay).
  std::expected<void, DosselError> removePendingRequests(std::optional<Strategy> for_);
  // Schedules one pass; passes run one at a time, highest priority first.
  void synchronize(std::optional<Strategy> strategy, platform::QueuePriority priority, ProgressBlock progressBlock = {},
                   ResponseBlock responseBlock = {}, ErrorBlock errorBlock = {});

 private:
  Dossel(std::expected<std::shared_ptr<CoreData>, DosselError> store,
         std::unique_ptr<platform::Reachability> reachabilityManager);

  std::shared_ptr<CoreData> store_;  // none when disabled
  std::optional<DosselError> disabledReason_;
  std::shared_ptr<QueueSettings> settings_ = std::make_shared<QueueSettings>();
  mutable std::mutex hookMutex_;
  PrepareRequestBlock onPrepareRequestBlock_;
  platform::OperationQueue synchronizationOnperationQueue_{"dossel.synchronization"};
  std::unique_ptr<platform::Reachability> reachabilityManager_;
};

}  // namespace dossel
