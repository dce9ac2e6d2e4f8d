/*
 * Formats log lines, forwards them to a replaceable system-log sink and appends them,
 * time-stamped, to a private file in the Logs folder. Log reads the shared LogConfig first and
 * stops at once when its debugging flag is off, so neither the system log nor the file sees
 * anything. Otherwise logLine builds the text and sends it to the sink, and LogConfig::write
 * appends it. The shared configuration and the sink each sit behind their own mutex, and each is
 * copied out under its lock so the slow work runs unlocked.
 */
#include "services/common/Log.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdio>
#include <ctime>

#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/SystemLog.h"

namespace plexa {
namespace {

// The shared configuration and the sink are never destroyed: threads that
// live for the process may log while it exits.
std::mutex configMutex;
std::shared_ptr<LogConfig>& sharedConfig()
{
    // A heap-allocated holder that is never freed; the static's initialisation is thread-safe,
    // while configMutex guards the pointer it holds.
    static auto* config = new std::shared_ptr<LogConfig>;
    return *config;
}

std::mutex sinkMutex;
SystemLogSink& systemLogSink()
{
    static auto* sink = new SystemLogSink;
    return *sink;
}

// Maps each level to the platform priority; a value outside the enum falls back to info.
platform::LogPriority systemLogPriority(LogLevel level)
{
    switch (level) {
    case LogLevel::info: return platform::LogPriority::info;
    case LogLevel::debug: return platform::LogPriority::debug;
    case LogLevel::warning: return platform::LogPriority::warning;
    case LogLevel::error: return platform::LogPriority::error;
    }
    return platform::LogPriority::info;
}

void sendToSystemLog(LogLevel level, const std::string& line)
{
    // The sink is copied under sinkMutex and called after the lock is released, so a sink that
    // logs or calls setSystemLogSink does not deadlock.
    SystemLogSink sink;
    {
        std::lock_guard lock(sinkMutex);
        sink = systemLogSink();
    }
    // An empty std::function tests false: with no sink installed the line goes to the platform log
    // and to standard error; with one, it goes only to the sink.
    if (sink) {
        sink(level, line);
        return;
    }
    platform::SystemLog::write(systemLogPriority(level), line);
    std::fprintf(stderr, "%s\n", line.c_str());
}

// The Logs folder of the documents folder, created when missing and kept to
// its owner (mode 0700) even when an earlier version made it: log lines can
// hold personal data. A failure to create it is ignored.
std::filesystem::path logsFolder()
{
    auto folder = platform::Sandbox::documents() / "Logs";
    (void)platform::Sandbox::createPrivateFolders(folder);
    std::error_code error;
    std::filesystem::permissions(folder, std::filesystem::perms::owner_all, error);
    return folder;
}

// Date and time in the medium styles, local time zone: "Mar 4, 2021 at 7:06:07 AM".
std::string mediumDateTime(std::time_t now)
{
    static constexpr const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                             "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    std::tm local{};
    localtime_r(&now, &local);
    // Midnight and noon read as 12: hour 0 gives 12 AM, hour 12 gives 12 PM, hour 13 gives 1 PM.
    const int hour12 = local.tm_hour % 12 == 0 ? 12 : local.tm_hour % 12;
    char buffer[64];
    const int length = std::snprintf(buffer, sizeof buffer, "%s %d, %d at %d:%02d:%02d %s", months[local.tm_mon],
                                     local.tm_mday, local.tm_year + 1900, hour12, local.tm_min, local.tm_sec,
                                     local.tm_hour < 12 ? "AM" : "PM");
    return std::string(buffer, static_cast<size_t>(length));
}

} // namespace

std::string_view description(LogLevel level)
{
    switch (level) {
    case LogLevel::info: return "\u2139\uFE0F";
    case LogLevel::debug: return "\U0001F41B";
    case LogLevel::warning: return "\u26A0\uFE0F";
    case LogLevel::error: return "\u274C";
    }
    // Reached only for a value outside the enum.
    return "";
}

std::shared_ptr<LogConfig> LogConfig::default_()
{
    std::lock_guard lock(configMutex);
    // Built lazily; after setDefault(nullptr) the next call builds a fresh configuration with the
    // initial values.
    if (!sharedConfig())
        sharedConfig() = std::make_shared<LogConfig>();
    return sharedConfig();
}

void LogConfig::setDefault(std::shared_ptr<LogConfig> config)
{
    std::lock_guard lock(configMutex);
    sharedConfig() = std::move(config);
}

std::string LogConfig::fileName() const
{
    // The string needs mutex_ because it cannot be read atomically; writeToFile_ is atomic and
    // takes no lock.
    std::lock_guard lock(mutex_);
    return fileName_;
}

void LogConfig::setFileName(std::string fileName)
{
    std::lock_guard lock(mutex_);
    fileName_ = std::move(fileName);
}

std::filesystem::path LogConfig::logPath() const
{
    // Recomputes the folder on each call, which also creates it when missing and resets its mode.
    return logsFolder() / fileName();
}

bool LogConfig::writeToFile() const
{
    return writeToFile_.load();
}

void LogConfig::setWriteToFile(bool writeToFile)
{
    writeToFile_.store(writeToFile);
}

// Discards append's result, so a failed write is silent.
void LogConfig::write(std::string_view line)
{
    (void)append(line);
}

std::expected<void, std::string> LogConfig::append(std::string_view line) const
{
    const auto path = logPath();
    // The time stamp is taken when the entry is appended, not when Log was called.
    const std::string entry = "[" + mediumDateTime(std::time(nullptr)) + "]: " + std::string(line) + "\n";
    // O_APPEND keeps each entry whole when several writers append at once.
    // The file is its owner's only, an existing one included.
    auto file = platform::WritableFile::open(path, O_WRONLY | O_CREAT | O_APPEND,
                                             std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    if (!file)
        return std::unexpected(std::move(file.error()));
    (void)::fchmod(file->descriptor(), 0600);
    if (auto written = file->write(entry); !written)
        return written;
    // The close result is returned, so a failure while closing is reported like a failed write.
    return file->close();
}

std::string logLine(std::string_view message, LogLevel level, std::string_view filePath, int line,
                    std::string_view function)
{
    const std::string fileName = filePath.empty() ? "???" : std::filesystem::path(filePath).stem().string();
    std::string text = std::string(description(level)) + " : [" + fileName + "(" + std::to_string(line) + ") -> "
                       + std::string(function) + "]";
    if (!message.empty())
        text += " - " + std::string(message);
    // Sends to the system log on every call, whatever the debugging mode; only Log checks the
    // mode.
    sendToSystemLog(level, text);
    return text;
}

void Log(std::string_view message, LogLevel level, std::string_view filePath, int line, std::string_view function)
{
    const auto config = LogConfig::default_();
    // Checked before the line is built, so with the mode off the system log gets nothing either.
    if (!config->writeToFile())
        return;
    config->write(logLine(message, level, filePath, line, function));
}

std::string_view functionName(std::string_view signature)
{
    // Cuts at the first '(' (the whole text when there is none), then drops everything up to the
    // last space and up to the last "::". "void run()" gives "run"; a text whose cut is empty,
    // such as one starting with '(', is returned whole.
    auto name = signature.substr(0, signature.find('('));
    if (const auto space = name.rfind(' '); space != std::string_view::npos)
        name.remove_prefix(space + 1);
    if (const auto scope = name.rfind("::"); scope != std::string_view::npos)
        name.remove_prefix(scope + 2);
    return name.empty() ? signature : name;
}

void setSystemLogSink(SystemLogSink sink)
{
    std::lock_guard lock(sinkMutex);
    systemLogSink() = std::move(sink);
}

} // namespace plexa
