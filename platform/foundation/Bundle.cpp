/*
 * Bundle pairs an info map, holding the string values of a JSON info file, with a resources
 * folder. main() builds the process-wide bundle lazily under a mutex, and falls back to an empty
 * info map when the info file fails. Resource and nested-bundle lookups confine the names they are
 * given to that folder. Localized strings come from JSON tables at
 * resources/strings/<language>/<table>.json, which are parsed once into a StringsCache shared by
 * copies of the bundle; plural forms are chosen through PluralRules.
 */
#include "platform/foundation/Bundle.h"

#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/BoundedJSON.h"
#include "platform/foundation/Locale.h"
#include "platform/foundation/PluralRules.h"
#include "platform/foundation/SystemLog.h"
#include "platform/foundation/UserDefaults.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <nlohmann/json.hpp>

namespace platform {

namespace {

// A relative path of plain names only: no "..", no root, no empty text.
bool isConfinedRelativePath(std::string_view text) {
  if (text.empty()) return false;
  std::filesystem::path path(text);
  // has_root_path refuses absolute paths such as "/etc". Several parts such as "a/b" still pass,
  // so callers that want a single name also check for "/".
  if (path.has_root_path()) return false;
  for (const auto& part : path)
    if (part == ".." || part == ".") return false;
  return true;
}

// Why the info's CFBundleIdentifier cannot be the application's, or nothing.
// The identifier names the settings file in its folder: it must name no
// other place, and be a name that file, and the names made beside it as it
// is written, can have.
std::string identifierRefusal(const nlohmann::json& info) {
  const auto found = info.find("CFBundleIdentifier");
  if (found == info.end()) return {};
  if (!found->is_string()) return "CFBundleIdentifier is " + std::string(found->type_name()) + ", not a text";
  const std::string& identifier = found->get_ref<const std::string&>();
  // Shown as JSON text: a NUL or a line break in it is escaped, not printed.
  const std::string shown = found->dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  if (identifier.empty()) return "CFBundleIdentifier is empty";
  // The two-byte string_view is what makes NUL count; a plain "/\0" literal would end at the NUL.
  if (identifier.find_first_of(std::string_view("/\0", 2)) != std::string::npos || identifier == "." || identifier == "..")
    return "CFBundleIdentifier " + shown + " is not a plain name (no \"/\", NUL, \".\" or \"..\")";
  const auto fileName = UserDefaults::standardFileName(identifier);
  // longestWritableFileName leaves room for the temporary and ".corrupt" suffixes made beside the
  // settings file.
  if (fileName.size() > longestWritableFileName())
    return "CFBundleIdentifier " + shown + " is too long: its settings file name (" + std::to_string(fileName.size()) +
           " bytes) may be at most " + std::to_string(longestWritableFileName()) + " bytes";
  return {};
}

std::filesystem::path defaultResources() {
  const char* value = std::getenv("HALVANE_RESOURCES");
  // An unset or empty variable falls back to the folder fixed at build time.
  return value != nullptr && *value != '\0' ? std::filesystem::path(value) : std::filesystem::path(HALVANE_RESOURCES_DIR);
}

std::mutex mainMutex;
// Never destroyed: threads that live for the process may look up resources
// while it exits.
std::shared_ptr<const Bundle>& mainBundle() {
  static auto* value = new std::shared_ptr<const Bundle>;
  return *value;
}

}  // namespace

// Parsed strings tables by file, failures included (so each is logged once).
struct Bundle::StringsCache {
  std::mutex mutex;
  std::map<std::filesystem::path, std::optional<nlohmann::json>> tables;

  const nlohmann::json* table(const std::filesystem::path& file) {
    std::lock_guard lock(mutex);
    auto found = tables.find(file);
    // A failed load is stored as nullopt too, so each bad file is read and logged only once.
    // Entries are only ever added, and map nodes do not move, so the returned pointer stays usable
    // after the lock is released.
    if (found == tables.end()) found = tables.emplace(file, load(file)).first;
    return found->second ? &*found->second : nullptr;
  }

