#pragma once
// The keychain stores of the services library. The event collector builds
// its own stores to the same definitions, so these are shared contracts:
//
// - standard store: service name the main bundle's identifier (or
//   kStandardKeychainFallbackService when the bundle has none), no access
//   group. Items "Authorization", "Authorization-expire",
//   "Authorization-refresh", "Authorization-refresh-expire"; the device
//   identifier when the shared store cannot take it.
// - shared store: service "Vextra", access group kVextraSharedKeychainGroup.
//   Item "PlexaUniversalDeviceIdentifier".

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/security/AppKeychains.h"

namespace plexa {

using platform::kSharedKeychainService;
using platform::kStandardKeychainFallbackService;
using platform::kVextraSharedKeychainGroup;

// A store of text items by key.
class KeychainStore {
public:
    virtual ~KeychainStore() = default;

    // The item's text, none when there is no such item; with an
    // accessibility, only an item written with it matches. Fails when the
    // keychain could not be read, which is never an absent item.
    virtual platform::KeychainRead<std::string> string(
        std::string_view key, std::optional<platform::Accessibility> accessibility = std::nullopt) const
        = 0;
    // Writes the item; fails, saying why, when the keychain refuses it.
    virtual std::expected<void, platform::KeychainError> set(std::string_view key, std::string_view value,
                                                             platform::Accessibility accessibility)
        = 0;
    // Removes the item; removing an absent item succeeds.
    virtual std::expected<void, platform::KeychainError> remove(std::string_view key) = 0;
};

// A store over the platform keychain.
class PlatformKeychainStore final : public KeychainStore {
public:
    explicit PlatformKeychainStore(platform::Keychain keychain) : keychain_(std::move(keychain)) {}

    platform::KeychainRead<std::string> string(std::string_view key,
                                               std::optional<platform::Accessibility> accessibility) const override;
    std::expected<void, platform::KeychainError> set(std::string_view key, std::string_view value,
                                                     platform::Accessibility accessibility) override;
    std::expected<void, platform::KeychainError> remove(std::string_view key) override;

    const platform::Keychain& keychain() const { return keychain_; }

private:
    platform::Keychain keychain_;
};

// The standard store, for the main bundle as it is now.
std::shared_ptr<KeychainStore> standardKeychain();
// The shared store, made once on first use.
std::shared_ptr<KeychainStore> sharedKeychain();

} // namespace plexa
