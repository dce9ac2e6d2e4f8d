#pragma once
// A fresh HALVANE_HOME for one test, with the user defaults and the main
// bundle pointed at it.

#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/UserDefaults.h"

namespace pellam::test {

class HomeTest : public ::testing::Test {
 protected:
  HomeTest() {
    std::string pattern = (std::filesystem::temp_directory_path() / "pellam-test-XXXXXX").string();
    home = ::mkdtemp(pattern.data());
    ::setenv("HALVANE_HOME", home.c_str(), 1);
    platform::UserDefaults::setStandard(nullptr);  // rebuilt under the new home
    setBundle({{"CFBundleIdentifier", "com.halvane.app"}, {"CFBundleShortVersionString", "1.4"},
               {"CFBundleVersion", "142"}});
  }
  ~HomeTest() override {
    platform::UserDefaults::setStandard(nullptr);
    platform::Bundle::setMain(nullptr);
    std::error_code ignored;
    std::filesystem::remove_all(home, ignored);
  }

  static void setBundle(platform::Bundle::Info info) {
    platform::Bundle::setMain(std::make_shared<platform::Bundle>(std::move(info), std::filesystem::path()));
  }

  std::filesystem::path home;
};

}  // namespace pellam::test
