#pragma once
// An exclusive lock held through a lock file, from its taking to the end of
// the object: between processes, and between locks of one process too (each
// opens the file anew, and such a lock belongs to the open file). Taking it
// waits while another holder has it, for kBusyWaitLimit at most; once a
// holder has kept it past that wait, later takings of the same file wait a
// tenth of a second at most until one succeeds, so that a caller making many
// steps while another program holds it waits one whole wait, not one per
// step. The file is
// made (mode 0600) when missing and never removed; its content is never used.
// A link in its place is refused, never followed.

#include <chrono>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>

namespace platform {

class FileLock {
 public:
  // Waits for the lock, retrying without blocking so that the wait ends in
  // time. Fails when the file cannot be opened or locked, or another holder
  // keeps it past the wait, with a reason naming it: "cannot open PATH: ..."
  // or "cannot lock PATH: ...".
  static std::expected<FileLock, std::string> lock(const std::filesystem::path& file);
  // Tests: how long lock() waits from now on; none for kBusyWaitLimit again.
  static void setWaitLimitForTesting(std::optional<std::chrono::milliseconds> limit);

  FileLock(FileLock&& other) noexcept;
  FileLock& operator=(FileLock&& other) noexcept;
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  // Releases the lock.
  ~FileLock();

 private:
  explicit FileLock(int fd) : fd_(fd) {}
  int fd_ = -1;
};

}  // namespace platform
