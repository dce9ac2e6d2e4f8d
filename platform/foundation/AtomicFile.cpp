/*
 * Reads and writes files with explanatory failure messages. A replacing write puts the data in a
 * temporary file beside the target, flushes it, renames it over the target, then syncs the folder,
 * so readers see the old or the new content whole. A file that cannot be kept as it is can be
 * moved, or a copy of its content left, under the first free numbered .corrupt name. Reads refuse
 * anything but regular files and cap their size; WritableFile writes in place to a file it has
 * checked is regular. Tests can fail steps by path or through a hook.
 */
#include "platform/foundation/AtomicFile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <climits>
#include <cstdio>
#include <mutex>
#include <optional>
#include <utility>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/foundation/InjectedFailure.h"
#include "platform/foundation/SystemLog.h"

namespace platform {

namespace {

// Reads errno when called, so callers build the message before close or unlink can change errno.
std::string systemError(std::string_view what, const std::filesystem::path& path) {
  return std::string(what) + " " + path.string() + ": " + std::strerror(errno);
}

using detail::InjectedFailure;

InjectedFailure readFailure;
InjectedFailure writeFailure;
InjectedFailure setAsideFailure;
InjectedFailure folderSyncFailure;

// The names made beside a file: mkstemp's pattern, and setAside's.
constexpr std::string_view kTemporarySuffix = ".XXXXXX";
constexpr std::string_view kSetAsideSuffix = ".corrupt";
constexpr int kSetAsideNames = 1000;  // ".corrupt", then ".corrupt.1" to ".corrupt.999"

// `data` in a new temporary file beside `path`, written to the disk; gives
// its name. On failure nothing is left behind.
std::expected<std::string, std::string> writeTemporary(const std::filesystem::path& path, std::string_view data,
                                                       std::filesystem::perms mode) {
  std::string temp = path.string() + std::string(kTemporarySuffix);
  // mkstemp replaces the X's in temp's buffer with a unique name and creates the file exclusively;
  // beside path, it is on the same file system, so the later rename over path is one step.
  int fd = ::mkstemp(temp.data());
  if (fd < 0) return std::unexpected(systemError("cannot create", temp));
  auto fail = [&](std::string_view what) {
    std::string reason = systemError(what, temp);
    ::close(fd);
    ::unlink(temp.c_str());
    return std::unexpected(std::move(reason));
  };
  // mkstemp creates the file for its owner only; the requested mode is set before any data goes
  // in.
  if (::fchmod(fd, static_cast<mode_t>(mode)) != 0) return fail("cannot set mode of");
  std::size_t written = 0;
  while (written < data.size()) {
    // write may take fewer bytes than asked; the loop goes on from where it stopped and retries on
    // EINTR.
    ssize_t n = ::write(fd, data.data() + written, data.size() - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail("cannot write");
    }
    written += static_cast<std::size_t>(n);
  }
  // Flushed before the rename, so the name is only switched once the content is on the disk.
  if (::fsync(fd) != 0) return fail("cannot flush");
  // A close error can report a failed write, so it fails the whole write; the descriptor is gone
  // either way, so only the file is removed.
  if (::close(fd) != 0) {
    std::string reason = systemError("cannot close", temp);
    ::unlink(temp.c_str());
    return std::unexpected(std::move(reason));
  }
  return temp;
}

}  // namespace

namespace {

std::mutex stepHookMutex;
FileStepHook& stepHook() {
  static auto* hook = new FileStepHook;
  return *hook;
}

// True, with errno set, when the step hook fails this step.
bool stepFails(FileStep step, const std::filesystem::path& path) {
  const int error = detail::fileStepFault(step, path);
  if (error == 0) return false;
  errno = error;
  return true;
}

}  // namespace

void setFileStepHookForTesting(FileStepHook hook) {
  std::lock_guard lock(stepHookMutex);
  stepHook() = std::move(hook);
}

int detail::fileStepFault(FileStep step, const std::filesystem::path& path) {
  FileStepHook hook;
  {
    std::lock_guard lock(stepHookMutex);
    // Copied out under the mutex and called outside it, so a hook may replace itself without
    // deadlock; no hook, or a zero result, lets the step go ahead.
    hook = stepHook();
  }
  return hook ? hook(step, path) : 0;
}

std::expected<void, std::string> writeFileAtomically(const std::filesystem::path& path, std::string_view data,
                                                     std::filesystem::perms mode) {
  // A test failure ends the write before any temporary file is made, leaving the target untouched.
  if (writeFailure.fails(path) || stepFails(FileStep::write, path))
    return std::unexpected(systemError("cannot write", path));
  auto temp = writeTemporary(path, data, mode);
  if (!temp) return std::unexpected(std::move(temp.error()));
  // rename replaces path in one step; on failure the target keeps its old content and the
  // temporary file is removed.
  if (::rename(temp->c_str(), path.c_str()) != 0) {
    std::string reason = systemError("cannot replace", path);
    ::unlink(temp->c_str());
    return std::unexpected(std::move(reason));
  }
  // A folder that cannot be synced only logs a warning: the data is already in place, so the write
  // still succeeds.
  syncFolderOf(path);
  return {};
}

std::expected<std::optional<std::filesystem::path>, std::string> writeFileAtomicallyKeeping(
    const std::filesystem::path& path, std::string_view data, std::filesystem::perms mode,
    std::optional<std::string_view> original) {
  std::optional<std::filesystem::path> aside;
  if (original) {
    // The original content is copied aside first; if that fails nothing is written, so it is not
    // lost. On success the caller gets the copy's path, or nullopt when no original was given.
    auto copy = setAsideCopy(path, *original, mode);
    if (!copy)
      return std::unexpected(path.string() + " holds what a rewrite cannot keep and " + copy.error() + "; not written over");
    aside = std::move(*copy);
  }
  if (auto written = writeFileAtomically(path, data, mode); !written) {
    // The file is as it was: the copy would only be a second one.
    std::error_code ignored;
    if (aside) std::filesystem::remove(*aside, ignored);
    return std::unexpected(std::move(written.error()));
  }
  return aside;
}

std::size_t longestWritableFileName() {
  // Example: ".corrupt" (8) plus "." plus "999" (3) is 12, longer than the 7 of ".XXXXXX"; with
  // NAME_MAX at 255 a name may be 243 bytes and every name made beside it still fits.
  const std::size_t lastSetAside = kSetAsideSuffix.size() + 1 + std::to_string(kSetAsideNames - 1).size();
  return NAME_MAX - std::max(kTemporarySuffix.size(), lastSetAside);
}

bool syncFolderOf(const std::filesystem::path& path) {
  // A bare file name lies in the current folder.
  const auto folder = path.parent_path().empty() ? std::filesystem::path(".") : path.parent_path();
  std::string failed;
  if (folderSyncFailure.fails(folder)) {
    failed = systemError("cannot sync folder", folder);
  } else if (const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); fd < 0) {
    failed = systemError("cannot open folder", folder);
  } else {
    // Syncing the folder makes a rename or new entry in it durable; the descriptor is closed
    // whether or not fsync succeeded.
    if (::fsync(fd) != 0) failed = systemError("cannot sync folder", folder);
    ::close(fd);
  }
  if (failed.empty()) return true;
  SystemLog::warning("AtomicFile: " + failed + "; the last change in it may not outlast a power loss");
  return false;
}

