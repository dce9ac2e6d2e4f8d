#include "platform/foundation/Sandbox.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <optional>
#include <string_view>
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

namespace {

// The folder's parts below the home, when it lies within the home; none when
// it is the home's parent or anything else outside it.
std::optional<std::vector<std::filesystem::path>> partsBelowHome(const std::filesystem::path& folder) {
  const auto located = locateHome();
  if (!located) return std::nullopt;
  const auto homePath = located->lexically_normal();
  const auto target = folder.lexically_normal();
  auto at = target.begin();
  for (auto part = homePath.begin(); part != homePath.end(); ++part, ++at) {
    if (part->empty() && std::next(part) == homePath.end()) break;  // a trailing "/"
    if (at == target.end() || *at != *part) return std::nullopt;
  }
  std::vector<std::filesystem::path> parts;
  for (; at != target.end(); ++at) {
    if (at->empty()) continue;
    if (*at == "..") return std::nullopt;
    parts.push_back(*at);
  }
  return parts;
}

// Makes an open folder its owner's only; a folder of another owner keeps its mode.
void makeOpenFolderPrivate(int fd) {
  struct stat info {};
  if (::fstat(fd, &info) == 0 && info.st_uid == ::geteuid() && (info.st_mode & 07777) != 0700) (void)::fchmod(fd, 0700);
}

// Opens a folder below an open one without following a link; -1 for a link,
// a file or a folder out of reach.
int openFolderBelow(int fd, const char* name) {
  return ::openat(fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// Makes the home and each folder from it down to the folder its owner's only.
// Each is opened below the one before without following a link, so nothing a
// link inside the home points at is changed.
void makePrivate(const std::vector<std::filesystem::path>& parts) {
  const auto located = locateHome();
  if (!located) return;
  int fd = ::open(located->c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  std::size_t next = 0;
  while (fd >= 0) {
    makeOpenFolderPrivate(fd);
    if (next == parts.size()) break;
    const int below = openFolderBelow(fd, parts[next++].c_str());
    ::close(fd);
    fd = below;
  }
  if (fd >= 0) ::close(fd);
}

// The folders the app makes in its home; nothing else in it is the app's.
constexpr const char* kAppFolders[] = {"Documents", "Library", "tmp"};

// How deep the walk of an app folder goes: far below any folder the app makes.
constexpr int kMaxHomeDepth = 32;

// Makes an open folder and every folder within it, `depth` levels down at
// most, their owner's only, opening each below the one before as above.
void makeTreePrivate(int fd, int depth) {
  makeOpenFolderPrivate(fd);
  if (depth == 0) return;
  const int listing = ::dup(fd);
  DIR* folder = listing >= 0 ? ::fdopendir(listing) : nullptr;
  if (folder == nullptr) {
    if (listing >= 0) ::close(listing);
    return;
  }
  while (const dirent* entry = ::readdir(folder)) {
    const std::string_view name = entry->d_name;
    if (name == "." || name == ".." || (entry->d_type != DT_DIR && entry->d_type != DT_UNKNOWN)) continue;
    const int below = openFolderBelow(fd, entry->d_name);
    if (below < 0) continue;
    makeTreePrivate(below, depth - 1);
    ::close(below);
  }
  ::closedir(folder);
}

}  // namespace

void makeHomePrivate() {
  const auto located = locateHome();
  if (!located) return;
  const int fd = ::open(located->c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  makeOpenFolderPrivate(fd);
  // Only what the app made: other folders someone keeps in the home (a
  // shared or mounted tree among them) keep their modes and are not walked.
  for (const char* name : kAppFolders) {
    const int below = openFolderBelow(fd, name);
    if (below < 0) continue;
    makeTreePrivate(below, kMaxHomeDepth);
    ::close(below);
  }
  ::close(fd);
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
  // Folders an earlier version made open to others become private too.
  if (auto parts = partsBelowHome(folder)) makePrivate(*parts);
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
