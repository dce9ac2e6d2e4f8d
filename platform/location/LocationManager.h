#pragma once
// A location manager over one process-wide location source.
//
// There is no positioning hardware here: tests and the program's settings
// feed the source (`LocationSource`) with the authorization status, new
// positions and failures. Every manager sees the same source, so a position
// delivered once is the last known location of every manager.
//
// - Positions reach the delegates of the managers that are updating.
// - Authorization changes reach the delegates of every manager.
// - Failures reach the delegates of the managers that are updating.
// Delegates are called on the main queue. A manager records its desired
// accuracy and distance filter; the source delivers positions as fed.

#include "platform/location/Location.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The values are the ones the stored and logged status texts stand for.
enum class AuthorizationStatus {
  notDetermined = 0,
  restricted = 1,
  denied = 2,
  authorizedAlways = 3,
  authorizedWhenInUse = 4,
};

std::string_view authorizationStatusName(AuthorizationStatus status);
bool isAuthorized(AuthorizationStatus status);

struct LocationError {
  enum class Code { locationUnknown = 0, denied = 1, network = 2 };
  Code code = Code::locationUnknown;

  // The user-facing text of the failure.
  std::string localizedDescription() const;
};

// Desired accuracies, in metres.
inline constexpr double kLocationAccuracyBest = -1;
inline constexpr double kLocationAccuracyNearestTenMeters = 10;
inline constexpr double kLocationAccuracyHundredMeters = 100;
inline constexpr double kLocationAccuracyKilometer = 1000;
// A distance filter that reports every movement.
inline constexpr double kDistanceFilterNone = -1;

class LocationManager;

class LocationManagerDelegate {
 public:
  virtual ~LocationManagerDelegate() = default;
  // New positions, oldest first.
  virtual void locationManager(LocationManager& manager, const std::vector<Location>& didUpdateLocations) = 0;
  virtual void locationManager(LocationManager& manager, AuthorizationStatus didChangeAuthorization) = 0;
  virtual void locationManager(LocationManager& manager, const LocationError& didFailWithError) = 0;
};

class LocationManager {
 public:
  LocationManager();
  ~LocationManager();
  LocationManager(const LocationManager&) = delete;
  LocationManager& operator=(const LocationManager&) = delete;

  std::weak_ptr<LocationManagerDelegate> delegate() const;
  void setDelegate(std::weak_ptr<LocationManagerDelegate> delegate);

  double desiredAccuracy() const;
  void setDesiredAccuracy(double metres);
  double distanceFilter() const;
  void setDistanceFilter(double metres);

  // Asks for permission while the application is in use; the answer comes
  // from the source as an authorization change.
  void requestWhenInUseAuthorization();
  void startUpdatingLocation();
  void stopUpdatingLocation();
  bool isUpdatingLocation() const;

  // The source's last known location; none while location use is not
  // authorized, so a user who withdrew permission is not located.
  std::optional<Location> location() const;
  static AuthorizationStatus authorizationStatus();

  struct Core;

 private:
  std::shared_ptr<Core> core_;
};

// The process-wide source behind every manager.
namespace LocationSource {

// Sets the status and tells every manager's delegate when it changed.
void setAuthorizationStatus(AuthorizationStatus status);
// Makes the last of `locations` the last known location and hands the list
// to the updating managers' delegates. An empty list does nothing.
void deliver(std::vector<Location> locations);
// Hands the failure to the updating managers' delegates.
void fail(LocationError error);
// How many times a manager asked for permission while in use.
int whenInUseAuthorizationRequests();
// Back to a fresh process: not determined, no location, no requests counted.
void reset();

}  // namespace LocationSource

}  // namespace platform
