#pragma once
// The application bundle: identity values (identifier, version, build and
// other info values) and lookup of the files shipped under `resources/`.
//
// The main bundle reads the info file generated at build time and finds
// resources in the source tree's `resources/` folder, or in the folder named
// by `HALVANE_RESOURCES` when that is set.

#include <expected>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

class Bundle {
 public:
  using Info = std::map<std::string, std::string, std::less<>>;

  Bundle(Info info, std::filesystem::path resources);
  // Reads the text values of a JSON object file; other values are skipped.
  static std::expected<Bundle, std::string> fromInfoFile(const std::filesystem::path& infoFile,
                                                         std::filesystem::path resources);

  // Built on first use (thread-safe); a bundle with no info values when the
  // generated file cannot be read. Tests may replace it.
  static std::shared_ptr<const Bundle> main();
  static void setMain(std::shared_ptr<const Bundle> bundle);

  std::optional<std::string> infoValue(std::string_view key) const;
  std::optional<std::string> bundleIdentifier() const { return infoValue("CFBundleIdentifier"); }
  std::optional<std::string> shortVersion() const { return infoValue("CFBundleShortVersionString"); }
  std::optional<std::string> build() const { return infoValue("CFBundleVersion"); }

  const std::filesystem::path& resourcePath() const { return resources_; }
  // The regular file `name` (plus "." and `type` when a type is given) in the
  // resources folder or the given sub-folder of it; nothing when it is absent
  // or when a name would leave the resources folder.
  std::optional<std::filesystem::path> pathForResource(std::string_view name, std::string_view type = {},
                                                       std::string_view subdirectory = {}) const;

 private:
  Info info_;
  std::filesystem::path resources_;
};

}  // namespace platform
