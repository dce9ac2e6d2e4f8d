#pragma once
// Helpers shared by the platform tests: a fresh sandbox home per test and
// running a registered action in a new process of this test program.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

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

// What is at `path`, never opening it and never following a link further
// than one step, to tell that it was kept as it was: a link and what it
// points at, a FIFO, a device, or a file with its mode, size and (when
// small) content; "none" when nothing is there.
std::string fileState(const std::filesystem::path& path);

// Things put in place of a file of the home that a plain file of the app is
// never: each replaces `file`, using `outside` (a folder out of the home) for
// what a link points at.
struct HostileFile {
  const char* name;
  void (*place)(const std::filesystem::path& file, const std::filesystem::path& outside);
  const char* logged;  // a part of the reason logged for it
};
// A FIFO, links out of the home (to /dev/zero, to a copy of the file outside
// the home) and a sparse file larger than any the app writes.
const std::vector<HostileFile>& hostileFiles();

// An action that a child process of this program can run; registered at
// static initialisation with a name, it returns the child's exit status.
struct ChildAction {
  ChildAction(const char* name, std::function<int()> action);
};

// Runs the named action in a new process (same environment) and gives its
// exit status, or -1 when it could not run or was killed.
int runInChildProcess(const std::string& name);

}  // namespace platform::test
