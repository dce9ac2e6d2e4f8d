/*
 * Each store call is forwarded unchanged to the wrapped platform keychain, and the two library
 * stores are built here.
 */
#include "services/common/Keychain.h"


namespace plexa {

platform::KeychainRead<std::string> PlatformKeychainStore::string(
    std::string_view key, std::optional<platform::Accessibility> accessibility) const
{
    return keychain_.string(key, accessibility);
}

std::expected<void, platform::KeychainError> PlatformKeychainStore::set(std::string_view key, std::string_view value,
                                                                        platform::Accessibility accessibility)
{
    return keychain_.set(key, value, accessibility);
}

std::expected<void, platform::KeychainError> PlatformKeychainStore::remove(std::string_view key)
{
    return keychain_.remove(key);
}

std::shared_ptr<KeychainStore> standardKeychain()
{
    // A new store is built on every call, so each one reflects the main bundle as it is at that
    // moment.
    return std::make_shared<PlatformKeychainStore>(platform::standardAppKeychain());
}

std::shared_ptr<KeychainStore> sharedKeychain()
{
    // A function-local static is built once on the first call, which is thread-safe since C++11,
    // and every caller then shares that one instance.
    static const std::shared_ptr<KeychainStore> store
        = std::make_shared<PlatformKeychainStore>(platform::sharedAppKeychain());
    return store;
}

} // namespace plexa