void setReadFailureForTesting(std::optional<std::filesystem::path> path, int error) {
  readFailure.set(std::move(path), error);
}

void setWriteFailureForTesting(std::optional<std::filesystem::path> path, int error) {
  writeFailure.set(std::move(path), error);
}

void setFolderSyncFailureForTesting(std::optional<std::filesystem::path> folder, int error) {
  folderSyncFailure.set(std::move(folder), error);
}

void setSetAsideFailureForTesting(std::optional<std::filesystem::path> path, int error) {
  setAsideFailure.set(std::move(path), error);
}

namespace {

std::expected<std::string, std::string> readWhole(const std::filesystem::path& path, bool followLink) {
  if (readFailure.fails(path) || stepFails(FileStep::read, path))
    return std::unexpected(systemError("cannot read", path));
  // O_NONBLOCK: opening a FIFO without a writer must not wait for one.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | (followLink ? 0 : O_NOFOLLOW));
  if (fd < 0) {
    if (errno == ELOOP && !followLink) return std::unexpected("cannot open " + path.string() + ": a link, not followed");
    return std::unexpected(systemError("cannot open", path));
  }
  // Closes the descriptor on every return below.
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat info {};
  // fstat on the open descriptor checks the very file that will be read, not what the name may
  // point at later.
  if (::fstat(fd, &info) != 0) return std::unexpected(systemError("cannot read", path));
  if (!S_ISREG(info.st_mode)) return std::unexpected("cannot read " + path.string() + ": not a regular file");
  const auto tooLarge = [&] {
    return std::unexpected("cannot read " + path.string() + ": larger than " + std::to_string(kMaxWholeFileBytes) + " bytes");
  };
  if (static_cast<std::uintmax_t>(info.st_size) > kMaxWholeFileBytes) return tooLarge();
  std::string content;
  // st_size only sizes the reservation; the cap is enforced on the bytes actually read.
  content.reserve(static_cast<std::size_t>(info.st_size));
  char buffer[65536];
  for (;;) {
    // The file may grow while it is read: one byte past the cap tells it.
    const std::size_t room = static_cast<std::size_t>(kMaxWholeFileBytes) + 1 - content.size();
    const ssize_t n = ::read(fd, buffer, std::min(sizeof buffer, room));
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(systemError("cannot read", path));
    }
    content.append(buffer, static_cast<std::size_t>(n));
    // Example: with a cap of N and a file grown to N + 10 bytes, room is 1 once N bytes are in,
    // the next read makes N + 1, and the read fails as too large.
    if (content.size() > kMaxWholeFileBytes) return tooLarge();
  }
  return content;
}

}  // namespace

