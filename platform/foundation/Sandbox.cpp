#include "platform/foundation/Sandbox.h"

#include <cstdlib>
#include <system_error>

namespace platform::Sandbox {

namespace {

std::filesystem::path environmentPath(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0' ? std::filesystem::path(value) : std::filesystem::path();
}

std::filesystem::path ensured(std::filesystem::path folder) {
  std::error_code ignored;  // a folder that cannot be made shows up when it is used
  std::filesystem::create_directories(folder, ignored);
  return folder;
}

}  // namespace

std::filesystem::path home() {
  if (auto path = environmentPath("HALVANE_HOME"); !path.empty()) return path;
  if (auto path = environmentPath("XDG_DATA_HOME"); !path.empty()) return path / "halvane";
  if (auto path = environmentPath("HOME"); !path.empty()) return path / ".local/share/halvane";
  return std::filesystem::temp_directory_path() / "halvane";
}

std::filesystem::path documents() { return ensured(home() / "Documents"); }
std::filesystem::path library() { return ensured(home() / "Library"); }
std::filesystem::path caches() { return ensured(home() / "Library" / "Caches"); }
std::filesystem::path temporary() { return ensured(home() / "tmp"); }

}  // namespace platform::Sandbox
