/*
 * Implements the location service by making a Tracker the delegate of the platform location
 * manager. The manager's callbacks store the newest position twice, as a Geolocation and as the
 * raw platform location, under one mutex. Lost permission or a failure clears only the
 * Geolocation. The readers copy the values out under the same lock. The service itself configures
 * the manager and forwards permission, start and stop calls to it.
 */
#include "services/location/LocationServiceCL.h"

#include <mutex>
#include <string>

#include "services/common/Log.h"

namespace plexa {

class LocationServiceCL::Tracker final : public platform::LocationManagerDelegate {
public:
    // Each update replaces the position by a new object, so a reader keeps a
    // complete one.
    void locationManager(platform::LocationManager&, const std::vector<platform::Location>& locations) override
    {
        // An empty batch leaves the previous position in place; otherwise only the batch's last
        // entry is kept.
        if (locations.empty())
            return;
        const platform::Location& last = locations.back();
        auto position = std::make_shared<Geolocation>(last.coordinate.longitude, last.coordinate.latitude);
        position->altitude = last.altitude;
        position->horizontalAccuracy = last.horizontalAccuracy;
        position->verticalAccuracy = last.verticalAccuracy;
        {
            std::lock_guard lock(mutex_);
            // Both values are replaced under one lock, so a reader never sees one updated without
            // the other. The log runs after the lock is released.
            currentCLLocation_ = last;
            currentLocation_ = std::move(position);
        }
        Log("User location updated : " + last.description() + ".", LogLevel::debug);
    }

    void locationManager(platform::LocationManager&, platform::AuthorizationStatus status) override
    {
        Log("The status of the location manager has changed : " + std::string(platform::authorizationStatusName(status)),
            LogLevel::debug);
        if (!platform::isAuthorized(status))
            forget();
    }

    void locationManager(platform::LocationManager&, const platform::LocationError& error) override
    {
        forget();
        Log("Location manager fail update location : " + error.localizedDescription(), LogLevel::debug);
    }

    std::shared_ptr<Geolocation> currentLocation() const
    {
        std::lock_guard lock(mutex_);
        return currentLocation_;
    }

    std::optional<platform::Location> currentCLLocation() const
    {
        std::lock_guard lock(mutex_);
        return currentCLLocation_;
    }

private:
    // Clears only the Geolocation; currentCLLocation still returns the last platform location.
    void forget()
    {
        std::lock_guard lock(mutex_);
        currentLocation_.reset();
    }

    mutable std::mutex mutex_;
    std::shared_ptr<Geolocation> currentLocation_;
    std::optional<platform::Location> currentCLLocation_;
};

// tracker_ is declared before locationManager_, so it is built before the manager receives it as
// delegate and is destroyed after the manager.
LocationServiceCL::LocationServiceCL() : tracker_(std::make_shared<Tracker>())
{
    locationManager_.setDelegate(tracker_);
    locationManager_.setDesiredAccuracy(platform::kLocationAccuracyHundredMeters);
    locationManager_.setDistanceFilter(10000);
}

void LocationServiceCL::requestAuthorization()
{
    locationManager_.requestWhenInUseAuthorization();
}

void LocationServiceCL::startUpdating()
{
    locationManager_.startUpdatingLocation();
}

void LocationServiceCL::stopUpdating()
{
    locationManager_.stopUpdatingLocation();
}

std::shared_ptr<Geolocation> LocationServiceCL::currentLocation() const
{
    return tracker_->currentLocation();
}

std::optional<platform::Location> LocationServiceCL::currentCLLocation() const
{
    return tracker_->currentCLLocation();
}

} // namespace plexa
