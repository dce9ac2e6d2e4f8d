#pragma once
// The location service over the platform's location manager. It keeps the
// last position the manager delivered and forgets it when permission is
// withdrawn or the manager fails, until the next position.

#include <memory>
#include <optional>

#include "platform/location/LocationManager.h"
#include "services/location/LocationService.h"

namespace plexa {

class LocationServiceCL final : public LocationService {
public:
    // Hundred-metre accuracy; a new position only after moving 10 km.
    LocationServiceCL();

    void requestAuthorization() override;
    void startUpdating() override;
    void stopUpdating() override;
    std::shared_ptr<Geolocation> currentLocation() const override;

    // The last platform location received; kept when the position is forgotten.
    std::optional<platform::Location> currentCLLocation() const;
    const platform::LocationManager& locationManager() const { return locationManager_; }

    // The manager's delegate: keeps the positions it reports, for the
    // readers on other threads; it outlives the service while a callback runs.
    class Tracker;

private:
    std::shared_ptr<Tracker> tracker_;
    platform::LocationManager locationManager_;
};

} // namespace plexa
