// plexa: a look at the services library's foundation from the command line.
//
//   plexa log on|off [--level info|debug|warning|error] MESSAGE
//   plexa date SECONDS            seconds since 1970 as a platform date text
//   plexa parse-date TEXT         a platform date text as the same instant in GMT
//   plexa device-id               the device identifier kept in the keychain

#include <charconv>
#include <cmath>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "services/common/Date.h"
#include "services/common/DeviceService.h"
#include "services/common/Log.h"

namespace {

int usage()
{
    std::fputs("usage: plexa log on|off [--level info|debug|warning|error] MESSAGE\n"
               "       plexa date SECONDS\n"
               "       plexa parse-date TEXT\n"
               "       plexa device-id\n",
               stderr);
    return 2;
}

std::optional<plexa::LogLevel> level(std::string_view name)
{
    if (name == "info")
        return plexa::LogLevel::info;
    if (name == "debug")
        return plexa::LogLevel::debug;
    if (name == "warning")
        return plexa::LogLevel::warning;
    if (name == "error")
        return plexa::LogLevel::error;
    return std::nullopt;
}

int log(const std::vector<std::string_view>& args)
{
    if (args.empty() || (args[0] != "on" && args[0] != "off"))
        return usage();
    auto logLevel = plexa::LogLevel::info;
    size_t next = 1;
    if (args.size() > 2 && args[1] == "--level") {
        const auto chosen = level(args[2]);
        if (!chosen)
            return usage();
        logLevel = *chosen;
        next = 3;
    }
    if (args.size() != next + 1)
        return usage();
    plexa::LogConfig::default_()->setWriteToFile(args[0] == "on");
    plexa::Log(args[next], logLevel);
    return 0;
}

int date(std::string_view text)
{
    double seconds = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), seconds);
    // Whole milliseconds within a few hundred thousand years either side of 1970.
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(seconds)
        || std::fabs(seconds) > 1e13) {
        std::fprintf(stderr, "plexa: not a number of seconds: %.*s\n", static_cast<int>(text.size()), text.data());
        return 1;
    }
    const auto millis = std::chrono::milliseconds(std::llround(seconds * 1000));
    std::printf("%s\n", plexa::Date::rqFormat().string(plexa::TimePoint(millis)).c_str());
    return 0;
}

int parseDate(std::string_view text)
{
    const auto parsed = plexa::Date::init(std::string(text));
    if (!parsed) {
        std::fprintf(stderr, "plexa: %s\n", parsed.error().description().c_str());
        return 1;
    }
    std::printf("%s\n", plexa::Date::rqFormat().string(*parsed).c_str());
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return usage();
    const std::string_view command = argv[1];
    const std::vector<std::string_view> args(argv + 2, argv + argc);
    if (command == "log")
        return log(args);
    if (command == "date" && args.size() == 1)
        return date(args[0]);
    if (command == "parse-date" && args.size() == 1)
        return parseDate(args[0]);
    if (command == "device-id" && args.empty()) {
        std::printf("%s\n", plexa::DeviceServiceImpl().deviceId().c_str());
        return 0;
    }
    return usage();
}
