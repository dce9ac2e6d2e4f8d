/*
 * Finds the engine's resource bundle once per process, or once per test folder, and serves nibs
 * and localized strings from it. A shared, mutex-guarded record keeps the result of the lookup;
 * setting a test folder clears it, so the next request searches again.
 */
#include "tindra/FormResources.h"

#include "platform/foundation/Bundle.h"
#include "tindra/FormViewController.h"

#include <mutex>

namespace tindra {

namespace {

constexpr std::string_view kResourceFolderName = "Tindra.bundle";

// Where the resource bundle is looked for, and what was found there: the
// bundle keeps its parsed strings tables, so it is looked for once per folder.
struct ResourceLocation {
  std::mutex mutex;
  std::optional<std::filesystem::path> testFolder;
  bool located = false;
  std::shared_ptr<const platform::Bundle> bundle;
};

ResourceLocation& resourceLocation() {
  static ResourceLocation location;
  return location;
}

}  // namespace

void setFormResourceFolderForTesting(std::optional<std::filesystem::path> folder) {
  auto& location = resourceLocation();
  const std::lock_guard lock(location.mutex);
  location.testFolder = std::move(folder);
  location.located = false;
  location.bundle = nullptr;
}

std::shared_ptr<const platform::Bundle> formResourceBundle() {
  auto& location = resourceLocation();
  const std::lock_guard lock(location.mutex);
  if (!location.located) {
    // Outside tests the bundle is looked for next to the library that holds this function's code.
    location.bundle =
        location.testFolder
            ? platform::Bundle::inFolder(*location.testFolder, kResourceFolderName)
            : platform::Bundle::besideLibrary(reinterpret_cast<const void*>(&formResourceBundle), kResourceFolderName);
    // Marked as located even when no bundle was found, so a missing bundle is not searched for
    // again until the test folder changes.
    location.located = true;
  }
  return location.bundle;
}

platform::NibReference formNib(std::string name) {
  auto bundle = formResourceBundle();
  if (!bundle) bundle = platform::Bundle::main();
  return platform::NibReference{std::move(name), std::move(bundle)};
}

std::string formLocalizedString(std::string_view key) {
  const auto bundle = formResourceBundle();
  // Without a bundle the key itself is the text; with one, the key is also the fallback for a
  // missing entry.
  if (!bundle) return std::string(key);
  return bundle->localizedString(key, key);
}

}  // namespace tindra
