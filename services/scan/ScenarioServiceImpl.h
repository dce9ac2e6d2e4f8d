#pragma once
// The scenario service over the networking layer: the MatchingScenario query
// with the application, user, device, place and time, sent to the scenario
// service for the signed-in user's tenant. The response options are not
// sent: the query always selects the same fields.

#include "services/api/ScenarioAPI.h"
#include "services/scan/ScenarioService.h"

namespace plexa {

class Networking;
class LocationService;
class DeviceService;

class ScenarioServiceImpl : public ScenarioService {
public:
    ScenarioServiceImpl(std::shared_ptr<Networking> networking, std::shared_ptr<LocationService> locationService,
                        std::shared_ptr<DeviceService> deviceService);

    // The query for the code, built now on the calling thread: location
    // (absent when unknown; altitude and accuracies null when unknown, no
    // provider), system information, application id, code, date, the
    // signed-in user's id (absent when nobody is signed in), no context.
    virtual MatchingScenarioQuery makeMatchingScenarioQuery(const std::string& vxcode) const;

    void matchingScenario(const std::string& vxcode, ScenarioResponseOptions responseOptions,
                          Completion completion) override;

    const std::shared_ptr<Networking>& networking() const { return networking_; }
    const std::shared_ptr<LocationService>& locationService() const { return locationService_; }
    const std::shared_ptr<DeviceService>& deviceService() const { return deviceService_; }

private:
    const std::shared_ptr<Networking> networking_;
    const std::shared_ptr<LocationService> locationService_;
    const std::shared_ptr<DeviceService> deviceService_;
};

} // namespace plexa
