#pragma once
// Points HALVANE_HOME at a fresh temporary folder for the life of a test.

#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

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

} // namespace plexa::testing
