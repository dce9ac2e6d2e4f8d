/*
 * Counts the live SessionLock values on each thread. The first take on a thread opens the FileLock
 * on the library's session.lock, and later takes on that thread only raise the count. The file
 * lock is released when the count drops back to zero.
 */
#include "platform/security/SessionLock.h"

#include <optional>
#include <utility>

#include "platform/foundation/FileLock.h"
#include "platform/foundation/Sandbox.h"

namespace platform {

namespace {
// This thread's hold: the lock file, and how many holders share it.
thread_local std::optional<FileLock> sessionLockFile;
thread_local int sessionLockHolders = 0;
}  // namespace

std::expected<SessionLock, std::string> SessionLock::take() {
  if (sessionLockHolders == 0) {
    auto lock = FileLock::lock(Sandbox::library() / "session.lock");
    // A failed lock leaves the count at zero, so the next take tries the file again.
    if (!lock) return std::unexpected(std::move(lock.error()));
    sessionLockFile.emplace(std::move(*lock));
  }
  ++sessionLockHolders;
  return SessionLock();
}

bool SessionLock::heldHere() { return sessionLockHolders > 0; }

// A moved-from value holds nothing, so only the value it moved into lowers the count.
SessionLock::SessionLock(SessionLock&& other) noexcept : holds_(std::exchange(other.holds_, false)) {}

SessionLock::~SessionLock() {
  if (!holds_) return;
  if (--sessionLockHolders == 0) sessionLockFile.reset();
}

}  // namespace platform
