#pragma once
// Runs operations on its own worker threads, at most
// `maxConcurrentOperationCount` at once (no limit by default). Among the
// operations waiting to start, the one of highest queue priority starts
// first, and operations of equal priority start in the order they were added.
// A suspended queue starts nothing new. Destroying a queue waits for the
// operations it holds to finish.

#include "platform/dispatch/Operation.h"

#include <memory>
#include <string>
#include <vector>

namespace platform {

class OperationQueue {
 public:
  static constexpr int defaultMaxConcurrentOperationCount = -1;

  explicit OperationQueue(std::string name = {});
  ~OperationQueue();
  OperationQueue(const OperationQueue&) = delete;
  OperationQueue& operator=(const OperationQueue&) = delete;

  const std::string& name() const;

  void addOperation(std::shared_ptr<Operation> operation);
  void addOperation(std::function<void()> block);

  int maxConcurrentOperationCount() const;
  void setMaxConcurrentOperationCount(int count);
  bool isSuspended() const;
  void setSuspended(bool suspended);

  // Operations not yet finished, waiting ones and running ones.
  std::vector<std::shared_ptr<Operation>> operations() const;
  std::size_t operationCount() const;

  void cancelAllOperations();
  // Blocks until every operation added so far has finished.
  void waitUntilAllOperationsAreFinished() const;

  struct State;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace platform
