#pragma once
// The queue's fixed texts go to the system log through a fixed format.

#include <functional>
#include <string_view>

namespace dossel {

void systemLog(std::string_view text);
// Tests read the log through this; none restores the system log.
void setSystemLogHandler(std::function<void(std::string_view)> handler);

}  // namespace dossel
