#include "services/common/Keychain.h"


namespace plexa {

std::optional<std::string> PlatformKeychainStore::string(std::string_view key,
                                                         std::optional<platform::Accessibility> accessibility) const
{
    return keychain_.string(key, accessibility);
}

bool PlatformKeychainStore::set(std::string_view key, std::string_view value, platform::Accessibility accessibility)
{
    return keychain_.set(key, value, accessibility).has_value();
}

bool PlatformKeychainStore::remove(std::string_view key)
{
    return keychain_.remove(key).has_value();
}

std::shared_ptr<KeychainStore> standardKeychain()
{
    return std::make_shared<PlatformKeychainStore>(platform::standardAppKeychain());
}

std::shared_ptr<KeychainStore> sharedKeychain()
{
    static const std::shared_ptr<KeychainStore> store
        = std::make_shared<PlatformKeychainStore>(platform::sharedAppKeychain());
    return store;
}

} // namespace plexa
