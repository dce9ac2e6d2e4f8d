#pragma once
// A location service whose last known location the test sets.

#include <memory>

#include "services/location/LocationService.h"

namespace plexa::testing {

class FixedLocation final : public LocationService {
public:
    void requestAuthorization() override {}
    void startUpdating() override {}
    void stopUpdating() override {}
    std::shared_ptr<Geolocation> currentLocation() const override { return location; }
    std::shared_ptr<Geolocation> location;
};

} // namespace plexa::testing
