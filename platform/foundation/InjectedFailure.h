#pragma once
// A failure tests ask a file step to give (the ...FailureForTesting hooks):
// the file it holds for and the system error the step then fails with.

#include <cerrno>
#include <filesystem>
#include <mutex>
#include <optional>
#include <utility>

#include "platform/foundation/AtomicFile.h"

namespace platform::detail {

struct InjectedFailure {
  std::mutex mutex;
  std::optional<std::pair<std::filesystem::path, int>> failure;

  void set(std::optional<std::filesystem::path> path, int error) {
    std::lock_guard lock(mutex);
    failure.reset();
    if (path) failure.emplace(std::move(*path), error);
  }
  // True, with errno set, when the step fails for `path`.
  bool fails(const std::filesystem::path& path) {
    std::lock_guard lock(mutex);
    if (!failure || failure->first != path) return false;
    errno = failure->second;
    return true;
  }
};

// The fault the step hook (setFileStepHookForTesting) asks of this step:
// 0 to make it, or the system error it fails with.
int fileStepFault(FileStep step, const std::filesystem::path& path);

}  // namespace platform::detail
