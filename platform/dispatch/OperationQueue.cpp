/*
 * Runs Operation objects on worker threads owned by a shared State. An added operation gets an
 * onFinished_ callback, goes into `waiting`, moves to `running` when a worker takes it, and leaves
 * `running` when finish() calls State::finished, which frees its slot and schedules the next.
 * Workers are made lazily, only when none is idle, and each holds the State through a shared
 * pointer until the destructor joins it.
 */
#include "platform/dispatch/OperationQueue.h"

#include <algorithm>
#include <thread>

namespace platform {

// ---- Operation ----

void Operation::start() {
  bool skip = false;
  {
    std::lock_guard lock(mutex_);
    // A second start, whether from a queue or by hand, returns here; so does a start after finish.
    if (executing_ || finished_) return;
    executing_ = true;
    // Cancellation is read once here; a cancel() after this line does not stop main(), which must
    // check isCancelled() itself.
    skip = cancelled_.load();
  }
  if (!skip) main();
  // A skipped operation finishes here even when asynchronous, so its completion block runs and its
  // queue slot is freed.
  if (skip || !isAsynchronous()) finish();
}

void Operation::cancel() { cancelled_.store(true); }

bool Operation::isExecuting() const {
  std::lock_guard lock(mutex_);
  return executing_;
}

bool Operation::isFinished() const {
  std::lock_guard lock(mutex_);
  return finished_;
}

void Operation::setCompletionBlock(std::function<void()> block) {
  std::lock_guard lock(mutex_);
  completionBlock_ = std::move(block);
}

void Operation::waitUntilFinished() const {
  std::unique_lock lock(mutex_);
  finishedChanged_.wait(lock, [this] { return finished_; });
}

void Operation::finish() {
  std::function<void()> completion, onFinished;
  {
    std::lock_guard lock(mutex_);
    // Only the first call finishes; the callbacks are moved out so each runs at most once.
    if (finished_) return;
    executing_ = false;
    finished_ = true;
    completion = std::move(completionBlock_);
    onFinished = std::move(onFinished_);
    finishedChanged_.notify_all();
  }
  // Both run after the mutex is released, so a completion block may call isFinished() or
  // waitUntilFinished() on this operation; the queue is told last.
  if (completion) completion();
  if (onFinished) onFinished();
}

// ---- OperationQueue ----

namespace {
// Worker threads of a queue without a limit; more operations wait.
constexpr std::size_t kUnlimitedThreads = 64;
}  // namespace

struct OperationQueue::State : std::enable_shared_from_this<OperationQueue::State> {
  std::string name;
  mutable std::mutex mutex;
  std::condition_variable workAvailable;
  mutable std::condition_variable allFinished;
  std::vector<std::shared_ptr<Operation>> waiting;  // in the order added
  std::vector<std::shared_ptr<Operation>> running;
  std::vector<std::thread> workers;
  std::size_t idleWorkers = 0;
  int maxConcurrent = defaultMaxConcurrentOperationCount;
  bool suspended = false;
  bool closing = false;

  bool hasFreeSlotLocked() const {
    return maxConcurrent < 0 || running.size() < static_cast<std::size_t>(maxConcurrent);
  }
  bool canStartLocked() const { return !suspended && !waiting.empty() && hasFreeSlotLocked(); }

  // Wakes an idle worker, or makes one, when an operation can start.
  void scheduleLocked() {
    if (!canStartLocked()) return;
    // With no limit, at most kUnlimitedThreads workers exist; a 65th concurrent operation waits
    // for a worker to come free.
    std::size_t threadLimit = maxConcurrent < 0 ? kUnlimitedThreads : static_cast<std::size_t>(maxConcurrent);
    if (idleWorkers == 0 && workers.size() < threadLimit)
      workers.emplace_back([self = shared_from_this()] { self->work(); });  // a detached worker keeps the state
    else
      workAvailable.notify_one();
  }

  // Precondition: canStartLocked() holds, so waiting is not empty. The operation enters running
  // before it starts, so it counts against the limit at once.
  std::shared_ptr<Operation> takeNextLocked() {
    auto best = std::max_element(waiting.begin(), waiting.end(), [](const auto& a, const auto& b) {
      return a->queuePriority() < b->queuePriority();  // the first of the highest priority wins
    });
    std::shared_ptr<Operation> operation = *best;
    waiting.erase(best);
    running.push_back(operation);
    return operation;
  }