  static std::optional<nlohmann::json> load(const std::filesystem::path& file) {
    std::error_code error;
    // A missing table is the usual case for an untranslated language, so it gives nothing without
    // a log entry.
    if (!std::filesystem::is_regular_file(file, error)) return std::nullopt;
    auto text = readWholeFile(file);
    if (!text) {
      SystemLog::error("Strings table " + file.string() + " unreadable: " + text.error());
      return std::nullopt;
    }
    auto parsed = parseBoundedJSON(*text);
    // A parse failure becomes a null value, which fails is_object and is logged with the same
    // message.
    nlohmann::json json = parsed ? std::move(*parsed) : nlohmann::json();
    bool valid = json.is_object();
    if (valid)
      for (const auto& [key, entry] : json.items()) {
        if (entry.is_string()) continue;
        // An entry is either a text or an object of plural forms that are all texts, such as
        // {"one": "1 file", "other": "%d files"}.
        if (entry.is_object() && std::ranges::all_of(entry, [](const auto& form) { return form.is_string(); })) continue;
        valid = false;
      }
    if (!valid) {
      SystemLog::error("Strings table " + file.string() + " is not a JSON object of texts; its keys are shown as they are");
      return std::nullopt;
    }
    return json;
  }
};

// The entry found for a key and the language of the table that held it.
struct Bundle::Lookup {
  const nlohmann::json* entry = nullptr;
  std::string language;
};

Bundle::Bundle(Info info, std::filesystem::path resources)
    : info_(std::move(info)), resources_(std::move(resources)), strings_(std::make_shared<StringsCache>()) {}

std::expected<Bundle, std::string> Bundle::fromInfoFile(const std::filesystem::path& infoFile,
                                                        std::filesystem::path resources) {
  auto text = readWholeFile(infoFile);
  if (!text) return std::unexpected(text.error());
  auto json = parseBoundedJSON(*text);
  // A parse failure and a value that is not an object give the same message.
  if (!json || !json->is_object()) return std::unexpected("info file " + infoFile.string() + " is not a JSON object");
  if (auto refused = identifierRefusal(*json); !refused.empty())
    return std::unexpected("info file " + infoFile.string() + ": " + refused);
  Info info;
  // Values that are not strings are dropped; infoValue only ever returns texts.
  for (const auto& [key, value] : json->items())
    if (value.is_string()) info.emplace(key, value.get<std::string>());
  return Bundle(std::move(info), std::move(resources));
}

std::shared_ptr<const Bundle> Bundle::main() {
  std::lock_guard lock(mainMutex);
  if (!mainBundle()) {
    auto bundle = fromInfoFile(HALVANE_INFO_FILE, defaultResources());
    if (bundle) {
      mainBundle() = std::make_shared<const Bundle>(std::move(*bundle));
    } else {
      SystemLog::warning("Bundle: " + bundle.error());
      // The fallback is stored, so the warning appears once rather than on every call.
      mainBundle() = std::make_shared<const Bundle>(Info{}, defaultResources());
    }
  }
  return mainBundle();
}

void Bundle::setMain(std::shared_ptr<const Bundle> bundle) {
  std::lock_guard lock(mainMutex);
  // Passing nullptr makes the next main() load the info file again.
  mainBundle() = std::move(bundle);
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
  // name and type must make one plain file name, while subdirectory may have several parts.
  if (!isConfinedRelativePath(fileName) || fileName.find('/') != std::string::npos) return std::nullopt;
  std::filesystem::path folder = resources_;
  if (!subdirectory.empty()) {
    if (!isConfinedRelativePath(subdirectory)) return std::nullopt;
    folder /= subdirectory;
  }
  std::filesystem::path path = folder / fileName;
  std::error_code error;
  // is_regular_file follows links; a folder, a missing path or an error gives nothing.
  if (!std::filesystem::is_regular_file(path, error)) return std::nullopt;
  return path;
}

std::optional<Bundle> Bundle::resourceBundle(std::string_view name) const {
  if (!isConfinedRelativePath(name) || name.find('/') != std::string_view::npos) return std::nullopt;
  std::filesystem::path folder = resources_ / (std::string(name) + ".bundle");
  std::error_code error;
  if (!std::filesystem::is_directory(folder, error)) return std::nullopt;
  // The nested bundle keeps the parent's info but gets a new, empty strings cache from the
  // constructor.
  return Bundle(info_, std::move(folder));
}

std::optional<std::filesystem::path> Bundle::libraryFolder(const void* symbol) {
  Dl_info info{};
  if (dladdr(symbol, &info) == 0 || info.dli_fname == nullptr) return std::nullopt;
  std::error_code error;
  // weakly_canonical resolves links, so the folder is the one that really holds the loaded object.
  const auto path = std::filesystem::weakly_canonical(std::filesystem::path(info.dli_fname), error);
  if (error) return std::nullopt;
  return path.parent_path();
}

std::shared_ptr<const Bundle> Bundle::inFolder(const std::filesystem::path& folder, std::string_view name) {
  const auto location = folder / name;
  std::error_code error;
  if (!std::filesystem::is_directory(location, error)) return nullptr;
  return std::make_shared<const Bundle>(Info{}, location);
}

std::shared_ptr<const Bundle> Bundle::besideLibrary(const void* symbol, std::string_view name) {
  const auto folder = libraryFolder(symbol);
  return folder ? inFolder(*folder, name) : nullptr;
}

Bundle::Lookup Bundle::lookup(std::string_view key, std::string_view table) const {
  std::string tableName = table.empty() ? std::string("Localizable") : std::string(table);
  if (!isConfinedRelativePath(tableName) || tableName.find('/') != std::string::npos) return {};
  auto tableFor = [&](const std::string& language) -> const nlohmann::json* {
    if (!isConfinedRelativePath(language) || language.find('/') != std::string::npos) return nullptr;
    return strings_->table(resources_ / "strings" / language / (tableName + ".json"));
  };
  // The first preferred language (or its base language) that has the table.
  std::vector<std::string> candidates;
  for (const auto& language : Locale::preferredLanguages()) {
    candidates.push_back(language);
    // The base language is the part before the first "-" or "_": "pt-BR" and "pt_BR" both add
    // "pt".
    const auto base = language.substr(0, language.find_first_of("-_"));
    if (base != language) candidates.push_back(base);
  }
  const std::string keyText(key);
  // Only the first candidate that has the table is consulted. With preferred ["fr-CA"], if there
  // is no fr-CA table but fr has one without the key, the loop stops and English is tried next. If
  // that first table is English itself, no second look is made.
  for (const auto& language : candidates) {
    const nlohmann::json* found = tableFor(language);
    if (found == nullptr) continue;
    if (auto entry = found->find(keyText); entry != found->end()) return {&*entry, language};
    if (language == "en") return {};
    break;
  }
  if (const nlohmann::json* english = tableFor("en"))
    if (auto entry = english->find(keyText); entry != english->end()) return {&*entry, "en"};
  return {};
}

std::string Bundle::localizedString(std::string_view key, std::string_view value, std::string_view table) const {
  const Lookup found = lookup(key, table);
  // A plural object here is not used as a text; the caller's value, or else the key, is shown
  // instead.
  if (found.entry != nullptr && found.entry->is_string()) return found.entry->get<std::string>();
  return std::string(value.empty() ? key : value);
}

std::string Bundle::localizedPluralString(std::string_view key, double count, std::string_view table) const {
  const Lookup found = lookup(key, table);
  if (found.entry == nullptr) return std::string(key);
  if (found.entry->is_string()) return found.entry->get<std::string>();
  // The count's category, such as "one", is tried first and then "other". load already checked
  // that every form is a text, so get<std::string> reads a string.
  const std::string category = PluralRules(found.language).select(count);
  for (const std::string& form : {category, std::string("other")})
    if (auto entry = found.entry->find(form); entry != found.entry->end()) return entry->get<std::string>();
  // With neither form present, the key itself is shown, as it is for a missing entry.
  return std::string(key);
}

}  // namespace platform
