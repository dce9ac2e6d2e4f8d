#pragma once
// How long a test waits for what the program is bound to do: an answer, a
// screen, a file. The bound is there to end a test whose program is stuck,
// never to judge how fast a machine is: a test that passes never waits for
// it, and a busy machine (two cores, a build beside) stays far below it.

#include <chrono>
#include <functional>

#include "platform/dispatch/RunLoop.h"

namespace platform::test {

inline constexpr std::chrono::seconds kStuckBound{60};

// Runs the main run loop until the predicate holds, or the bound.
inline bool runMainUntil(const std::function<bool()>& predicate) {
  return RunLoop::main().runUntil(predicate, kStuckBound);
}

}  // namespace platform::test
