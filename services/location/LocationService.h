#pragma once
// The device's last known position, for the services to send with requests.

#include <memory>

#include "services/location/Geolocation.h"

namespace plexa {

class LocationService {
public:
    virtual ~LocationService() = default;

    // Asks for permission while the application is in use.
    virtual void requestAuthorization() = 0;
    virtual void startUpdating() = 0;
    // Stops updates; the last position stays known.
    virtual void stopUpdating() = 0;
    // The last known position, or none; never waits for one.
    virtual std::shared_ptr<Geolocation> currentLocation() const = 0;
};

} // namespace plexa
