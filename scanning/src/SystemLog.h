#pragma once
// Log lines of the scanning layer go to the system log, always as the
// argument of a fixed format.

#include "platform/foundation/SystemLog.h"

#include <string>

namespace ombrix::detail {

inline void systemLog(const std::string& line) { platform::SystemLog::notice(line); }

}  // namespace ombrix::detail
