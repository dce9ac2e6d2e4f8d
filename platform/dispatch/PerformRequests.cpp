/*
 * Delays main-queue work per target, cancelled by generation counting: each request records its
 * target's counter when made, cancelling bumps the counter, and a request whose recorded value no
 * longer matches does nothing when its time comes.
 */
#include "platform/dispatch/PerformRequests.h"

#include "platform/dispatch/DispatchQueue.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

namespace platform {

namespace {

std::mutex mutex;
// The cancellation generation of each target with requests waiting.
std::map<const void*, std::uint64_t>& generations() {
  static std::map<const void*, std::uint64_t> map;
  return map;
}

}  // namespace

void performAfterDelay(const void* target, std::chrono::duration<double> delay, std::function<void()> action) {
  std::uint64_t generation = 0;
  {
    std::lock_guard lock(mutex);
    // operator[] makes a zero entry for a new target; the pointer is only a key and is never
    // dereferenced.
    generation = generations()[target];
  }
  DispatchQueue::main().asyncAfter(std::chrono::duration_cast<std::chrono::nanoseconds>(delay),
                                   [target, generation, action = std::move(action)] {
                                     {
                                       std::lock_guard lock(mutex);
                                       // Example: a request made at generation 2, then a cancel
                                       // making it 3, sees 3 here and returns without acting.
                                       if (generations()[target] != generation) return;
                                     }
                                     // Runs outside the mutex, so the action may itself make or
                                     // cancel requests.
                                     if (action) action();
                                   });
}

void cancelPreviousPerformRequests(const void* target) {
  std::lock_guard lock(mutex);
  ++generations()[target];
}

}  // namespace platform
