#include "platform/foundation/FileLock.h"

#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/BusyWait.h"
#include "platform/foundation/InjectedFailure.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <set>
#include <sys/file.h>
#include <thread>
#include <unistd.h>
#include <utility>

namespace platform {

namespace {

std::atomic<std::chrono::milliseconds::rep> waitLimit{kBusyWaitLimit.count()};

// Lock files another holder kept past a whole wait. Until one of them is
// taken again, taking it waits only kHeldElsewhereWait: a program that
// holds it for long costs each caller one whole wait at most, not one per
// step (the main thread's steps least).
constexpr std::chrono::milliseconds kHeldElsewhereWait{100};
std::mutex heldMutex;
std::set<std::filesystem::path>& heldElsewhere() {
  static auto* files = new std::set<std::filesystem::path>;
  return *files;
}

void noteHeld(const std::filesystem::path& file, bool held) {
  std::lock_guard lock(heldMutex);
  if (held)
    heldElsewhere().insert(file);
  else
    heldElsewhere().erase(file);
}

std::chrono::milliseconds waitFor(const std::filesystem::path& file) {
  const std::chrono::milliseconds whole(waitLimit.load());
  std::lock_guard lock(heldMutex);
  return heldElsewhere().contains(file) ? std::min(whole, kHeldElsewhereWait) : whole;
}

}  // namespace

void FileLock::setWaitLimitForTesting(std::optional<std::chrono::milliseconds> limit) {
  waitLimit = limit.value_or(kBusyWaitLimit).count();
  std::lock_guard lock(heldMutex);
  heldElsewhere().clear();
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
  const auto wait = waitFor(file);
  const auto deadline = std::chrono::steady_clock::now() + wait;
  for (;;) {
    const int injected = detail::fileStepFault(FileStep::lock, file);
    const int error = injected != 0 ? injected : ::flock(fd, LOCK_EX | LOCK_NB) == 0 ? 0 : errno;
    if (error == 0) break;
    if (error == EINTR) continue;
    if (error != EWOULDBLOCK || injected != 0 || std::chrono::steady_clock::now() >= deadline) {
      if (error == EWOULDBLOCK) noteHeld(file, true);
      std::string reason = "cannot lock " + file.string() + ": " +
                           (error == EWOULDBLOCK ? "still held elsewhere after " + std::to_string(wait.count()) + " ms"
                                                 : std::string(std::strerror(error)));
      ::close(fd);
      return std::unexpected(std::move(reason));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  noteHeld(file, false);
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
