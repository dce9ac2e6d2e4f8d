/*
 * Checks the logger from three sides: how one line is formatted from level, file path, number and
 * function name; how a bare name is pulled out of a function signature; and the file sink, which
 * writes only when the default configuration's writeToFile is on. The LoggingHome fixture supplies
 * `home` and `systemLines`, the record of what reached the system log, and each test reads one or
 * both after calling logLine or Log. The file tests also check the permissions of the log file and
 * its folders, and that the configured file name decides the path.
 */
#include <sys/stat.h>

#include <fstream>
#include <sstream>
#include <vector>

#include <gtest/gtest.h>

#include "services/common/Log.h"
#include "services/common/tests/ReadFile.h"
#include "services/common/tests/TestHome.h"

namespace plexa {
namespace {

using testing::readFile;

class LogTest : public testing::LoggingHome {
protected:
    // The default log location under the fixture's home. The file-name test checks it against this
    // path to show the old name is no longer written.
    std::filesystem::path logFile() const { return home / "Documents" / "Logs" / "logfile.log"; }
};

TEST_F(LogTest, LineFormatByLevelAndMessage)
{
    struct Case {
        LogLevel level;
        std::string message;
        std::string filePath;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {LogLevel::warning, "x", "/src/services/common/Network.swift",
         "\u26A0\uFE0F : [Network(359) -> getResult(operation:result:give:)] - x"},
        {LogLevel::info, "hello", "Network.cpp", "\u2139\uFE0F : [Network(359) -> getResult(operation:result:give:)] - hello"},
        {LogLevel::debug, "", "a/b/Network", "\U0001F41B : [Network(359) -> getResult(operation:result:give:)]"},
        {LogLevel::error, "100% %s %n %d", "Network.tar.gz",
         "\u274C : [Network.tar(359) -> getResult(operation:result:give:)] - 100% %s %n %d"},
        {LogLevel::error, "m", "", "\u274C : [?\?\?(359) -> getResult(operation:result:give:)] - m"},
    };
    for (const auto& c : cases) {
        // Labels any failure with the expected line, so a failing row can be told apart from the
        // others.
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(logLine(c.message, c.level, c.filePath, 359, "getResult(operation:result:give:)"), c.expected);
        // logLine both returns the line and sends it to the system log. The assert stops the test
        // before back() is called on an empty vector.
        ASSERT_FALSE(systemLines.empty());
        EXPECT_EQ(systemLines.back(), c.expected);
    }
}

TEST(LogFunctionNameTest, BareNameOfASignature)
{
    // The name is the word just before the parameter list, with the return type and every
    // qualifying scope removed: "int plexa::Network::getResult(int)" gives "getResult". A string
    // with no parentheses, such as "main", comes back as it is.
    for (const auto& [signature, name] : std::vector<std::pair<std::string_view, std::string_view>>{
             {"int plexa::Network::getResult(int)", "getResult"},
             {"std::map<int, int> {anonymous}::log(const std::vector<int>&)", "log"},
             {"void f()", "f"},
             {"main", "main"},
         })
        EXPECT_EQ(functionName(signature), name);
}

TEST_F(LogTest, DebuggingModeOffLogsNothingAnywhere)
{
    // File writing is off by default, so this test leaves it alone. With it off, even an error
    // line reaches neither the system log nor the disk, and no Logs folder is created.
    ASSERT_FALSE(LogConfig::default_()->writeToFile());
    Log("lost", LogLevel::error, "File.cpp", 1, "f()");
    EXPECT_TRUE(systemLines.empty());
    EXPECT_FALSE(std::filesystem::exists(home / "Documents" / "Logs"));
}

TEST_F(LogTest, DebuggingModeOnAppendsStampedLinesUnchanged)
{
    LogConfig::default_()->setWriteToFile(true);
    Log("first 100%", LogLevel::info, "One.cpp", 10, "one()");
    // Reading the file after each call lets the test cut the second line off by the first read's
    // length. It also shows that the first write was appended to, not replaced.
    const std::string first = readFile(logFile());
    Log("%s%n second", LogLevel::error, "Two.cpp", 20, "two()");
    const std::string both = readFile(logFile());

    // Only lines logged while file writing is on reach the system log, and they carry exactly the
    // text the format gives.
    ASSERT_EQ(systemLines.size(), 2u);
    EXPECT_EQ(systemLines[1], "\u274C : [Two(20) -> two()] - %s%n second");
    ASSERT_TRUE(both.starts_with(first));
    EXPECT_TRUE(first.starts_with("["));
    // On disk each line is the formatted text behind a bracketed stamp and "]: ", and it ends with
    // a newline.
    EXPECT_TRUE(first.ends_with("]: \u2139\uFE0F : [One(10) -> one()] - first 100%\n")) << first;
    const std::string second = both.substr(first.size());
    EXPECT_TRUE(second.ends_with("]: \u274C : [Two(20) -> two()] - %s%n second\n")) << second;
    // The stamp is a medium date and time, e.g. "Mar 4, 2021 at 7:06:07 AM".
    EXPECT_NE(first.find(" at "), std::string::npos);
}

// Log lines can hold personal data (whole answers in debug lines): the file
// is its owner's only, in folders that are too, whatever an earlier version
// left behind.
TEST_F(LogTest, TheFileAndItsFoldersAreTheOwnersOnly)
{
    const auto logs = home / "Documents" / "Logs";
    struct Case {
        const char* what;
        bool existing;
    };
    // Two rows: a tree made from nothing, and one left behind with 0755 folders and a 0644 file,
    // which the logger must tighten on its next write.
    for (const Case c : {Case{"made now", false}, Case{"left readable by others", true}}) {
        SCOPED_TRACE(c.what);
        // Each row starts from an empty home, so the first row's folders can't satisfy the second
        // row's checks.
        std::filesystem::remove_all(home / "Documents");
        if (c.existing) {
            std::filesystem::create_directories(logs);
            std::ofstream(logFile()) << "earlier\n";
            // Folders get group and world read and search; the file below gets group and world
            // read.
            for (const auto& folder : {home / "Documents", logs}) ::chmod(folder.c_str(), 0755);
            ::chmod(logFile().c_str(), 0644);
        }
        LogConfig::default_()->setWriteToFile(true);
        Log("line", LogLevel::debug);
        // Expected modes: 0700 for each folder and 0600 for the file, so the owner alone can read
        // and write them and no one else has any access.
        const std::pair<std::filesystem::path, unsigned> expected[] = {
            {home / "Documents", 0700}, {logs, 0700}, {logFile(), 0600}};
        for (const auto& [path, mode] : expected) {
            struct stat info {};
            ASSERT_EQ(::stat(path.c_str(), &info), 0) << path;
            // Masking with 0777 keeps only the permission bits and drops the file-type bits stat
            // also reports.
            EXPECT_EQ(info.st_mode & 0777, mode) << path;
        }
    }
}

TEST_F(LogTest, FileNameAndPathFollowTheConfiguration)
{
    // default_ hands back the shared configuration that Log reads, so the name set here takes
    // effect on the next Log call.
    auto config = LogConfig::default_();
    EXPECT_EQ(config->fileName(), "logfile.log");
    config->setFileName("other.log");
    EXPECT_EQ(config->logPath(), home / "Documents" / "Logs" / "other.log");
    config->setWriteToFile(true);
    Log("m", LogLevel::debug);
    EXPECT_TRUE(std::filesystem::exists(home / "Documents" / "Logs" / "other.log"));
    // The new name replaces the old one, so logfile.log is never created.
    EXPECT_FALSE(std::filesystem::exists(logFile()));
}

} // namespace
} // namespace plexa
