#include "tindra/FormResources.h"

#include "platform/foundation/Bundle.h"
#include "tindra/FormViewController.h"

#include <dlfcn.h>

#include <mutex>
#include <system_error>

namespace tindra {

namespace {

std::mutex& folderMutex() {
  static std::mutex mutex;
  return mutex;
}

std::optional<std::filesystem::path>& testFolder() {
  static std::optional<std::filesystem::path> folder;
  return folder;
}

// The folder of the shared library this code is part of.
std::optional<std::filesystem::path> libraryFolder() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<const void*>(&formResourceBundle), &info) == 0 || !info.dli_fname) return std::nullopt;
  std::error_code error;
  const auto path = std::filesystem::weakly_canonical(std::filesystem::path(info.dli_fname), error);
  if (error) return std::nullopt;
  return path.parent_path();
}

}  // namespace

void setFormResourceFolderForTesting(std::optional<std::filesystem::path> folder) {
  const std::lock_guard lock(folderMutex());
  testFolder() = std::move(folder);
}

std::shared_ptr<const platform::Bundle> formResourceBundle() {
  std::optional<std::filesystem::path> folder;
  {
    const std::lock_guard lock(folderMutex());
    folder = testFolder();
  }
  if (!folder) folder = libraryFolder();
  if (!folder) return nullptr;
  const auto location = *folder / "Tindra.bundle";
  std::error_code error;
  if (!std::filesystem::is_directory(location, error)) return nullptr;
  return std::make_shared<const platform::Bundle>(platform::Bundle::Info{}, location);
}

platform::NibReference formNib(std::string name) {
  auto bundle = formResourceBundle();
  if (!bundle) bundle = platform::Bundle::main();
  return platform::NibReference{std::move(name), std::move(bundle)};
}

std::string formLocalizedString(std::string_view key) {
  const auto bundle = formResourceBundle();
  if (!bundle) return std::string(key);
  return bundle->localizedString(key, key);
}

}  // namespace tindra
