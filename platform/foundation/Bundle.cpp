#include "platform/foundation/Bundle.h"

#include "platform/foundation/AtomicFile.h"

#include <cstdlib>
#include <mutex>
#include <nlohmann/json.hpp>
#include <syslog.h>

namespace platform {

namespace {

// A relative path of plain names only: no "..", no root, no empty text.
bool isConfinedRelativePath(std::string_view text) {
  if (text.empty()) return false;
  std::filesystem::path path(text);
  if (path.has_root_path()) return false;
  for (const auto& part : path)
    if (part == ".." || part == ".") return false;
  return true;
}

std::filesystem::path defaultResources() {
  const char* value = std::getenv("HALVANE_RESOURCES");
  return value != nullptr && *value != '\0' ? std::filesystem::path(value) : std::filesystem::path(HALVANE_RESOURCES_DIR);
}

std::mutex mainMutex;
std::shared_ptr<const Bundle> mainBundle;

}  // namespace

Bundle::Bundle(Info info, std::filesystem::path resources) : info_(std::move(info)), resources_(std::move(resources)) {}

std::expected<Bundle, std::string> Bundle::fromInfoFile(const std::filesystem::path& infoFile,
                                                        std::filesystem::path resources) {
  auto text = readWholeFile(infoFile);
  if (!text) return std::unexpected(text.error());
  nlohmann::json json = nlohmann::json::parse(*text, nullptr, false);
  if (!json.is_object()) return std::unexpected("info file " + infoFile.string() + " is not a JSON object");
  Info info;
  for (const auto& [key, value] : json.items())
    if (value.is_string()) info.emplace(key, value.get<std::string>());
  return Bundle(std::move(info), std::move(resources));
}

std::shared_ptr<const Bundle> Bundle::main() {
  std::lock_guard lock(mainMutex);
  if (!mainBundle) {
    auto bundle = fromInfoFile(HALVANE_INFO_FILE, defaultResources());
    if (bundle) {
      mainBundle = std::make_shared<const Bundle>(std::move(*bundle));
    } else {
      syslog(LOG_WARNING, "Bundle: %s", bundle.error().c_str());
      mainBundle = std::make_shared<const Bundle>(Info{}, defaultResources());
    }
  }
  return mainBundle;
}

void Bundle::setMain(std::shared_ptr<const Bundle> bundle) {
  std::lock_guard lock(mainMutex);
  mainBundle = std::move(bundle);
}

std::optional<std::string> Bundle::infoValue(std::string_view key) const {
  auto found = info_.find(key);
  if (found == info_.end()) return std::nullopt;
  return found->second;
}

std::optional<std::filesystem::path> Bundle::pathForResource(std::string_view name, std::string_view type,
                                                             std::string_view subdirectory) const {
  std::string fileName(name);
  if (!type.empty()) fileName.append(".").append(type);
  if (!isConfinedRelativePath(fileName) || fileName.find('/') != std::string::npos) return std::nullopt;
  std::filesystem::path folder = resources_;
  if (!subdirectory.empty()) {
    if (!isConfinedRelativePath(subdirectory)) return std::nullopt;
    folder /= subdirectory;
  }
  std::filesystem::path path = folder / fileName;
  std::error_code error;
  if (!std::filesystem::is_regular_file(path, error)) return std::nullopt;
  return path;
}

}  // namespace platform
