#include "platform/foundation/UserDefaults.h"

#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/BoundedJSON.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileLock.h"
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/SystemLog.h"

#include <limits>

namespace platform {

namespace {

using json = nlohmann::json;

// On disk, bytes become {"$bytes": "<base64>"}; so that no dictionary can be
// mistaken for bytes, every stored dictionary key that starts with "$" gets
// one more "$" in front.
constexpr std::string_view kBytesKey = "$bytes";

json toFile(const json& value) {
  if (value.is_binary()) return json{{kBytesKey, base64Encode(value.get_binary())}};
  if (value.is_array()) {
    json out = json::array();
    for (const auto& element : value) out.push_back(toFile(element));
    return out;
  }
  if (value.is_object()) {
    json out = json::object();
    for (const auto& [key, element] : value.items()) out[key.starts_with('$') ? "$" + key : key] = toFile(element);
    return out;
  }
  return value;
}

std::optional<json> fromFile(const json& value) {
  if (value.is_array()) {
    json out = json::array();
    for (const auto& element : value) {
      auto decoded = fromFile(element);
      if (!decoded) return std::nullopt;
      out.push_back(std::move(*decoded));
    }
    return out;
  }
  if (value.is_object()) {
    if (value.size() == 1 && value.contains(kBytesKey)) {
      const json& text = value[std::string(kBytesKey)];
      auto bytes = text.is_string() ? base64Decode(text.get<std::string>()) : std::nullopt;
      if (!bytes) return std::nullopt;
      return json::binary(std::move(*bytes));
    }
    json out = json::object();
    for (const auto& [key, element] : value.items()) {
      if (key.starts_with('$') && !key.starts_with("$$")) return std::nullopt;
      auto decoded = fromFile(element);
      if (!decoded) return std::nullopt;
      out[key.starts_with('$') ? key.substr(1) : key] = std::move(*decoded);
    }
    return out;
  }
  return value;
}

std::mutex standardMutex;
// Never destroyed: threads that live for the process may read settings while
// it exits.
std::shared_ptr<UserDefaults>& standardDefaults() {
  static auto* value = new std::shared_ptr<UserDefaults>;
  return *value;
}

// The file as read now.
struct FileValues {
  json values = json::object();
  // The file's text, when it holds what writing the values cannot keep: a
  // copy of it is kept before it is written over.
  std::optional<std::string> inexact;
};

// Reads the file: absent, it holds nothing. Content that is not a store is
// set aside and reads as empty. Fails when the file cannot be read, or its
// content not be set aside: it may hold everything (a session among it) and
// only be out of reach now, so nothing may be written over it.
std::expected<FileValues, std::string> readValues(const std::filesystem::path& file) {
  auto text = readFileIfPresent(file);
  if (!text) return std::unexpected(text.error());
  FileValues read;
  if (!*text) return read;
  std::optional<json> values;
  // fromFile walks the value by recursion: a file nested deeper than any the
  // store writes is refused while it is read, as one that is not JSON.
  bool exact = true;
  auto parsed = parseBoundedJSON(**text, kMaxStoredJSONDepth, exact);
  if (parsed && parsed->is_object()) values = fromFile(*parsed);
  // An object that is one stored value ({"$bytes": ...}) is no object of
  // settings: kept, the first setting written into it would throw.
  if (values && values->is_object()) {
    read.values = std::move(*values);
    if (!exact) read.inexact = std::move(**text);
    return read;
  }
  // Keep the unreadable content for inspection rather than overwrite it later.
  auto aside = setAside(file);
  if (!aside) return std::unexpected(file.string() + " is not a readable store and " + aside.error());
  SystemLog::warning("UserDefaults: " + file.string() + " is not a readable store; set aside as " + aside->string() +
                     ", starting empty");
  return read;
}

std::filesystem::path lockFileOf(const std::filesystem::path& file) {
  auto lock = file;
  lock += ".lock";
  return lock;
}

}  // namespace

UserDefaults::UserDefaults(std::filesystem::path file) : file_(std::move(file)) {
  auto read = readValues(file_);
  if (!read) {
    // Kept as it is and never written over by this store.
    unreadable_ = read.error();
    SystemLog::error("UserDefaults: " + read.error() + "; kept as it is, going on without it");
    return;
  }
  values_ = std::move(read->values);
}

UserDefaults::~UserDefaults() {
  std::lock_guard lock(mutex_);
  if (!pending_.empty()) {
    if (auto written = writeLocked({}); !written) SystemLog::error("UserDefaults: " + written.error());
  }
}

std::shared_ptr<UserDefaults> UserDefaults::standard() {
  std::lock_guard lock(standardMutex);
  if (!standardDefaults()) {
    std::string name = Bundle::main()->bundleIdentifier().value_or("com.halvane.app");
    std::filesystem::path folder = Sandbox::library() / "Preferences";
    (void)Sandbox::createPrivateFolders(folder);
    standardDefaults() = std::make_shared<UserDefaults>(folder / standardFileName(name));
  }
  return standardDefaults();
}

std::string UserDefaults::standardFileName(std::string_view bundleIdentifier) {
  return std::string(bundleIdentifier) + ".json";
}

void UserDefaults::setStandard(std::shared_ptr<UserDefaults> defaults) {
  std::lock_guard lock(standardMutex);
  standardDefaults() = std::move(defaults);
}

std::optional<json> UserDefaults::value(std::string_view key) const {
  std::lock_guard lock(mutex_);
  auto found = values_.find(key);
  if (found == values_.end()) return std::nullopt;
  return *found;
}

std::optional<json> UserDefaults::object(std::string_view key) const { return value(key); }

std::optional<std::string> UserDefaults::string(std::string_view key) const {
  auto v = value(key);
  if (!v || !v->is_string()) return std::nullopt;
  return v->get<std::string>();
}

std::optional<bool> UserDefaults::boolean(std::string_view key) const {
  auto v = value(key);
  if (!v || !v->is_boolean()) return std::nullopt;
  return v->get<bool>();
}

std::optional<std::int64_t> UserDefaults::integer(std::string_view key) const {
  auto v = value(key);
  if (!v) return std::nullopt;
  if (v->is_number_unsigned()) {
    auto u = v->get<std::uint64_t>();
    if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
    return static_cast<std::int64_t>(u);
  }
  if (v->is_number_integer()) return v->get<std::int64_t>();
  return std::nullopt;
}

std::optional<std::uint64_t> UserDefaults::unsignedInteger(std::string_view key) const {
  auto v = value(key);
  if (!v) return std::nullopt;
  if (v->is_number_unsigned()) return v->get<std::uint64_t>();
  if (v->is_number_integer() && v->get<std::int64_t>() >= 0) return static_cast<std::uint64_t>(v->get<std::int64_t>());
  return std::nullopt;
}

std::optional<double> UserDefaults::doubleValue(std::string_view key) const {
  auto v = value(key);
  if (!v || !v->is_number()) return std::nullopt;
  return v->get<double>();
}

std::optional<Bytes> UserDefaults::data(std::string_view key) const {
  auto v = value(key);
  if (!v || !v->is_binary()) return std::nullopt;
  return Bytes(v->get_binary().begin(), v->get_binary().end());
}

std::optional<json> UserDefaults::array(std::string_view key) const {
  auto v = value(key);
  if (!v || !v->is_array()) return std::nullopt;
  return v;
}

std::optional<json> UserDefaults::dictionary(std::string_view key) const {
  auto v = value(key);
  if (!v || !v->is_object()) return std::nullopt;
  return v;
}

void UserDefaults::changeLocked(std::string key, std::optional<json> value) {
  if (value)
    values_[key] = *value;
  else
    values_.erase(key);
  pending_.insert_or_assign(std::move(key), std::move(value));
}

void UserDefaults::setObject(std::string_view key, json value) {
  std::lock_guard lock(mutex_);
  changeLocked(std::string(key), std::move(value));
}

void UserDefaults::removeObject(std::string_view key) {
  std::lock_guard lock(mutex_);
  changeLocked(std::string(key), std::nullopt);
}

std::expected<void, std::string> UserDefaults::synchronize() {
  std::lock_guard lock(mutex_);
  return writeLocked({});
}

std::expected<void, std::string> UserDefaults::update(std::span<const Change> changes) {
  std::lock_guard lock(mutex_);
  return writeLocked(changes);
}

std::expected<void, std::string> UserDefaults::refresh() {
  std::lock_guard lock(mutex_);
  if (unreadable_) return std::unexpected(*unreadable_);
  auto read = readValues(file_);
  if (!read) return std::unexpected(read.error());
  setFileValuesLocked(std::move(read->values));
  return {};
}

std::optional<std::string> UserDefaults::unreadable() const {
  std::lock_guard lock(mutex_);
  return unreadable_;
}

void UserDefaults::setFileValuesLocked(json fileValues) {
  values_ = std::move(fileValues);
  for (const auto& [key, value] : pending_) {
    if (value)
      values_[key] = *value;
    else
      values_.erase(key);
  }
}

std::expected<void, std::string> UserDefaults::writeLocked(std::span<const Change> changes) {
  if (unreadable_) return std::unexpected("not written over " + file_.string() + ", which could not be used (" + *unreadable_ + ")");
  // Every program's writes of the file, one at a time, each over what the
  // one before left.
  auto locked = FileLock::lock(lockFileOf(file_));
  if (!locked) return std::unexpected("not written: " + locked.error());
  auto read = readValues(file_);
  if (!read) return std::unexpected("not written over " + file_.string() + ", which could not be read (" + read.error() + ")");
  json values = read->values;
  const auto apply = [&](const std::string& key, const std::optional<json>& value) {
    if (value)
      values[key] = *value;
    else
      values.erase(key);
  };
  for (const auto& [key, value] : pending_) apply(key, value);
  for (const auto& [key, value] : changes) apply(key, value);
  // Non-UTF-8 text cannot be written as JSON; it is replaced, never dropped silently.
  const std::string text = toFile(values).dump(2, ' ', false, json::error_handler_t::replace);
  const auto aside =
      writeFileAtomicallyKeeping(file_, text, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write,
                                 read->inexact ? std::optional<std::string_view>(*read->inexact) : std::nullopt);
  if (!aside) {
    // What other programs wrote is seen all the same; the keys changed here
    // keep what they held.
    setFileValuesLocked(std::move(read->values));
    return std::unexpected(aside.error());
  }
  pending_.clear();
  values_ = std::move(values);
  if (*aside) {
    SystemLog::warning("UserDefaults: " + file_.string() +
                       " held what a rewrite cannot keep (a key named twice, or a number no double holds); kept as " +
                       (*aside)->string() + " before it was written");
  }
  return {};
}

}  // namespace platform
