#pragma once
// Logging of the services library and the application. Logging is a
// debugging mode, off by default: while LogConfig::default_()->writeToFile()
// is false nothing is logged at all; while it is on each line goes to the
// system log and is appended to Documents/Logs/<fileName>.

#include <atomic>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <source_location>
#include <string>
#include <string_view>

namespace plexa {

enum class LogLevel { info = 0, debug = 1, warning = 2, error = 3 };

// The emoji that opens each line of the level.
std::string_view description(LogLevel level);

class LogConfig {
public:
    LogConfig() = default;
    virtual ~LogConfig() = default;

    // The shared configuration, built once on first access; replaceable.
    static std::shared_ptr<LogConfig> default_();
    static void setDefault(std::shared_ptr<LogConfig> config);

    // Name of the log file inside the Logs folder; "logfile.log" at first.
    virtual std::string fileName() const;
    virtual void setFileName(std::string fileName);
    // Logs folder followed by the file name.
    virtual std::filesystem::path logPath() const;
    // The debugging mode; false at first.
    virtual bool writeToFile() const;
    virtual void setWriteToFile(bool writeToFile);

    // Appends "[<medium date and time>]: <line>\n" to the log file, creating
    // the Logs folder and the file when missing. Failures are ignored.
    virtual void write(std::string_view line);
    // The same, saying why the entry was not written whole: the file cannot
    // be opened, is not a regular file (a FIFO is never waited on), or
    // refuses part of the entry (a full disk).
    std::expected<void, std::string> append(std::string_view line) const;

private:
    mutable std::mutex mutex_;
    std::string fileName_ = "logfile.log";
    std::atomic<bool> writeToFile_ = false;
};

// Builds "<emoji> : [<file>(<line>) -> <function>]" followed by " - <message>"
// when the message is not empty, sends it to the system log and returns it.
std::string logLine(std::string_view message, LogLevel level, std::string_view filePath, int line,
                    std::string_view function);

// Logs one line when the debugging mode is on; does nothing otherwise.
void Log(std::string_view message, LogLevel level, std::string_view filePath, int line, std::string_view function);

// The bare name of a function from its compiler signature:
// "int plexa::Network::getResult(int)" gives "getResult".
std::string_view functionName(std::string_view signature);

// Same, with the caller's source position.
inline void Log(std::string_view message, LogLevel level,
                std::source_location location = std::source_location::current())
{
    Log(message, level, location.file_name(), static_cast<int>(location.line()),
        functionName(location.function_name()));
}

// Where log lines go besides the file. The default passes each line to the
// platform's system log (always as an argument of a fixed format) and to standard error;
// tests install a recorder. An empty function restores the default.
using SystemLogSink = std::function<void(LogLevel, std::string_view)>;
void setSystemLogSink(SystemLogSink sink);

} // namespace plexa
