#pragma once
// How long the app waits for a file another holder has: a database busy with
// another connection's write, a lock file another program holds. Past it the
// operation fails, so that nothing, the main thread least, waits without end.

#include <chrono>

namespace platform {

inline constexpr std::chrono::milliseconds kBusyWaitLimit{5000};

}  // namespace platform
