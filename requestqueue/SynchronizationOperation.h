#pragma once
// One pass over the stored requests of one strategy, or of all: each is
// replayed by a RequestOperation, at most `maxConcurrentRequestCount` at a
// time, and the pass ends when all have reported. A pass holds the store's
// sending lock from its read to its end; one that cannot take it in time
// sends nothing and reports that once through `errorBlock`, with an empty
// tag and no request.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

#include "platform/dispatch/Operation.h"
#include "requestqueue/Callbacks.h"
#include "requestqueue/Strategy.h"

namespace dossel {

class CoreData;

// The queue's settings as passes read them when they run.
struct QueueSettings {
  std::atomic<std::int64_t> requestExpirationTime{18'748'800};  // 217 days
  std::atomic<int> maxConcurrentRequestCount{2};
};

class SynchronizationOperation : public platform::Operation {
 public:
  // A none `store` is a queue whose database could not be opened: the pass
  // ends at once.
  SynchronizationOperation(std::optional<Strategy> strategy, std::shared_ptr<CoreData> store,
                           std::shared_ptr<const QueueSettings> settings);

  void main() override;

  const std::optional<Strategy> strategy;
  PrepareRequestBlock prepareRequestBlock;
  ProgressBlock progressBlock;
  ResponseBlock responseBlock;
  ErrorBlock errorBlock;

  int nbrRequest() const { return nbrRequest_.load(); }
  int nbrRequestDone() const;

 private:
  // Counts one more request reported; gives the new count.
  int increment();

  std::shared_ptr<CoreData> store_;
  std::shared_ptr<const QueueSettings> settings_;
  mutable std::mutex incrementMutex_;
  std::atomic<int> nbrRequest_{0};
  int nbrRequestDone_ = 0;
};

}  // namespace dossel
