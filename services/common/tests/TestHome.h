#pragma once
// Test fixtures: HALVANE_HOME pointed at a fresh temporary folder for the
// life of a test, and a recorder of log lines.

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/Sandbox.h"
#include "services/common/Log.h"

namespace plexa::testing {

class TestHome : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "plexa-test-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        home = pattern;
        setenv("HALVANE_HOME", home.c_str(), 1);
    }

    void TearDown() override
    {
        unsetenv("HALVANE_HOME");
        std::error_code error;
        std::filesystem::remove_all(home, error);
    }

    std::filesystem::path home;
};

// A fresh home with a fresh log configuration whose system-log lines are
// recorded in `systemLines`.
class LoggingHome : public TestHome {
protected:
    void SetUp() override
    {
        TestHome::SetUp();
        LogConfig::setDefault(std::make_shared<LogConfig>());
        // Lines come from any thread (queues, transfer completions).
        setSystemLogSink([this](LogLevel, std::string_view line) {
            std::lock_guard lock(systemLinesMutex);
            systemLines.emplace_back(line);
        });
    }
    void TearDown() override
    {
        setSystemLogSink(nullptr);
        LogConfig::setDefault(nullptr);
        TestHome::TearDown();
    }

    std::mutex systemLinesMutex;
    std::vector<std::string> systemLines;
};

// While it lives, nothing can be written where `place` goes, as on a full
// disk: what stood there is kept aside (and is back at the end), and in its
// place stands a plain file where a folder should be (whoever runs the
// tests, root included, cannot make a folder inside a file), or a folder
// where a file should be (a file cannot replace it).
class RefusedPlace {
public:
    enum class StandIn { file, folder };
    RefusedPlace(std::filesystem::path place, StandIn standIn) : place_(std::move(place)), kept_(place_.string() + ".kept")
    {
        std::filesystem::remove_all(kept_);
        std::filesystem::create_directories(place_.parent_path());
        if (std::filesystem::exists(place_)) std::filesystem::rename(place_, kept_);
        if (standIn == StandIn::file)
            std::ofstream(place_) << "not a folder";
        else
            std::filesystem::create_directories(place_ / "taken");
    }
    ~RefusedPlace()
    {
        std::error_code error;
        std::filesystem::remove_all(place_, error);
        std::filesystem::rename(kept_, place_, error);
    }
    RefusedPlace(const RefusedPlace&) = delete;
    RefusedPlace& operator=(const RefusedPlace&) = delete;

private:
    std::filesystem::path place_;
    std::filesystem::path kept_;
};

// The home's keychain refuses every write and removal; its items are back at the end.
struct RefusingKeychain : RefusedPlace {
    RefusingKeychain() : RefusedPlace(platform::Sandbox::library() / "Keychains", StandIn::file) {}
};

// The home's keychain can be read but refuses every write and removal, as
// on a read-only file system; it writes again at the end.
struct ReadOnlyKeychain {
    ReadOnlyKeychain() { platform::setWriteFailureForTesting(file, EROFS); }
    ~ReadOnlyKeychain() { platform::setWriteFailureForTesting(std::nullopt); }
    ReadOnlyKeychain(const ReadOnlyKeychain&) = delete;
    ReadOnlyKeychain& operator=(const ReadOnlyKeychain&) = delete;
    const std::filesystem::path file = platform::Sandbox::library() / "Keychains" / "keychain.json";
};

// The defaults kept in `file` refuse every write; the file is back at the end.
struct RefusingDefaults : RefusedPlace {
    explicit RefusingDefaults(std::filesystem::path file) : RefusedPlace(std::move(file), StandIn::folder) {}
};

} // namespace plexa::testing
