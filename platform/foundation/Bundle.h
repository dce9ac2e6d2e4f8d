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
#include <vector>

namespace platform {

class Bundle {
 public:
  using Info = std::map<std::string, std::string, std::less<>>;

  Bundle(Info info, std::filesystem::path resources);
  // Reads the text values of a JSON object file; other values are skipped.
  // A CFBundleIdentifier that is no plain file name (a path, empty, not a
  // text, too long for its settings file's name) makes the file malformed.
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

  // The bundle shipped as the folder "<name>.bundle" of the resources (like
  // "Corvane" or "Tindra"), with this bundle's info values; nothing when the
  // folder is absent or the name is not a plain name.
  std::optional<Bundle> resourceBundle(std::string_view name) const;

  // The folder of the shared library (or program) that holds `symbol`, links
  // resolved; nothing when it cannot be told.
  static std::optional<std::filesystem::path> libraryFolder(const void* symbol);
  // The folder `name` (like "Tindra.bundle") of `folder` as a bundle with no
  // info values; none when it is not a folder.
  static std::shared_ptr<const Bundle> inFolder(const std::filesystem::path& folder, std::string_view name);
  // The same for the folder `name` beside the library holding `symbol`.
  static std::shared_ptr<const Bundle> besideLibrary(const void* symbol, std::string_view name);

  // The text of `key` in the strings table `table` ("Localizable" when
  // empty): JSON files "strings/<language>/<table>.json" of the resources.
  // The table of the first preferred language that has it is read, then the
  // "en" one; when neither holds the key, `value` when it is not empty, else
  // the key itself. A file that is not a JSON object of texts is logged once
  // and treated as absent.
  std::string localizedString(std::string_view key, std::string_view value = {}, std::string_view table = {}) const;
  // A key whose entry is an object of plural categories ("one", "other"...):
  // the entry of `count`'s category in the language the table was found in,
  // else its "other" entry; texts are looked up as localizedString does.
  std::string localizedPluralString(std::string_view key, double count, std::string_view table = {}) const;

 private:
  struct StringsCache;
  struct Lookup;
  Lookup lookup(std::string_view key, std::string_view table) const;

  Info info_;
  std::filesystem::path resources_;
  std::shared_ptr<StringsCache> strings_;
};

}  // namespace platform
