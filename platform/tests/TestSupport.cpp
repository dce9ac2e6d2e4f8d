/*
 * Shared test helpers. ScopedEnv and TempHome set an environment variable for a scope and put back
 * the earlier value, or its absence, on destruction. fileState turns a path into a one-line
 * description for assertion messages. hostileFiles lists ways to replace a file, each with the
 * error fragment a reader of that file should give. ChildAction registers named actions.
 * runInChildProcess starts this same binary again with "--child name", and main runs the matching
 * action in place of the tests.
 */
#include "TestSupport.h"
#include "platform/foundation/AtomicFile.h"

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <sys/stat.h>
#include <unistd.h>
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
  // A null from getenv becomes nullopt, so the variable can later be unset instead of set to
  // empty.
  return value ? std::optional<std::string>(value) : std::nullopt;
}

void restoreEnv(const std::string& name, const std::optional<std::string>& value) {
  if (value)
    ::setenv(name.c_str(), value->c_str(), 1);
  else
    ::unsetenv(name.c_str());
}

std::map<std::string, std::function<int()>>& childActions() {
  // A function-local static, so actions registered by other files' static objects find the map
  // already built whatever the initialization order.
  static std::map<std::string, std::function<int()>> actions;
  return actions;
}

}  // namespace

// The earlier value is read before the constructor body overwrites the variable.
TempHome::TempHome() : previous_(getEnv("HALVANE_HOME")) {
  std::string pattern = (std::filesystem::temp_directory_path() / "platform-test-XXXXXX").string();
  // mkdtemp fills in the X's in place and makes the folder owner-only, so pattern now names the
  // new folder.
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
  ::setenv("HALVANE_HOME", path_.c_str(), 1);
}

TempHome::~TempHome() {
  restoreEnv("HALVANE_HOME", previous_);
  std::error_code ignored;
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::filesystem::remove_all(path_, ignored);
}

ScopedEnv::ScopedEnv(std::string name, std::optional<std::string> value) : name_(std::move(name)), previous_(getEnv(name_)) {
  // The same helper applies the new value: nullopt unsets the variable.
  restoreEnv(name_, value);
}

ScopedEnv::~ScopedEnv() { restoreEnv(name_, previous_); }

std::string fileState(const std::filesystem::path& path) {
  struct stat info {};
  // lstat so that a link is described as itself; a missing path gives "none".
  if (::lstat(path.c_str(), &info) != 0) return "none";
  char mode[16];
  // 07777 keeps the setuid, setgid and sticky bits along with the permissions, as in " mode 0644".
  std::snprintf(mode, sizeof mode, " mode %04o", static_cast<unsigned>(info.st_mode & 07777));
  if (S_ISLNK(info.st_mode)) {
    auto target = std::filesystem::read_symlink(path);
    std::string pointed = "none";
    // A target that is itself a link is not followed, which ends the recursion on chains and loops
    // of links.
    if (struct stat at {}; ::lstat(target.c_str(), &at) == 0 && S_ISLNK(at.st_mode))
      pointed = "a link";
    else
      pointed = fileState(target);
    return "link to " + target.string() + " (" + pointed + ")";
  }
  if (S_ISFIFO(info.st_mode)) return std::string("fifo") + mode;
  if (S_ISCHR(info.st_mode) || S_ISBLK(info.st_mode)) return std::string("device") + mode;
  if (!S_ISREG(info.st_mode)) return std::string("other") + mode;
  std::string state = std::string("file") + mode + ", " + std::to_string(info.st_size) + " bytes";
  // Contents are shown only up to 64 KiB, so a big file cannot flood a message.
  if (info.st_size <= 65536) {
    std::ifstream in(path, std::ios::binary);
    state += ": " + std::string(std::istreambuf_iterator<char>(in), {});
  }
  return state;
}

const std::vector<HostileFile>& hostileFiles() {
  // Each entry has a name, a setup given the file and a folder outside the home, and the error
  // fragment expected from reading the result.
  static const std::vector<HostileFile> files = {
      {"a FIFO",
       [](const std::filesystem::path& file, const std::filesystem::path&) {
         std::filesystem::remove(file);
         ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
       },
       "not a regular file"},
      {"a link to /dev/zero",
       [](const std::filesystem::path& file, const std::filesystem::path&) {
         std::filesystem::remove(file);
         std::filesystem::create_symlink("/dev/zero", file);
       },
       "cannot open"},
      {"a link to a copy of the file outside the home",
       [](const std::filesystem::path& file, const std::filesystem::path& outside) {
         const auto copy = outside / file.filename();
         std::filesystem::copy_file(file, copy, std::filesystem::copy_options::overwrite_existing);
         // The copy is made readable by all, 0644.
         std::filesystem::permissions(copy, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
                                                std::filesystem::perms::group_read | std::filesystem::perms::others_read);
         std::filesystem::remove(file);
         std::filesystem::create_symlink(copy, file);
       },
       "cannot open"},
      {"a sparse file larger than any the app writes",
       [](const std::filesystem::path& file, const std::filesystem::path&) {
         const int fd = ::open(file.c_str(), O_WRONLY | O_CLOEXEC);
         ASSERT_GE(fd, 0);
         // Extends the file to one byte over kMaxWholeFileBytes without writing data, so the size
         // check is reached with little disk use.
         EXPECT_EQ(::ftruncate(fd, static_cast<off_t>(kMaxWholeFileBytes) + 1), 0);
         ::close(fd);
       },
       "larger than"},
  };
  return files;
}

// emplace keeps the first action if a name is registered twice.
ChildAction::ChildAction(const char* name, std::function<int()> action) { childActions().emplace(name, std::move(action)); }

int runInChildProcess(const std::string& name) {
  // Linux's path of the running binary, so the child is this same test program.
  std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  std::string flag = "--child";
  char* argv[] = {self.data(), flag.data(), const_cast<char*>(name.c_str()), nullptr};
  pid_t pid = 0;
  // Passes the current environment, so the child sees whatever ScopedEnv has set; a spawn failure
  // gives -1.
  if (::posix_spawn(&pid, self.c_str(), nullptr, nullptr, argv, environ) != 0) return -1;
  int status = 0;
  // Waits again when a signal interrupts it; any other error gives -1.
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  // A child ended by a signal gives -1, not an exit status.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace platform::test

int main(int argc, char** argv) {
  // Child mode skips googletest entirely; an unknown action name exits with 127.
  if (argc == 3 && std::strcmp(argv[1], "--child") == 0) {
    auto& actions = platform::test::childActions();
    auto found = actions.find(argv[2]);
    return found == actions.end() ? 127 : found->second();
  }
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
