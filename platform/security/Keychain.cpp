#include "platform/security/Keychain.h"

#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/Base64.h"
#include "platform/foundation/BoundedJSON.h"
#include "platform/foundation/FileLock.h"
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/SystemLog.h"

#include <algorithm>
#include <array>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <utility>

namespace platform {

namespace {

using json = nlohmann::json;

constexpr std::array<std::string_view, 7> kAccessibilityNames{
    "whenUnlocked",
    "afterFirstUnlock",
    "always",
    "whenPasscodeSetThisDeviceOnly",
    "whenUnlockedThisDeviceOnly",
    "afterFirstUnlockThisDeviceOnly",
    "alwaysThisDeviceOnly",
};

constexpr auto kFileMode = std::filesystem::perms::owner_read | std::filesystem::perms::owner_write;

std::unexpected<KeychainError> failure(std::string message) { return std::unexpected(KeychainError{std::move(message)}); }

// One stored item. The file holds {"items": [ ... ]}.
struct Item {
  std::string service;
  std::optional<std::string> accessGroup;
  std::string account;
  std::string accessibility;
  std::string data;  // base64
  // The item's fields this keychain does not know (put there by another
  // program or version): written back as they were read.
  json others = json::object();
};

constexpr std::array<std::string_view, 5> kItemFields{"service", "accessGroup", "account", "accessibility", "data"};

// None when the value is not an item this keychain wrote: a field missing or
// of another type, or data that is not strict base64. Read as absent, such an
// item would be written over by the next write of its key.
std::optional<Item> itemFromJson(const json& value) {
  if (!value.is_object()) return std::nullopt;
  auto text = [&](const char* key) -> const json* {
    auto found = value.find(key);
    return found != value.end() && found->is_string() ? &*found : nullptr;
  };
  const json* service = text("service");
  const json* account = text("account");
  const json* accessibility = text("accessibility");
  const json* data = text("data");
  if (!service || !account || !accessibility || !data) return std::nullopt;
  if (!base64Decode(data->get_ref<const std::string&>())) return std::nullopt;
  Item item{service->get<std::string>(), std::nullopt, account->get<std::string>(), accessibility->get<std::string>(),
            data->get<std::string>()};
  if (value.contains("accessGroup")) {
    const json* group = text("accessGroup");
    if (!group) return std::nullopt;
    item.accessGroup = group->get<std::string>();
  }
  for (const auto& [key, field] : value.items())
    if (std::ranges::find(kItemFields, key) == kItemFields.end()) item.others[key] = field;
  return item;
}

json itemToJson(const Item& item) {
  json value = item.others;
  value.update(json{{"service", item.service}, {"account", item.account}, {"accessibility", item.accessibility},
                    {"data", item.data}});
  if (item.accessGroup) value["accessGroup"] = *item.accessGroup;
  return value;
}

// The keychain file, locked for the life of this object by a lock file
// beside it, between processes and between the threads of this one (each
// lock opens the file anew); then by a mutex for what this process keeps of
// the file. Nothing is held while the lock file is waited for.
class LockedFile {
 public:
  explicit LockedFile(const std::filesystem::path& folder)
      : folder_(folder), lock_(takeLock(folder_)), guard_(processMutex()) {
    if (!lock_) {
      error_ = std::move(lock_.error());
      SystemLog::error("Keychain: " + error_ + "; nothing read or written");
    }
  }
  LockedFile(const LockedFile&) = delete;
  LockedFile& operator=(const LockedFile&) = delete;

  std::filesystem::path path() const { return folder_ / "keychain.json"; }

  // The stored items, or why they cannot be had: the lock not had, or the
  // file not read.
  std::expected<std::vector<Item>, KeychainError> items() const {
    if (!error_.empty()) return failure(error_);
    auto items = read();
    if (!items) return failure(items.error());
    return std::move(*items);
  }

  // The stored items. A file whose content is not a keychain is set aside and
  // the keychain starts empty; a file that cannot be read (a refused
  // permission, an I/O error), or not be set aside, is kept as it is and gives
  // the reason, so that nothing is written over what it holds.
  std::expected<std::vector<Item>, std::string> read() const {
    std::vector<Item> items;
    content_.clear();
    beside_ = json::object();
    inexact_ = false;
    auto text = readFileIfPresent(path());
    if (!text) return kept(text.error(), "its items unavailable until it can be read");
    if (!*text) {
      lastReadError().clear();
      return items;
    }
    // {"items": [{...}]} is three levels deep, and the fields this keychain
    // does not know may hold values of their own: a file deeper than any the
    // program stores is refused while it is read, before any of it is built.
    bool exact = true;
    const auto parsed = parseBoundedJSON(**text, kMaxStoredJSONDepth, exact);
    bool readable = parsed && parsed->is_object() && parsed->contains("items") && (*parsed)["items"].is_array();
    if (readable) {
      for (const auto& value : (*parsed)["items"]) {
        auto item = itemFromJson(value);
        if (!item) {
          readable = false;
          break;
        }
        items.push_back(std::move(*item));
      }
    }
    if (!readable) {
      auto aside = setAside(path());
      // Left in place, it would be replaced by the next write.
      if (!aside) return kept(path().string() + " is not a readable keychain and " + aside.error(), "writes refused");
      SystemLog::warning("Keychain: " + path().string() + " is not a readable keychain; set aside as " +
                         aside->string() + ", starting empty");
      items.clear();
    } else {
      content_ = std::move(**text);
      // Keys beside "items" that this keychain does not know are written back
      // as they were read; what a rewrite cannot keep is set aside before it.
      beside_ = *parsed;
      beside_.erase("items");
      inexact_ = !exact;
    }
    lastReadError().clear();
    return items;
  }

