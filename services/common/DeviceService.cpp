#include "services/common/DeviceService.h"

#include <algorithm>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/SystemInfo.h"
#include "platform/foundation/UUID.h"
#include "services/common/ApplicationIdentifier.h"

namespace plexa {
namespace {

constexpr auto deviceIdAccessibility = platform::Accessibility::alwaysThisDeviceOnly;

} // namespace

DeviceServiceImpl::DeviceServiceImpl() : DeviceServiceImpl(nullptr, nullptr) {}

DeviceServiceImpl::DeviceServiceImpl(std::shared_ptr<KeychainStore> shared, std::shared_ptr<KeychainStore> standard)
    : shared_(std::move(shared)), standard_(std::move(standard))
{
}

std::optional<std::string> DeviceServiceImpl::deviceId() const
{
    auto id = keptDeviceId();
    return id ? std::optional(std::move(*id)) : std::nullopt;
}

std::expected<std::string, std::string> DeviceServiceImpl::keptDeviceId() const
{
    const auto shared = shared_ ? shared_ : sharedKeychain();
    const auto standard = standard_ ? standard_ : standardKeychain();

    const std::string candidate = platform::UUID().uuidString();
    // The platform's stores are read and, when neither holds it, written in
    // one transaction: callers at the same moment (the app, the tools, the
    // event collector) all give the one identifier kept.
    const auto sharedStore = std::dynamic_pointer_cast<const PlatformKeychainStore>(shared);
    const auto standardStore = std::dynamic_pointer_cast<const PlatformKeychainStore>(standard);
    if (sharedStore && standardStore) {
        const platform::Keychain* stores[] = {&sharedStore->keychain(), &standardStore->keychain()};
        auto id = platform::Keychain::findOrAdd(stores, kDeviceIdentifierKey, candidate, deviceIdAccessibility);
        if (!id) return std::unexpected(id.error().message);
        return std::move(*id);
    }
    // A store that could not be read may hold the identifier: a new one
    // would be written over it once it can be, so none is given.
    const auto inShared = shared->string(kDeviceIdentifierKey, deviceIdAccessibility);
    if (!inShared) return std::unexpected(inShared.error().message);
    if (*inShared) return **inShared;
    const auto inStandard = standard->string(kDeviceIdentifierKey, deviceIdAccessibility);
    if (!inStandard) return std::unexpected(inStandard.error().message);
    if (*inStandard) return **inStandard;
    const auto keptShared = shared->set(kDeviceIdentifierKey, candidate, deviceIdAccessibility);
    if (keptShared) return candidate;
    const auto keptStandard = standard->set(kDeviceIdentifierKey, candidate, deviceIdAccessibility);
    if (keptStandard) return candidate;
    // Kept nowhere, the candidate would be another identifier at the next read.
    return std::unexpected(keptShared.error().message + "; " + keptStandard.error().message);
}

std::string DeviceServiceImpl::systemVersion() const
{
    return platform::SystemInfo::systemVersion();
}

std::string DeviceServiceImpl::language() const
{
    const auto languages = platform::SystemInfo::preferredLanguages();
    if (languages.empty())
        return {};
    // The language code's first two characters; a one-letter code stays one letter.
    const std::string& first = languages.front();
    return first.substr(0, std::min<size_t>(2, first.find_first_of("-_")));
}

std::string DeviceServiceImpl::applicationId() const
{
    return applicationIdentifier();
}

std::string DeviceServiceImpl::applicationVersion() const
{
    return platform::Bundle::main()->shortVersion().value_or("Unknown");
}

std::string DeviceServiceImpl::applicationBuild() const
{
    return platform::Bundle::main()->build().value_or("Unknown");
}

} // namespace plexa
