#pragma once
// Helpers shared by the platform tests: a fresh sandbox home per test and
// running a registered action in a new process of this test program.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace platform::test {

// Points HALVANE_HOME at a new empty folder for its lifetime.
class TempHome {
 public:
  TempHome();
  ~TempHome();
  TempHome(const TempHome&) = delete;
  TempHome& operator=(const TempHome&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
  std::optional<std::string> previous_;
};

// Sets an environment variable for its lifetime (unsets it for nullopt).
class ScopedEnv {
 public:
  ScopedEnv(std::string name, std::optional<std::string> value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  std::optional<std::string> previous_;
};

// An action that a child process of this program can run; registered at
// static initialisation with a name, it returns the child's exit status.
struct ChildAction {
  ChildAction(const char* name, std::function<int()> action);
};

// Runs the named action in a new process (same environment) and gives its
// exit status, or -1 when it could not run or was killed.
int runInChildProcess(const std::string& name);

}  // namespace platform::test
