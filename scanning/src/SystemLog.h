#pragma once
// Log lines of the scanning layer go to the system log, always as the
// argument of a fixed format.

#include <string>
#include <syslog.h>

namespace ombrix::detail {

inline void systemLog(const std::string& line) { syslog(LOG_NOTICE, "%s", line.c_str()); }

}  // namespace ombrix::detail
