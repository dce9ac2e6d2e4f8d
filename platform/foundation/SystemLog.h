#pragma once
// The one system log. Every module writes through it: each text is passed
// to syslog(3) as the argument of a fixed "%s" format, so a text can never
// act as a format. Safe from any thread. Tests install a capture hook to see
// what was written.

#include <functional>
#include <string_view>

namespace platform {

enum class LogPriority { debug, info, notice, warning, error };

class SystemLog {
 public:
  using Capture = std::function<void(LogPriority, std::string_view)>;

  static void write(LogPriority priority, std::string_view text);
  static void debug(std::string_view text) { write(LogPriority::debug, text); }
  static void info(std::string_view text) { write(LogPriority::info, text); }
  static void notice(std::string_view text) { write(LogPriority::notice, text); }
  static void warning(std::string_view text) { write(LogPriority::warning, text); }
  static void error(std::string_view text) { write(LogPriority::error, text); }

  // Every later line also goes to `capture`, on the writing thread; an empty
  // function removes the hook.
  static void setCapture(Capture capture);
};

}  // namespace platform