std::expected<std::string, std::string> readWholeFile(const std::filesystem::path& path) {
  return readWhole(path, true);
}

std::expected<std::optional<std::string>, std::string> readFileIfPresent(const std::filesystem::path& path) {
  std::error_code error;
  // The entry itself: a link, even a dangling one, is there and is refused.
  const auto status = std::filesystem::symlink_status(path, error);
  // Checked before the error, since a missing entry also sets it; a missing file gives nullopt,
  // not an error.
  if (status.type() == std::filesystem::file_type::not_found) return std::nullopt;
  if (error) return std::unexpected("cannot read " + path.string() + ": " + error.message());
  return readWhole(path, false);
}

namespace {

// Renames `from` to the first free set-aside name of `path`, never over an
// existing file, even one made at this moment by another process.
std::expected<std::filesystem::path, std::string> moveAside(const std::filesystem::path& from,
                                                           const std::filesystem::path& path) {
  // Example: with ".corrupt" and ".corrupt.1" taken, the third try lands on ".corrupt.2"; when all
  // 1000 names are taken the error is EEXIST.
  for (int number = 0; number < kSetAsideNames; ++number) {
    std::filesystem::path aside = path;
    aside += std::string(kSetAsideSuffix) + (number == 0 ? std::string() : "." + std::to_string(number));
    // RENAME_NOREPLACE fails with EEXIST instead of replacing, in one step, so a name taken by
    // another process between tries is skipped, not overwritten.
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, aside.c_str(), RENAME_NOREPLACE) == 0) return aside;
    if (errno == EEXIST) continue;
    // EINVAL or ENOSYS means this rename flag is unsupported here; any other error ends the
    // search.
    if (errno != EINVAL && errno != ENOSYS) return std::unexpected(systemError("cannot set aside", path));
    // A file system without that rename: a hard link fails on an existing name as well.
    if (::link(from.c_str(), aside.c_str()) == 0) {
      ::unlink(from.c_str());
      return aside;
    }
    if (errno != EEXIST) return std::unexpected(systemError("cannot set aside", path));
  }
  errno = EEXIST;
  return std::unexpected(systemError("cannot set aside", path));
}

}  // namespace

std::expected<std::filesystem::path, std::string> setAside(const std::filesystem::path& path) {
  if (setAsideFailure.fails(path)) return std::unexpected(systemError("cannot set aside", path));
  // The file itself is moved, so nothing is left at path on success.
  auto aside = moveAside(path, path);
  if (aside) syncFolderOf(path);
  return aside;
}

std::expected<std::filesystem::path, std::string> setAsideCopy(const std::filesystem::path& path, std::string_view content,
                                                              std::filesystem::perms mode) {
  if (setAsideFailure.fails(path)) return std::unexpected(systemError("cannot set aside", path));
  // The content goes to a new temporary file that is then moved aside, so the file at path stays
  // as it is; a failed move removes the temporary file.
  auto temp = writeTemporary(path, content, mode);
  if (!temp) return std::unexpected(std::move(temp.error()));
  auto aside = moveAside(*temp, path);
  if (!aside) {
    ::unlink(temp->c_str());
    return aside;
  }
  syncFolderOf(path);
  return aside;
}

