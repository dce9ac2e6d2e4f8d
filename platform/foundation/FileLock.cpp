#include "platform/foundation/FileLock.h"

#include "platform/foundation/BusyWait.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <thread>
#include <unistd.h>
#include <utility>

namespace platform {

namespace {

std::atomic<std::chrono::milliseconds::rep> waitLimit{kBusyWaitLimit.count()};

}  // namespace

void FileLock::setWaitLimitForTesting(std::optional<std::chrono::milliseconds> limit) {
  waitLimit = limit.value_or(kBusyWaitLimit).count();
}

std::expected<FileLock, std::string> FileLock::lock(const std::filesystem::path& file) {
  // A link in the lock file's place is not followed: nothing is made or
  // locked where it points, and the lock is not had.
  const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) {
    return std::unexpected("cannot open " + file.string() + ": " +
                           (errno == ELOOP ? std::string("a link, not followed") : std::string(std::strerror(errno))));
  }
  // Never a blocking wait: the main thread takes these locks, and a holder
  // that keeps one must not freeze it (nor a signal that ends the program).
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitLimit.load());
  while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int error = errno;
    if (error == EINTR) continue;
    if (error != EWOULDBLOCK || std::chrono::steady_clock::now() >= deadline) {
      std::string reason = "cannot lock " + file.string() + ": " +
                           (error == EWOULDBLOCK ? "still held elsewhere after " + std::to_string(waitLimit.load()) + " ms"
                                                 : std::string(std::strerror(error)));
      ::close(fd);
      return std::unexpected(std::move(reason));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return FileLock(fd);
}

FileLock::FileLock(FileLock&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

FileLock& FileLock::operator=(FileLock&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

// Closing the file releases the lock.
FileLock::~FileLock() {
  if (fd_ >= 0) ::close(fd_);
}

}  // namespace platform
