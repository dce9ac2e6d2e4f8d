/*
 * Gives each test its own temporary folder, made by mkdtemp and exported as HALVANE_HOME in the
 * environment, and removes the folder with all its contents when the test ends.
 */
#pragma once
// A fresh HALVANE_HOME for one test.

#include <stdlib.h>

#include <filesystem>
#include <string>

namespace dossel::test {

class TestHome {
 public:
  TestHome() {
    std::string pattern = (std::filesystem::temp_directory_path() / "dossel-test-XXXXXX").string();
    path_ = ::mkdtemp(pattern.data());
    ::setenv("HALVANE_HOME", path_.c_str(), 1);
  }
  ~TestHome() {
    // Errors from the removal are ignored, so the destructor never throws.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TestHome(const TestHome&) = delete;
  TestHome& operator=(const TestHome&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path database() const { return path_ / "DosselDatabase.sqlite"; }

 private:
  std::filesystem::path path_;
};

}  // namespace dossel::test
