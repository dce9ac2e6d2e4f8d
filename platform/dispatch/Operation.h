#pragma once
// A unit of work for an OperationQueue, with cancellation and a priority.
//
// A synchronous operation overrides `main()` and is finished when `main()`
// returns. An asynchronous operation also overrides `isAsynchronous()` to
// give true: `main()` only starts its work, and the operation stays executing
// (and holds its place in the queue's concurrency limit) until it calls
// `finish()`, from any thread.

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

namespace platform {

enum class QueuePriority : int { veryLow = -8, low = -4, normal = 0, high = 4, veryHigh = 8 };

class Operation : public std::enable_shared_from_this<Operation> {
 public:
  Operation() = default;
  virtual ~Operation() = default;
  Operation(const Operation&) = delete;
  Operation& operator=(const Operation&) = delete;

  // The work. The default does nothing.
  virtual void main() {}
  virtual bool isAsynchronous() const { return false; }

  // Runs the operation on the calling thread (the queue calls this). A
  // cancelled operation finishes without running `main()`; an operation that
  // has already started is not started again.
  void start();
  // Marks the operation cancelled. Work not yet started will not run;
  // overrides may also stop running work and should then call the base.
  virtual void cancel();

  bool isCancelled() const { return cancelled_.load(); }
  bool isExecuting() const;
  bool isFinished() const;

  QueuePriority queuePriority() const { return priority_.load(); }
  void setQueuePriority(QueuePriority priority) { priority_.store(priority); }

  // Called once on the finishing thread, after the operation is finished.
  void setCompletionBlock(std::function<void()> block);
  void waitUntilFinished() const;

 protected:
  // Ends an executing operation; later calls do nothing.
  void finish();

 private:
  friend class OperationQueue;

  std::atomic<bool> cancelled_{false};
  std::atomic<QueuePriority> priority_{QueuePriority::normal};
  mutable std::mutex mutex_;
  mutable std::condition_variable finishedChanged_;
  bool executing_ = false;
  bool finished_ = false;
  std::function<void()> completionBlock_;
  std::function<void()> onFinished_;  // set by the queue that holds it
};

// An operation that runs one function.
class BlockOperation : public Operation {
 public:
  explicit BlockOperation(std::function<void()> block) : block_(std::move(block)) {}
  void main() override { block_(); }

 private:
  std::function<void()> block_;
};

}  // namespace platform
