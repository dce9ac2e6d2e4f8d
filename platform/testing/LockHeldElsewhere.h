#pragma once
// Test helper: a lock file held by another process, as another program on
// the same home would hold it.

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

namespace platform::test {

// Holds an exclusive lock on `file` (made when missing) in a child process
// for its lifetime.
class LockHeldElsewhere {
 public:
  explicit LockHeldElsewhere(const std::filesystem::path& file) {
    int taken[2], release[2];
    if (::pipe(taken) != 0) return;
    if (::pipe(release) != 0) {
      ::close(taken[0]);
      ::close(taken[1]);
      return;
    }
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(taken[0]);
      ::close(release[1]);
      const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
      char held = fd >= 0 && ::flock(fd, LOCK_EX) == 0 ? 1 : 0;
      (void)!::write(taken[1], &held, 1);
      (void)!::read(release[0], &held, 1);  // until the end of the other side, or of the test program
      ::_exit(0);
    }
    ::close(taken[1]);
    ::close(release[0]);
    release_ = release[1];
    char held = 0;
    held_ = pid_ > 0 && ::read(taken[0], &held, 1) == 1 && held == 1;
    ::close(taken[0]);
  }
  ~LockHeldElsewhere() {
    if (release_ >= 0) ::close(release_);
    if (pid_ > 0) ::waitpid(pid_, nullptr, 0);
  }
  LockHeldElsewhere(const LockHeldElsewhere&) = delete;
  LockHeldElsewhere& operator=(const LockHeldElsewhere&) = delete;

  // Whether the other process has the lock.
  bool held() const { return held_; }

 private:
  int pid_ = -1;
  int release_ = -1;
  bool held_ = false;
};

}  // namespace platform::test
