/*
 * Builds the running application's identity from a bundle and compares its version with the
 * minimum and latest ones stored on it once fetched.
 */
#include "services/messaging/services/Application.h"

#include "platform/foundation/Bundle.h"
#include "services/common/Service.h"

namespace plexa {

Application::Application(std::string id, std::string keycloakId, Versionning version, std::string build)
    : id_(std::move(id)), keycloakId_(std::move(keycloakId)), version_(version), build_(std::move(build))
{
}

std::shared_ptr<Application> Application::fromBundle(const platform::Bundle& bundle)
{
    const auto identifier = bundle.bundleIdentifier().value_or("");
    auto version = Versionning::init(bundle.shortVersion().value_or(""));
    if (!version) version = Versionning::init("0.0.0");
    // The constructor is private, so make_shared cannot reach it and the pointer is built from
    // new.
    return std::shared_ptr<Application>(new Application(replacingPlaceholder("rq:application#IOS:%@", identifier),
                                                        replacingPlaceholder("IOS:%@", identifier), *version,
                                                        bundle.build().value_or("Unknown")));
}

std::shared_ptr<Application> Application::current()
{
    // Later calls return this same pointer, so versions written through one holder are seen by
    // every other.
    static const std::shared_ptr<Application> application = fromBundle(*platform::Bundle::main());
    return application;
}

std::optional<bool> Application::isLatest() const
{
    if (!latestVersion_) return std::nullopt;
    // An equal version counts as latest, and below as not obsolete.
    return version_ >= *latestVersion_;
}

std::optional<bool> Application::isObsolete() const
{
    if (!minVersion_) return std::nullopt;
    return version_ < *minVersion_;
}

} // namespace plexa
