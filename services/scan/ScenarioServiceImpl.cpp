/*
 * Asks the scenario endpoint which scenario matches a scanned code. The query bundles the code,
 * the current time, the user id, device system info and, when known, the location. The request
 * bypasses cached data and answers on the main queue, and every result, failed or not, is handed
 * on as a Scan.
 */
#include "services/scan/ScenarioServiceImpl.h"

#include "platform/dispatch/DispatchQueue.h"
#include "services/common/ApplicationIdentifier.h"
#include "services/common/DeviceService.h"
#include "services/common/Networking.h"
#include "services/common/User.h"
#include "services/location/LocationService.h"

namespace plexa {

ScenarioServiceImpl::ScenarioServiceImpl(std::shared_ptr<Networking> networking,
                                         std::shared_ptr<LocationService> locationService,
                                         std::shared_ptr<DeviceService> deviceService)
    : networking_(std::move(networking)), locationService_(std::move(locationService)),
      deviceService_(std::move(deviceService))
{
}

MatchingScenarioQuery ScenarioServiceImpl::makeMatchingScenarioQuery(const std::string& vxcode) const
{
    std::optional<GeoLocationData> location;
    // The location is sent only when a location service exists and reports a current fix;
    // otherwise it is nullopt.
    if (const auto current = locationService_ ? locationService_->currentLocation() : nullptr) {
        location.emplace(current->latitude, current->longitude);
        location->setAltitude(Nullable<double>::valueOrNull(current->altitude));
        location->setHorizontalAccuracy(Nullable<double>::valueOrNull(current->horizontalAccuracy));
        location->setVerticalAccuracy(Nullable<double>::valueOrNull(current->verticalAccuracy));
    }
    // deviceService_ is dereferenced with no check, so the service must be built with a non-null
    // device service.
    const SystemInfoData systemInfo(SystemType::ios, deviceService_->systemVersion(),
                                    Nullable<std::string>::valueOrNull(deviceService_->systemBuild()),
                                    deviceService_->language());
    // With no current user, no user id is sent.
    const auto user = User::current();
    return MatchingScenarioQuery(applicationIdentifier(), vxcode, std::chrono::system_clock::now(),
                                 user ? user->id() : std::nullopt, systemInfo, location, std::nullopt);
}

void ScenarioServiceImpl::matchingScenario(const std::string& vxcode, ScenarioResponseOptions responseOptions,
                                           Completion completion)
{
    (void)responseOptions;
    (void)networking_->fetch<MatchingScenarioQuery, ScenarioError>(
        Service::Case::scenario, Tenant::Case::actual, makeMatchingScenarioQuery(vxcode), platform::DispatchQueue::main(),
        platform::graphql::CachePolicy::fetchIgnoringCacheData,
        [vxcode, completion = std::move(completion)](std::expected<MatchingScenarioQuery::Data, ScenarioError> result) {
            // Success and failure both become a Scan for the code, a failure carrying its
            // ScenarioError inside.
            const auto scan = result ? Scan::init(vxcode, std::expected<ResultView, ScenarioError>(*result))
                                     : Scan::init(vxcode, std::unexpected(result.error()));
            // The completion is skipped if empty; otherwise it runs on the main queue passed to
            // fetch.
            if (completion) completion(scan);
        });
}

} // namespace plexa
