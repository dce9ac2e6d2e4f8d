#pragma once
// Secret items (tokens, device identifiers) kept by service, account and
// optional access group, each with an accessibility class.
//
// Items live in one file, "Library/Keychains/keychain.json" under the sandbox
// home, with mode 0600 in a folder of mode 0700. Every call reads the file
// and every change rewrites it atomically under a file lock, so stores in
// different libraries or processes see each other's items at once. Values
// are never logged or printed. A file whose content is not a keychain is set
// aside as "keychain.json.corrupt" (".corrupt.1"... when that name is taken)
// and the keychain starts empty; so is one holding an item that does not
// decode, whose bytes are then kept in the file set aside. An item read as
// text whose data is not text is set aside alone: the file is kept under
// that name as it was, and the item is removed from the keychain. A file that cannot
// be read (a refused permission, an I/O error), or whose content cannot be set
// aside, is kept: the failure is logged, reads fail and changes are refused,
// so that nothing is written over what it holds; once it reads (or is set
// aside) again the keychain goes on. A lock that another program keeps past
// the wait fails the call the same way.
//
// A file is rewritten with what it held that this keychain does not know: the
// fields of an item and the keys beside "items" stay as they were read. One
// that holds what a rewrite cannot keep (a key named twice, of which reads
// take the last; a number no double holds) is kept under a set-aside name as
// it was read before the first write, which fails when it cannot be.
//
// A read that could not be made is a failure, never an absent item: a caller
// that took it for one would write, remove or sign out over what is stored.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// When an item may be read; the stored text of each is its enumerator name.
enum class Accessibility {
  whenUnlocked,
  afterFirstUnlock,
  always,
  whenPasscodeSetThisDeviceOnly,
  whenUnlockedThisDeviceOnly,
  afterFirstUnlockThisDeviceOnly,
  alwaysThisDeviceOnly,
};

std::string_view accessibilityName(Accessibility accessibility);
std::optional<Accessibility> accessibilityFromName(std::string_view name);

struct KeychainError {
  std::string message;  // names the file and the failing step, never a value
};

// An item as read: none when it is absent.
template <class Value>
using KeychainRead = std::expected<std::optional<Value>, KeychainError>;

// One change of a transaction: the item's new text, or none to remove it.
struct KeychainChange {
  std::string_view key;
  std::optional<std::string> text;
  Accessibility accessibility = Accessibility::whenUnlocked;
};

class Keychain {
 public:
  // Items of `service` (and of `accessGroup` when one is given).
  explicit Keychain(std::string service, std::optional<std::string> accessGroup = std::nullopt);

  const std::string& service() const { return service_; }
  const std::optional<std::string>& accessGroup() const { return accessGroup_; }

  // The item's data, none when there is no such item; with an
  // accessibility, only an item written with that same accessibility
  // matches. Fails when the keychain could not be read.
  KeychainRead<std::vector<std::uint8_t>> data(std::string_view key,
                                               std::optional<Accessibility> accessibility = std::nullopt) const;
  // The item's data as text. Data that is not valid UTF-8 can never be read
  // as text: the item is set aside (the file holding it kept as
  // "keychain.json.corrupt"..., the item removed from the keychain) and
  // reads as absent; when it cannot be set aside, the read fails.
  KeychainRead<std::string> string(std::string_view key,
                                   std::optional<Accessibility> accessibility = std::nullopt) const;
  // Several items as text, read at one moment (under one lock), in the order
  // of `keys`: no change of another caller falls between them. Items that
  // are not text are set aside as by string().
  std::expected<std::vector<std::optional<std::string>>, KeychainError> strings(
      std::span<const std::string_view> keys) const;

  // Adds the item, or replaces the data of the item kept with the same
  // accessibility. An item kept with another accessibility, which a read
  // with this one does not find, is never written over: the write is
  // refused and logged.
  std::expected<void, KeychainError> set(std::string_view key, const std::vector<std::uint8_t>& data,
                                         Accessibility accessibility = Accessibility::whenUnlocked);
  std::expected<void, KeychainError> set(std::string_view key, std::string_view text,
                                         Accessibility accessibility = Accessibility::whenUnlocked);
  // Removes the item; removing an absent item succeeds.
  std::expected<void, KeychainError> remove(std::string_view key);
  // Makes every change at one moment, in one write: all or nothing, and no
  // reader sees some of them without the others.
  std::expected<void, KeychainError> update(std::span<const KeychainChange> changes);
  // The same, made only while the item `key` holds the text `expected`
  // (none: while it is absent), read in the same transaction: false, and
  // nothing written, when it holds anything else.
  std::expected<bool, KeychainError> updateIf(std::string_view key, const std::optional<std::string>& expected,
                                              std::span<const KeychainChange> changes);

  // The text of `key` kept with `accessibility` in the first of `stores` that
  // holds it; when none does, `candidate` is added to the first store that
  // takes it and given. Read and written in one transaction of the keychain
  // file, so that callers at the same moment, in this process or another,
  // all give the one text kept. Fails when the file cannot be read, or the
  // candidate not be kept in any store.
  static std::expected<std::string, KeychainError> findOrAdd(std::span<const Keychain* const> stores,
                                                             std::string_view key, const std::string& candidate,
                                                             Accessibility accessibility);

 private:
  std::expected<std::vector<std::optional<std::string>>, KeychainError> readTexts(
      std::span<const std::string_view> keys, std::optional<Accessibility> accessibility) const;

  std::string service_;
  std::optional<std::string> accessGroup_;
};

bool isValidUtf8(std::string_view text);

}  // namespace platform
