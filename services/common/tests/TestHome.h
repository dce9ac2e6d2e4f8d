#pragma once
// Test fixtures: HALVANE_HOME pointed at a fresh temporary folder for the
// life of a test, and a recorder of log lines.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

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

// While it lives, the home's keychain refuses every write and removal, as a
// full disk would: a plain file stands where its folder goes (whoever runs
// the tests, root included, cannot make a folder inside a file). The items
// it held are kept aside meanwhile and are back at the end.
class RefusingKeychain {
public:
    RefusingKeychain() : folder_(platform::Sandbox::library() / "Keychains"), kept_(folder_.string() + ".kept")
    {
        std::filesystem::remove_all(kept_);
        std::filesystem::create_directories(folder_);
        std::filesystem::rename(folder_, kept_);
        std::ofstream(folder_) << "not a folder";
    }
    ~RefusingKeychain()
    {
        std::error_code error;
        std::filesystem::remove(folder_, error);
        std::filesystem::rename(kept_, folder_, error);
    }
    RefusingKeychain(const RefusingKeychain&) = delete;
    RefusingKeychain& operator=(const RefusingKeychain&) = delete;

private:
    std::filesystem::path folder_;
    std::filesystem::path kept_;
};

// While it lives, the defaults file cannot be replaced, so every write of
// the defaults is refused as with a full disk: a folder stands in its place.
// The file itself is kept aside meanwhile and put back at the end.
class RefusingDefaults {
public:
    explicit RefusingDefaults(std::filesystem::path file) : file_(std::move(file)), kept_(file_.string() + ".kept")
    {
        if (std::filesystem::exists(file_)) std::filesystem::rename(file_, kept_);
        std::filesystem::create_directories(file_ / "taken");
    }
    ~RefusingDefaults()
    {
        std::error_code error;
        std::filesystem::remove_all(file_, error);
        std::filesystem::rename(kept_, file_, error);
    }
    RefusingDefaults(const RefusingDefaults&) = delete;
    RefusingDefaults& operator=(const RefusingDefaults&) = delete;

private:
    std::filesystem::path file_;
    std::filesystem::path kept_;
};

} // namespace plexa::testing