  // Takes out of the file the items for which `unreadable` holds, items that
  // no read can ever use, keeping their bytes: the file as last read is kept
  // under a set-aside name first, then the other items are written back.
  // Gives that name, or why they are still there.
  template <class Predicate>
  std::expected<std::filesystem::path, std::string> setAsideItems(std::vector<Item>& items, Predicate unreadable) const {
    auto aside = setAsideCopy(path(), content_, kFileMode);
    if (!aside) return std::unexpected(aside.error());
    std::erase_if(items, unreadable);
    // The copy keeps whatever the rewrite cannot: no second one.
    const bool inexact = std::exchange(inexact_, false);
    if (auto written = write(items); !written) {
      // The items are still in the file: the copy would only be a second one.
      std::error_code ignored;
      std::filesystem::remove(*aside, ignored);
      inexact_ = inexact;
      return std::unexpected(written.error().message);
    }
    return aside;
  }

  // Writes `items` with the file's other keys. A file that holds what a
  // rewrite cannot keep (a key named twice, a number no double holds) is
  // first kept as it was read under a set-aside name: no write happens
  // without that copy.
  std::expected<void, KeychainError> write(const std::vector<Item>& items) const {
    json file = beside_;
    json list = json::array();
    for (const auto& item : items) list.push_back(itemToJson(item));
    file["items"] = std::move(list);
    const auto aside = writeFileAtomicallyKeeping(path(), file.dump(), kFileMode,
                                                  inexact_ ? std::optional<std::string_view>(content_) : std::nullopt);
    if (!aside) return failure(aside.error());
    if (*aside) {
      inexact_ = false;
      SystemLog::warning("Keychain: " + path().string() +
                         " held what a rewrite cannot keep (a key named twice, or a number no double holds); kept as " +
                         (*aside)->string() + " before it was written");
    }
    return {};
  }

 private:
  static std::mutex& processMutex() {
    static std::mutex mutex;
    return mutex;
  }
  // The read failure last logged; guarded by the process mutex.
  static std::string& lastReadError() {
    static std::string reported;
    return reported;
  }

  // A file that cannot be used is kept as it is and gives the reason, said
  // once until the file can be used again: every call comes here.
  static std::unexpected<std::string> kept(const std::string& reason, std::string_view consequence) {
    if (lastReadError() != reason) {
      lastReadError() = reason;
      SystemLog::error("Keychain: " + reason + "; kept as it is, " + std::string(consequence));
    }
    return std::unexpected(reason);
  }

  static std::expected<FileLock, std::string> takeLock(const std::filesystem::path& folder) {
    (void)Sandbox::createPrivateFolders(folder);
    return FileLock::lock(folder / "keychain.lock");
  }

  std::filesystem::path folder_;
  std::expected<FileLock, std::string> lock_;
  std::lock_guard<std::mutex> guard_;
  std::string error_;
  mutable std::string content_;  // the file as last read
  mutable json beside_ = json::object();  // its keys other than "items"
  mutable bool inexact_ = false;  // it holds what a rewrite cannot keep
};

}  // namespace

std::string_view accessibilityName(Accessibility accessibility) {
  return kAccessibilityNames.at(static_cast<std::size_t>(accessibility));
}

std::optional<Accessibility> accessibilityFromName(std::string_view name) {
  for (std::size_t i = 0; i < kAccessibilityNames.size(); ++i)
    if (kAccessibilityNames[i] == name) return static_cast<Accessibility>(i);
  return std::nullopt;
}

bool isValidUtf8(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    auto c = static_cast<unsigned char>(text[i]);
    std::size_t length = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
    if (length == 0 || i + length > text.size()) return false;
    std::uint32_t code = length == 1 ? c : c & (0xFF >> (length + 1));
    for (std::size_t j = 1; j < length; ++j) {
      auto next = static_cast<unsigned char>(text[i + j]);
      if ((next & 0xC0) != 0x80) return false;
      code = code << 6 | (next & 0x3F);
    }
    static constexpr std::uint32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < kSmallest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
    i += length;
  }
  return true;
}