  void work() {
    std::unique_lock lock(mutex);
    for (;;) {
      // idleWorkers counts workers blocked in the wait below; scheduleLocked uses it to choose
      // between waking a worker and making one.
      ++idleWorkers;
      workAvailable.wait(lock, [this] { return closing || canStartLocked(); });
      --idleWorkers;
      if (closing) return;
      std::shared_ptr<Operation> operation = takeNextLocked();
      scheduleLocked();  // another slot may be free for another worker
      lock.unlock();
      operation->start();
      // The reference is dropped before relocking, so if this was the operation's last owner, its
      // destructor runs without the queue mutex held.
      operation.reset();
      lock.lock();
    }
  }

  // Called through onFinished_ on whichever thread finished the operation; matched by address,
  // since only the raw pointer was captured.
  void finished(const Operation* operation) {
    std::lock_guard lock(mutex);
    std::erase_if(running, [operation](const auto& o) { return o.get() == operation; });
    scheduleLocked();
    if (waiting.empty() && running.empty()) allFinished.notify_all();
  }
};

OperationQueue::OperationQueue(std::string name) : state_(std::make_shared<State>()) { state_->name = std::move(name); }

OperationQueue::~OperationQueue() {
  waitUntilAllOperationsAreFinished();
  std::vector<std::thread> workers;
  {
    std::lock_guard lock(state_->mutex);
    state_->closing = true;
    workers.swap(state_->workers);
  }
  state_->workAvailable.notify_all();
  for (auto& worker : workers) {
    // The destructor may run on one of the queue's own workers, from inside an operation; a thread
    // cannot join itself, so that one is detached and ends on `closing`, keeping the State through
    // its captured pointer.
    if (worker.get_id() == std::this_thread::get_id())
      worker.detach();
    else
      worker.join();
  }
}

const std::string& OperationQueue::name() const { return state_->name; }

void OperationQueue::addOperation(std::shared_ptr<Operation> operation) {
  {
    // A set onFinished_ marks an operation already added to a queue, so adding it again, here or
    // elsewhere, is ignored.
    std::lock_guard lock(operation->mutex_);
    if (operation->executing_ || operation->finished_ || operation->onFinished_) return;  // already used
    // The State is held weakly, so an operation outliving its queue does not keep the State; once
    // it is gone, finishing skips the bookkeeping.
    operation->onFinished_ = [weak = std::weak_ptr<State>(state_), raw = operation.get()] {
      if (auto state = weak.lock()) state->finished(raw);
    };
  }
  std::lock_guard lock(state_->mutex);
  state_->waiting.push_back(std::move(operation));
  state_->scheduleLocked();
}

void OperationQueue::addOperation(std::function<void()> block) {
  addOperation(std::make_shared<BlockOperation>(std::move(block)));
}

int OperationQueue::maxConcurrentOperationCount() const {
  std::lock_guard lock(state_->mutex);
  return state_->maxConcurrent;
}

void OperationQueue::setMaxConcurrentOperationCount(int count) {
  std::lock_guard lock(state_->mutex);
  // Example: -5 becomes the default -1 (no limit) and 0 becomes 1; lowering the limit stops
  // nothing already running.
  state_->maxConcurrent = count < 0 ? defaultMaxConcurrentOperationCount : std::max(count, 1);
  state_->scheduleLocked();
}

bool OperationQueue::isSuspended() const {
  std::lock_guard lock(state_->mutex);
  return state_->suspended;
}

void OperationQueue::setSuspended(bool suspended) {
  std::lock_guard lock(state_->mutex);
  state_->suspended = suspended;
  state_->scheduleLocked();
}

std::vector<std::shared_ptr<Operation>> OperationQueue::operations() const {
  std::lock_guard lock(state_->mutex);
  std::vector<std::shared_ptr<Operation>> all = state_->running;
  all.insert(all.end(), state_->waiting.begin(), state_->waiting.end());
  return all;
}

std::size_t OperationQueue::operationCount() const {
  std::lock_guard lock(state_->mutex);
  return state_->running.size() + state_->waiting.size();
}

void OperationQueue::cancelAllOperations() {
  // Cancels a snapshot outside the queue mutex, so a cancel() override may call back into the
  // queue; operations added meanwhile are not cancelled.
  for (const auto& operation : operations()) operation->cancel();
}

void OperationQueue::waitUntilAllOperationsAreFinished() const {
  std::unique_lock lock(state_->mutex);
  state_->allFinished.wait(lock, [this] { return state_->waiting.empty() && state_->running.empty(); });
}

}  // namespace platform
