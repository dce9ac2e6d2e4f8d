#pragma once
// Internal: delayed work waiting for its deadline on the current clock.

#include "platform/dispatch/Clock.h"

#include <functional>

namespace platform::detail {

// Runs `fire` once the current clock reaches `deadline` (at once when it
// already has). `fire` should only hand work to a queue.
void scheduleTimer(Clock::TimePoint deadline, std::function<void()> fire);

// Tells the timers that the current clock was replaced or moved: due work is
// handed to its queues before this returns.
void clockChanged();

}  // namespace platform::detail
