#pragma once
// Small typed settings that persist across launches: text, booleans, signed
// and unsigned 64-bit integers, doubles, bytes, arrays and dictionaries.
//
// Values are held as JSON (bytes as JSON binary values) in one JSON file,
// which several programs may share. The store reads the file when it is made
// and again on refresh(); changes are kept in memory until `synchronize()`
// (or update(), or the store's end) writes them. A write changes only the
// keys this store changed, over the file as it is at that moment: under a
// lock file beside it ("<file>.lock") that every store of the file takes,
// the file is read again, the changes are made on what it holds and it is
// replaced atomically. Two programs that change different keys both keep
// their change, and no program writes back what it read before another's
// write.
//
// A file whose content is not a store (not JSON, nested deeper than
// kMaxStoredJSONDepth, not an object of stored values) is set aside (renamed
// to "<file>.corrupt", or ".corrupt.1"... when that name is taken), reported
// to the system log, and read as empty. A file that cannot be read when the
// store is made (a refused permission, an I/O error), or whose content cannot
// be set aside, is kept as it is: reported once, the store goes on without
// its values for its life and never writes over it (`synchronize` says why),
// so that a later launch that can read it (or set it aside) finds everything
// it held. A file that later cannot be read refuses that write, and leaves
// the values as they were on a refresh. A file that holds what a rewrite
// cannot keep (a key named twice, of which the store reads the last; a
// number no double holds exactly, read as the nearest one) is kept as it
// was read, a copy under the same set-aside names, before it is written; no
// write happens without that copy. All calls are thread-safe.

#include "platform/foundation/Base64.h"

#include <expected>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

namespace platform {

class UserDefaults {
 public:
  explicit UserDefaults(std::filesystem::path file);
  ~UserDefaults();
  UserDefaults(const UserDefaults&) = delete;
  UserDefaults& operator=(const UserDefaults&) = delete;

  // The application's store, "Library/Preferences/<bundle identifier>.json"
  // under the sandbox home; built on first use (thread-safe), replaceable.
  static std::shared_ptr<UserDefaults> standard();
  static void setStandard(std::shared_ptr<UserDefaults> defaults);
  // The name of the application's store file for a bundle identifier.
  static std::string standardFileName(std::string_view bundleIdentifier);

  // Any stored value; nothing when the key is absent.
  std::optional<nlohmann::json> object(std::string_view key) const;
  std::optional<std::string> string(std::string_view key) const;
  std::optional<bool> boolean(std::string_view key) const;
  // Integers read back whether stored signed or unsigned, when they fit.
  std::optional<std::int64_t> integer(std::string_view key) const;
  std::optional<std::uint64_t> unsignedInteger(std::string_view key) const;
  // Any stored number, as a double.
  std::optional<double> doubleValue(std::string_view key) const;
  std::optional<Bytes> data(std::string_view key) const;
  std::optional<nlohmann::json> array(std::string_view key) const;
  std::optional<nlohmann::json> dictionary(std::string_view key) const;

  void setObject(std::string_view key, nlohmann::json value);
  void setString(std::string_view key, std::string_view value) { setObject(key, std::string(value)); }
  void setBool(std::string_view key, bool value) { setObject(key, value); }
  void setInteger(std::string_view key, std::int64_t value) { setObject(key, value); }
  void setUnsignedInteger(std::string_view key, std::uint64_t value) { setObject(key, value); }
  void setDouble(std::string_view key, double value) { setObject(key, value); }
  void setData(std::string_view key, const Bytes& value) { setObject(key, nlohmann::json::binary(value)); }
  void removeObject(std::string_view key);

  // Writes the changes made since the last write to the file now, over
  // what it holds now; the values then are the file's.
  std::expected<void, std::string> synchronize();

  // One change of update(): the key's new value, or none to remove it.
  using Change = std::pair<std::string, std::optional<nlohmann::json>>;
  // Makes every change and writes the file, at one moment: the file takes
  // all of them in one write or none of them. When the write fails the
  // changed keys hold in memory what they held before, and the reason is
  // given.
  std::expected<void, std::string> update(std::span<const Change> changes);

  // Reads the file again, so that what other programs wrote since is seen
  // (this store's unwritten changes stay over it). Fails, with the values
  // left as they were, when the file cannot be read now, or could not be
  // when the store was made.
  std::expected<void, std::string> refresh();

  // Why the file could not be used when the store was made (it is then
  // never written); none when it was read, set aside or absent.
  std::optional<std::string> unreadable() const;

  const std::filesystem::path& file() const { return file_; }

 private:
  std::optional<nlohmann::json> value(std::string_view key) const;
  void changeLocked(std::string key, std::optional<nlohmann::json> value);
  // Writes the pending changes and `changes` over the file as it is now.
  std::expected<void, std::string> writeLocked(std::span<const Change> changes);
  // The values: the file's as last read, with the pending changes over them.
  void setFileValuesLocked(nlohmann::json fileValues);

  std::filesystem::path file_;
  mutable std::mutex mutex_;
  nlohmann::json values_ = nlohmann::json::object();
  // The changes not written yet: a value, or none for a removal.
  std::map<std::string, std::optional<nlohmann::json>, std::less<>> pending_;
  // Why the file could not be used (read, or set aside) when the store was
  // made; it is then never written.
  std::optional<std::string> unreadable_;
};

}  // namespace platform