Keychain::Keychain(std::string service, std::optional<std::string> accessGroup)
    : service_(std::move(service)), accessGroup_(std::move(accessGroup)) {}

namespace {

std::filesystem::path keychainFolder() { return Sandbox::library() / "Keychains"; }

bool sameItem(const Item& item, const std::string& service, const std::optional<std::string>& group,
              std::string_view account) {
  return item.service == service && item.accessGroup == group && item.account == account;
}

}  // namespace

namespace {

std::string itemName(const std::string& service, std::string_view key) {
  return "the item \"" + std::string(key) + "\" of " + service;
}

// The item of `key` in `items`, none when absent (or kept with another
// accessibility than the one asked for).
KeychainRead<Bytes> find(const std::vector<Item>& items, const std::string& service,
                         const std::optional<std::string>& group, std::string_view key,
                         std::optional<Accessibility> accessibility) {
  for (const auto& item : items) {
    if (!sameItem(item, service, group, key)) continue;
    if (accessibility && item.accessibility != accessibilityName(*accessibility)) return std::nullopt;
    auto bytes = base64Decode(item.data);
    if (!bytes) return failure(itemName(service, key) + " does not decode");
    return std::move(*bytes);
  }
  return std::nullopt;
}

// Sets (or with no data removes) the item of `key` in `items`. An item kept
// with another accessibility is one that a read with this accessibility does
// not find: writing over it would replace what another reader keeps there (a
// device identifier) without anyone knowing.
std::expected<void, KeychainError> change(std::vector<Item>& items, const std::filesystem::path& file,
                                          const std::string& service, const std::optional<std::string>& group,
                                          std::string_view key, const std::optional<Bytes>& data,
                                          Accessibility accessibility) {
  if (!data) {
    std::erase_if(items, [&](const Item& item) { return sameItem(item, service, group, key); });
    return {};
  }
  Item replacement{service, group, std::string(key), std::string(accessibilityName(accessibility)),
                   base64Encode(*data)};
  for (auto& item : items) {
    if (!sameItem(item, service, group, key)) continue;
    if (item.accessibility != replacement.accessibility) {
      const std::string reason = file.string() + ": " + itemName(service, key) +
                                 " is kept with another accessibility (" + item.accessibility + "), not " +
                                 replacement.accessibility + "; not written over";
      SystemLog::warning("Keychain: " + reason);
      return failure(reason);
    }
    // The item's other fields stay with it.
    item.data = std::move(replacement.data);
    return {};
  }
  items.push_back(std::move(replacement));
  return {};
}

}  // namespace

KeychainRead<Bytes> Keychain::data(std::string_view key, std::optional<Accessibility> accessibility) const {
  LockedFile file(keychainFolder());
  const auto items = file.items();
  if (!items) return std::unexpected(items.error());
  return find(*items, service_, accessGroup_, key, accessibility);
}

KeychainRead<std::string> Keychain::string(std::string_view key, std::optional<Accessibility> accessibility) const {
  auto texts = readTexts(std::span(&key, 1), accessibility);
  if (!texts) return std::unexpected(std::move(texts.error()));
  return std::move(texts->front());
}

std::expected<std::vector<std::optional<std::string>>, KeychainError> Keychain::strings(
    std::span<const std::string_view> keys) const {
  return readTexts(keys, std::nullopt);
}

std::expected<std::vector<std::optional<std::string>>, KeychainError> Keychain::readTexts(
    std::span<const std::string_view> keys, std::optional<Accessibility> accessibility) const {
  LockedFile file(keychainFolder());
  auto items = file.items();
  if (!items) return std::unexpected(items.error());
  std::vector<std::optional<std::string>> texts;
  std::vector<std::string_view> notText;
  for (const auto key : keys) {
    auto bytes = find(*items, service_, accessGroup_, key, accessibility);
    if (!bytes) return std::unexpected(std::move(bytes.error()));
    std::optional<std::string> text;
    if (*bytes) text.emplace((*bytes)->begin(), (*bytes)->end());
    if (text && !isValidUtf8(*text)) {
      // No read will ever take it as text: failing each would lock its
      // readers out for good (a session that can never be stored again).
      // It is set aside with its bytes kept, and read as absent.
      notText.push_back(key);
      text.reset();
    }
    texts.push_back(std::move(text));
  }
  if (notText.empty()) return texts;
  std::string names;
  for (const auto key : notText) names += (names.empty() ? "" : ", ") + itemName(service_, key);
  const auto aside = file.setAsideItems(*items, [&](const Item& item) {
    return std::ranges::any_of(notText, [&](std::string_view key) { return sameItem(item, service_, accessGroup_, key); });
  });
  if (!aside) return failure(names + " is not text and " + aside.error());
  SystemLog::warning("Keychain: " + names + " is not text; removed, the file holding it kept as " + aside->string());
  return texts;
}

