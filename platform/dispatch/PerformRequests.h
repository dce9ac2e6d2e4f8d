#pragma once
// Work performed on the main queue after a delay by the current Clock, on
// behalf of a target object; every request still waiting for a target can
// be cancelled at once.

#include <chrono>
#include <functional>

namespace platform {

void performAfterDelay(const void* target, std::chrono::duration<double> delay, std::function<void()> action);
void cancelPreviousPerformRequests(const void* target);

}  // namespace platform
