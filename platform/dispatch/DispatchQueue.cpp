/*
 * Gives every DispatchQueue handle a shared QueueCore that decides where tasks run. The main core
 * posts to the main run loop, a serial core owns one thread that drains a FIFO and can be
 * suspended, and the global core feeds a fixed pool of detached threads. sync either runs inline
 * or enqueues and blocks until the task finishes. asyncAfter registers a timer whose callback
 * later calls async. A thread-local pointer records which core the current thread serves.
 */
#include "platform/dispatch/DispatchQueue.h"

#include "platform/dispatch/RunLoop.h"
#include "platform/dispatch/Timers.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace platform {

namespace detail {

class QueueCore {
 public:
  explicit QueueCore(std::string label) : label_(std::move(label)) {}
  virtual ~QueueCore() = default;
  virtual void enqueue(DispatchQueue::Task task) = 0;
  virtual bool isCurrent() const = 0;
  // By default sync runs inline only when already on this queue, since enqueueing and waiting from
  // inside would wait on itself.
  virtual bool runsSyncInline() const { return isCurrent(); }
  // Suspension does nothing on the main and global cores.
  virtual void suspend() {}
  virtual void resume() {}
  const std::string& label() const { return label_; }

 private:
  std::string label_;
};

namespace {

// Each worker sets this once at start, and isCurrent compares it with its own state or core.
thread_local const void* currentQueue = nullptr;
// Stays empty on threads that no serial queue owns.
thread_local std::string currentSerialLabel;

class MainCore final : public QueueCore {
 public:
  MainCore() : QueueCore("main") {}
  void enqueue(DispatchQueue::Task task) override { RunLoop::main().post(std::move(task)); }
  bool isCurrent() const override { return RunLoop::isMainThread(); }
};

// Tasks and state shared by a serial queue's handle and its thread; the
// thread keeps it alive, so the thread may outlive the last handle.
struct SerialState {
  std::mutex mutex;
  std::condition_variable changed;
  std::deque<DispatchQueue::Task> tasks;
  int suspensions = 0;
  bool closing = false;

  void run() {
    currentQueue = this;
    std::unique_lock lock(mutex);
    for (;;) {
      // Wakes when there is work and the queue is either unsuspended or closing, because closing
      // overrides suspension so the destructor's join can end; closing with nothing left wakes it
      // to exit.
      changed.wait(lock, [this] { return (!tasks.empty() && (suspensions == 0 || closing)) || (closing && tasks.empty()); });
      if (tasks.empty()) return;  // closing and drained
      DispatchQueue::Task task = std::move(tasks.front());
      tasks.pop_front();
      lock.unlock();
      task();
      // Captures are released without the lock held, because one of them may be the last handle,
      // whose destructor locks this same mutex.
      task = nullptr;  // release captures before taking the lock again
      lock.lock();
    }
  }
};

class SerialCore final : public QueueCore {
 public:
  explicit SerialCore(std::string label) : QueueCore(std::move(label)), state_(std::make_shared<SerialState>()) {
    // The thread captures the state and the label by value, never this, so it can outlive the
    // core.
    thread_ = std::thread([state = state_, label = this->label()] {
      currentSerialLabel = label;
      state->run();
    });
  }

  // The last handle is gone: the thread finishes the queued work and ends.
  ~SerialCore() override {
    {
      std::lock_guard lock(state_->mutex);
      state_->closing = true;
    }
    state_->changed.notify_all();
    // When the last handle dies inside one of its own tasks, joining would wait on itself; the
    // thread is detached instead and drains through its own copy of the state.
    if (thread_.get_id() == std::this_thread::get_id())
      thread_.detach();  // released by its own last task
    else
      thread_.join();
  }

  void enqueue(DispatchQueue::Task task) override {
    {
      std::lock_guard lock(state_->mutex);
      state_->tasks.push_back(std::move(task));
    }
    state_->changed.notify_all();
  }

  bool isCurrent() const override { return currentQueue == state_.get(); }