std::expected<void, KeychainError> Keychain::set(std::string_view key, const std::vector<std::uint8_t>& data,
                                                 Accessibility accessibility) {
  LockedFile file(keychainFolder());
  auto items = file.items();
  if (!items) return failure(items.error().message + "; not written over");
  if (auto changed = change(*items, file.path(), service_, accessGroup_, key, data, accessibility); !changed)
    return changed;
  return file.write(*items);
}

std::expected<void, KeychainError> Keychain::set(std::string_view key, std::string_view text,
                                                 Accessibility accessibility) {
  return set(key, std::vector<std::uint8_t>(text.begin(), text.end()), accessibility);
}

std::expected<void, KeychainError> Keychain::remove(std::string_view key) {
  const KeychainChange removal{key, std::nullopt};
  return update(std::span(&removal, 1));
}

std::expected<void, KeychainError> Keychain::update(std::span<const KeychainChange> changes) {
  auto made = updateIf({}, std::nullopt, changes);
  if (!made) return std::unexpected(std::move(made.error()));
  return {};
}

std::expected<bool, KeychainError> Keychain::updateIf(std::string_view key, const std::optional<std::string>& expected,
                                                      std::span<const KeychainChange> changes) {
  LockedFile file(keychainFolder());
  auto items = file.items();
  if (!items) return failure(items.error().message + "; not written over");
  if (!key.empty()) {
    auto held = find(*items, service_, accessGroup_, key, std::nullopt);
    if (!held) return std::unexpected(std::move(held.error()));
    const bool matches =
        *held ? expected && std::string((*held)->begin(), (*held)->end()) == *expected : !expected.has_value();
    if (!matches) return false;
  }
  const auto before = items->size();
  for (const auto& wanted : changes) {
    std::optional<Bytes> data;
    if (wanted.text) data.emplace(wanted.text->begin(), wanted.text->end());
    if (auto changed = change(*items, file.path(), service_, accessGroup_, wanted.key, data, wanted.accessibility);
        !changed)
      return std::unexpected(std::move(changed.error()));
  }
  // Removals only, of absent items: nothing changed, and nothing is written.
  if (items->size() == before &&
      std::ranges::none_of(changes, [](const KeychainChange& wanted) { return wanted.text.has_value(); }))
    return true;
  if (auto written = file.write(*items); !written) return std::unexpected(std::move(written.error()));
  return true;
}

std::expected<std::string, KeychainError> Keychain::findOrAdd(std::span<const Keychain* const> stores,
                                                              std::string_view key, const std::string& candidate,
                                                              Accessibility accessibility) {
  LockedFile file(keychainFolder());
  auto items = file.items();
  if (!items) return std::unexpected(items.error());
  // An item that is not text can never be the text kept: failing on it would
  // fail every caller for good, each then going with a text of its own. As
  // reads do (readTexts), it is set aside with its bytes kept and read as
  // absent, in this same transaction.
  std::vector<const Keychain*> notText;
  std::optional<std::string> found;
  for (const Keychain* store : stores) {
    auto bytes = find(*items, store->service_, store->accessGroup_, key, accessibility);
    if (!bytes) return std::unexpected(std::move(bytes.error()));
    if (!*bytes) continue;
    std::string text((*bytes)->begin(), (*bytes)->end());
    if (!isValidUtf8(text)) {
      notText.push_back(store);
      continue;
    }
    found = std::move(text);
    break;
  }
  if (!notText.empty()) {
    std::string names;
    for (const Keychain* store : notText) names += (names.empty() ? "" : ", ") + itemName(store->service_, key);
    const auto aside = file.setAsideItems(*items, [&](const Item& item) {
      return std::ranges::any_of(notText, [&](const Keychain* store) {
        return sameItem(item, store->service_, store->accessGroup_, key);
      });
    });
    if (!aside) return failure(names + " is not text and " + aside.error());
    SystemLog::warning("Keychain: " + names + " is not text; removed, the file holding it kept as " + aside->string());
  }
  if (found) return std::move(*found);
  std::string refusals;
  const Bytes data(candidate.begin(), candidate.end());
  for (const Keychain* store : stores) {
    auto changed = change(*items, file.path(), store->service_, store->accessGroup_, key, data, accessibility);
    if (!changed) {
      refusals += (refusals.empty() ? "" : "; ") + changed.error().message;
      continue;
    }
    if (auto written = file.write(*items); !written) return std::unexpected(written.error());
    return candidate;
  }
  return failure(refusals.empty() ? "no store to keep " + std::string(key) + " in" : refusals);
}

}  // namespace platform