std::expected<std::string, std::string> readRegularFile(const std::filesystem::path& path, std::uintmax_t maxBytes) {
  const std::string cannotOpen = path.string() + ": cannot open";
  // O_NONBLOCK: opening a FIFO without a writer must not wait for one.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return std::unexpected(cannotOpen);
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) return std::unexpected(cannotOpen);
  auto tooLarge = [&](std::uintmax_t size) {
    return std::unexpected(path.string() + ": file too large (" + std::to_string(size) + " bytes, at most " +
                           std::to_string(maxBytes) + ")");
  };
  const auto size = static_cast<std::uintmax_t>(info.st_size);
  if (size > maxBytes) return tooLarge(size);
  // The file may grow while it is read: never read past the cap.
  std::string content(static_cast<std::size_t>(size), '\0');
  std::size_t filled = 0;
  for (;;) {
    // Example: a file whose stat size is 0 but which has content gets room 4096 bytes at a time;
    // once the buffer is full and already larger than maxBytes, the read fails as too large.
    if (filled == content.size()) {
      if (content.size() > maxBytes) return tooLarge(content.size());
      content.resize(content.size() + 4096);
    }
    const ssize_t n = ::read(fd, content.data() + filled, content.size() - filled);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::unexpected(path.string() + ": cannot read");
    if (n == 0) break;
    filled += static_cast<std::size_t>(n);
  }
  // Trims the buffer to what was read, dropping the unused zeros of the last growth.
  content.resize(filled);
  if (filled > maxBytes) return tooLarge(filled);
  return content;
}

std::expected<WritableFile, std::string> WritableFile::open(const std::filesystem::path& path, int flags,
                                                            std::filesystem::perms mode) {
  const auto notRegular = [&] { return std::unexpected("cannot write " + path.string() + ": not a regular file"); };
  // O_NONBLOCK: opening a FIFO or a device must not wait. O_TRUNC waits
  // until the file is known to be a regular one.
  const int fd = ::open(path.c_str(), (flags & ~O_TRUNC) | O_CLOEXEC | O_NOCTTY | O_NONBLOCK,
                        static_cast<mode_t>(mode));
  if (fd < 0) {
    // A FIFO without a reader, or a socket.
    if (errno == ENXIO) return notRegular();
    return std::unexpected(systemError("cannot open", path));
  }
  // Made before the checks, so every early return below closes the descriptor.
  WritableFile file(fd, path);
  struct stat info {};
  if (::fstat(fd, &info) != 0) return std::unexpected(systemError("cannot write", path));
  if (!S_ISREG(info.st_mode)) return notRegular();
  const int status = ::fcntl(fd, F_GETFL);
  // Non-blocking mode is cleared once the file is known to be regular, so later writes block as
  // ordinary writes do.
  if (status < 0 || ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK) != 0) return std::unexpected(systemError("cannot write", path));
  if ((flags & O_TRUNC) && ::ftruncate(fd, 0) != 0) return std::unexpected(systemError("cannot write", path));
  return file;
}

WritableFile::WritableFile(WritableFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), path_(std::move(other.path_)) {}

WritableFile& WritableFile::operator=(WritableFile&& other) noexcept {
  if (this != &other) {
    // The descriptor this object held is closed before it takes the other's.
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
    path_ = std::move(other.path_);
  }
  return *this;
}

WritableFile::~WritableFile() {
  if (fd_ >= 0) ::close(fd_);
}

std::expected<void, std::string> WritableFile::write(std::string_view data) {
  // A closed or moved-from file reports EBADF.
  if (fd_ < 0) {
    errno = EBADF;
    return std::unexpected(systemError("cannot write", path_));
  }
  while (!data.empty()) {
    const ssize_t n = ::write(fd_, data.data(), data.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A write that takes no bytes would loop forever, so it is reported as EIO.
      if (n == 0) errno = EIO;
      return std::unexpected(systemError("cannot write", path_));
    }
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

std::expected<void, std::string> WritableFile::close() {
  // Taken out first, so the descriptor is closed once even when close fails, and a second close
  // succeeds with nothing to do.
  const int fd = std::exchange(fd_, -1);
  if (fd < 0) return {};
  if (::close(fd) != 0) return std::unexpected(systemError("cannot write", path_));
  return {};
}

std::expected<void, std::string> writeRegularFile(const std::filesystem::path& path, std::string_view data,
                                                  std::filesystem::perms mode) {
  // Writes in place, unlike writeFileAtomically: the file is truncated once opened, so a failed
  // write leaves it partly written.
  auto file = WritableFile::open(path, O_WRONLY | O_CREAT | O_TRUNC, mode);
  if (!file) return std::unexpected(std::move(file.error()));
  // On a failed write the destructor closes the descriptor, and any close error goes unreported.
  if (auto written = file->write(data); !written) return written;
  return file->close();
}

}  // namespace platform
