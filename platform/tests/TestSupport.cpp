#include "TestSupport.h"

#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <map>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace platform::test {

namespace {

std::optional<std::string> getEnv(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  return value ? std::optional<std::string>(value) : std::nullopt;
}

void restoreEnv(const std::string& name, const std::optional<std::string>& value) {
  if (value)
    ::setenv(name.c_str(), value->c_str(), 1);
  else
    ::unsetenv(name.c_str());
}

std::map<std::string, std::function<int()>>& childActions() {
  static std::map<std::string, std::function<int()>> actions;
  return actions;
}

}  // namespace

TempHome::TempHome() : previous_(getEnv("HALVANE_HOME")) {
  std::string pattern = (std::filesystem::temp_directory_path() / "platform-test-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
  ::setenv("HALVANE_HOME", path_.c_str(), 1);
}

TempHome::~TempHome() {
  restoreEnv("HALVANE_HOME", previous_);
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

ScopedEnv::ScopedEnv(std::string name, std::optional<std::string> value) : name_(std::move(name)), previous_(getEnv(name_)) {
  restoreEnv(name_, value);
}

ScopedEnv::~ScopedEnv() { restoreEnv(name_, previous_); }

ChildAction::ChildAction(const char* name, std::function<int()> action) { childActions().emplace(name, std::move(action)); }

int runInChildProcess(const std::string& name) {
  std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  std::string flag = "--child";
  char* argv[] = {self.data(), flag.data(), const_cast<char*>(name.c_str()), nullptr};
  pid_t pid = 0;
  if (::posix_spawn(&pid, self.c_str(), nullptr, nullptr, argv, environ) != 0) return -1;
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace platform::test

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--child") == 0) {
    auto& actions = platform::test::childActions();
    auto found = actions.find(argv[2]);
    return found == actions.end() ? 127 : found->second();
  }
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
