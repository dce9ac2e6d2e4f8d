#pragma once
// What the platform must know about the device and the running application.

#include <expected>
#include <memory>
#include <optional>
#include <string>

#include "services/common/Error.h"
#include "services/common/Keychain.h"

namespace plexa {

class DeviceService {
public:
    virtual ~DeviceService() = default;

    // A stable identifier: an upper-case UUID kept in the keychain; none when
    // none is kept and a new one could not be.
    virtual std::optional<std::string> deviceId() const = 0;
    virtual std::string systemVersion() const = 0;
    virtual std::optional<std::string> systemBuild() const = 0;
    // The user's first preferred language, e.g. "fr" for fr-CA.
    virtual std::string language() const = 0;
    // "rq:application#IOS:" and the bundle identifier.
    virtual std::string applicationId() const = 0;
    virtual std::string applicationVersion() const = 0;
    virtual std::string applicationBuild() const = 0;
};

inline constexpr std::string_view kDeviceIdentifierKey = "PlexaUniversalDeviceIdentifier";

// What a request that needs the device identifier fails with (wrapped in
// ServerError::unknown) when the device could not keep one.
class UnkeptDeviceIdentifierError final : public Error {
public:
    std::string description() const override { return "the device identifier could not be kept on this device"; }
};

// Every value is computed anew on each read.
class DeviceServiceImpl final : public DeviceService {
public:
    // Over the shared and standard keychain stores.
    DeviceServiceImpl();
    // Over the given stores, in the same roles.
    DeviceServiceImpl(std::shared_ptr<KeychainStore> shared, std::shared_ptr<KeychainStore> standard);

    // The identifier from the shared store, else from the standard store;
    // else a new one, written to the shared store, or to the standard store
    // when the shared one refuses it; none when both refuse it, or when a
    // store could not be read (it may hold the identifier).
    std::optional<std::string> deviceId() const override;
    // The same, or why there is none (the keychain's own words).
    std::expected<std::string, std::string> keptDeviceId() const;
    std::string systemVersion() const override;
    std::optional<std::string> systemBuild() const override { return std::nullopt; }
    std::string language() const override;
    std::string applicationId() const override;
    // The bundle's short version, else "Unknown".
    std::string applicationVersion() const override;
    // The bundle's build, else "Unknown".
    std::string applicationBuild() const override;

private:
    std::shared_ptr<KeychainStore> shared_;
    std::shared_ptr<KeychainStore> standard_;
};

} // namespace plexa