  // Suspensions nest: each needs its own resume, and a resume at zero is ignored.
  void suspend() override {
    std::lock_guard lock(state_->mutex);
    ++state_->suspensions;
  }

  void resume() override {
    {
      std::lock_guard lock(state_->mutex);
      if (state_->suspensions > 0) --state_->suspensions;
    }
    state_->changed.notify_all();
  }

 private:
  std::shared_ptr<SerialState> state_;
  std::thread thread_;
};

class GlobalCore final : public QueueCore {
 public:
  GlobalCore() : QueueCore("global") {
    // hardware_concurrency may report 0, so the clamp gives at least 2 threads; 16 reported cores
    // give 8.
    unsigned count = std::clamp(std::thread::hardware_concurrency(), 2u, 8u);
    for (unsigned i = 0; i < count; ++i) std::thread([this] { run(); }).detach();
  }

  void enqueue(DispatchQueue::Task task) override {
    {
      std::lock_guard lock(mutex_);
      tasks_.push_back(std::move(task));
    }
    changed_.notify_one();
  }

  bool isCurrent() const override { return currentQueue == this; }
  // sync on the global queue always runs on the calling thread.
  bool runsSyncInline() const override { return true; }

 private:
  [[noreturn]] void run() {
    currentQueue = this;
    std::unique_lock lock(mutex_);
    for (;;) {
      changed_.wait(lock, [this] { return !tasks_.empty(); });
      DispatchQueue::Task task = std::move(tasks_.front());
      tasks_.pop_front();
      lock.unlock();
      task();
      task = nullptr;
      lock.lock();
    }
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<DispatchQueue::Task> tasks_;
};

}  // namespace

}  // namespace detail

DispatchQueue::DispatchQueue(std::string label) : core_(std::make_shared<detail::SerialCore>(std::move(label))) {}

DispatchQueue DispatchQueue::main() {
  // Allocated and never freed, so the core outlives static destruction.
  static auto* core = new std::shared_ptr<detail::QueueCore>(std::make_shared<detail::MainCore>());
  return DispatchQueue(*core);
}

DispatchQueue DispatchQueue::global() {
  // Lives for the process: its threads never end.
  static auto* core = new std::shared_ptr<detail::QueueCore>(std::make_shared<detail::GlobalCore>());
  return DispatchQueue(*core);
}

const std::string& DispatchQueue::label() const { return core_->label(); }

std::string DispatchQueue::currentSerialQueueLabel() { return detail::currentSerialLabel; }

void DispatchQueue::async(Task task) const { core_->enqueue(std::move(task)); }

// From a serial queue's own thread the task runs inline; from another thread the caller blocks
// until the queue has run it.
void DispatchQueue::sync(const Task& task) const {
  if (core_->runsSyncInline()) {
    task();
    return;
  }
  std::mutex mutex;
  std::condition_variable finished;
  bool done = false;
  // Locals are captured by reference, which holds because this call waits until done is set.
  core_->enqueue([&] {
    task();
    std::lock_guard lock(mutex);
    done = true;
    finished.notify_one();
  });
  std::unique_lock lock(mutex);
  finished.wait(lock, [&] { return done; });
}

void DispatchQueue::asyncAfter(std::chrono::nanoseconds delay, Task task) const {
  // The delay becomes an absolute deadline on the current clock, so a manual clock decides when it
  // is due.
  asyncAfter(Clock::current()->now() + std::chrono::duration_cast<Clock::TimePoint::duration>(delay), std::move(task));
}

void DispatchQueue::asyncAfter(Clock::TimePoint deadline, Task task) const {
  // The timer's copy of the handle keeps the core alive until the task is handed to it.
  detail::scheduleTimer(deadline, [queue = *this, task = std::move(task)]() mutable { queue.async(std::move(task)); });
}

void DispatchQueue::suspend() const { core_->suspend(); }
void DispatchQueue::resume() const { core_->resume(); }
bool DispatchQueue::isCurrent() const { return core_->isCurrent(); }

}  // namespace platform
