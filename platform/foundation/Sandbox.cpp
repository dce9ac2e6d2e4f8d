#include "platform/foundation/Sandbox.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <system_error>
#include <vector>

namespace platform::Sandbox {

namespace {

std::filesystem::path environmentPath(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0' ? std::filesystem::path(value) : std::filesystem::path();
}

}  // namespace

std::expected<std::filesystem::path, std::string> locateHome() {
  if (auto path = environmentPath("HALVANE_HOME"); !path.empty()) return path;
  if (auto path = environmentPath("XDG_DATA_HOME"); !path.empty()) return path / "halvane";
  if (auto path = environmentPath("HOME"); !path.empty()) return path / ".local/share/halvane";
  return std::unexpected(std::string("no home folder for the app's data: set HALVANE_HOME (or XDG_DATA_HOME or HOME)"));
}

std::filesystem::path home() {
  auto located = locateHome();
  if (!located) {
    std::fprintf(stderr, "%s\n", located.error().c_str());
    std::fflush(stderr);
    // Nothing else runs: no folder is made, no file written anywhere else.
    std::_Exit(EXIT_FAILURE);
  }
  return std::move(*located);
}

std::error_code createPrivateFolders(const std::filesystem::path& folder) {
  std::vector<std::filesystem::path> missing;
  std::error_code error;
  for (auto at = folder; !at.empty() && !std::filesystem::exists(at, error); at = at.parent_path()) {
    missing.push_back(at);
    if (at == at.parent_path()) break;
  }
  for (auto made = missing.rbegin(); made != missing.rend(); ++made) {
    if (::mkdir(made->c_str(), 0700) != 0 && errno != EEXIST) return {errno, std::generic_category()};
  }
  if (!std::filesystem::is_directory(folder, error)) return error ? error : std::make_error_code(std::errc::not_a_directory);
  return {};
}

namespace {

// A folder that cannot be made shows up when it is used.
std::filesystem::path ensured(std::filesystem::path folder) {
  (void)createPrivateFolders(folder);
  return folder;
}

}  // namespace

std::filesystem::path documents() { return ensured(home() / "Documents"); }
std::filesystem::path library() { return ensured(home() / "Library"); }
std::filesystem::path caches() { return ensured(home() / "Library" / "Caches"); }
std::filesystem::path temporary() { return ensured(home() / "tmp"); }

}  // namespace platform::Sandbox
