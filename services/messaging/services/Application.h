#pragma once
// The running application as the platform knows it: its resource name, the
// client id it presents to the identity server, its version and build, and
// the minimum and latest versions the platform holds for it once fetched.

#include <memory>
#include <optional>
#include <string>

#include "services/common/Versionning.h"

namespace platform {
class Bundle;
}

namespace plexa {

class Application {
public:
    // The one instance, built from the main bundle on first access (once,
    // even when threads race).
    static std::shared_ptr<Application> current();

    // An application described by `bundle`: "rq:application#IOS:" and
    // "IOS:" followed by its identifier (nothing when it has none), its short
    // version (0.0.0 when missing or unreadable), its build ("Unknown" when
    // missing). `current` is the one built from the main bundle.
    static std::shared_ptr<Application> fromBundle(const platform::Bundle& bundle);

    const std::string& id() const { return id_; }
    const std::string& keycloakId() const { return keycloakId_; }
    const Versionning& version() const { return version_; }
    const std::string& build() const { return build_; }

    // Written on the main queue by the application service.
    const std::optional<Versionning>& minVersion() const { return minVersion_; }
    void setMinVersion(std::optional<Versionning> version) { minVersion_ = std::move(version); }
    const std::optional<Versionning>& latestVersion() const { return latestVersion_; }
    void setLatestVersion(std::optional<Versionning> version) { latestVersion_ = std::move(version); }

    // Nothing until the latest version is known; then version >= latest.
    std::optional<bool> isLatest() const;
    // Nothing until the minimum version is known; then version < minimum.
    std::optional<bool> isObsolete() const;

private:
    Application(std::string id, std::string keycloakId, Versionning version, std::string build);

    const std::string id_;
    const std::string keycloakId_;
    const Versionning version_;
    const std::string build_;
    std::optional<Versionning> minVersion_;
    std::optional<Versionning> latestVersion_;
};

} // namespace plexa
