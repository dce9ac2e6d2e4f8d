/*
 * Tests LocationManager by driving the process-wide LocationSource through static calls (deliver,
 * fail, setAuthorizationStatus), pumping the main run loop, and checking what a RecordingDelegate
 * logged. The fixture resets the source on setup and again after draining the main queue, so the
 * last position and authorization status do not leak between tests. The tests check five things:
 * positions and failures reach only an updating manager, and only once the main queue runs; each
 * authorization change is reported once; the last position is shared across managers but hidden
 * without permission; settings are kept; and a destroyed manager's delegate is never called.
 */
#include "platform/dispatch/RunLoop.h"
#include "platform/location/LocationManager.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace platform {
namespace {

// Records what its manager tells it.
struct RecordingDelegate : LocationManagerDelegate {
  // One entry per delegate call, in call order; an update keeps its whole batch.
  std::vector<std::vector<Location>> updates;
  std::vector<AuthorizationStatus> statuses;
  std::vector<LocationError::Code> failures;

  void locationManager(LocationManager&, const std::vector<Location>& locations) override {
    updates.push_back(locations);
  }
  void locationManager(LocationManager&, AuthorizationStatus status) override { statuses.push_back(status); }
  void locationManager(LocationManager&, const LocationError& error) override { failures.push_back(error.code); }
};

// Fixed accuracies make two calls with the same coordinates build equal Locations, which the
// EXPECT_EQ checks rely on.
Location at(double latitude, double longitude) {
  Location location;
  location.coordinate = {latitude, longitude};
  location.horizontalAccuracy = 65;
  location.verticalAccuracy = -1;
  return location;
}

class LocationManagerTest : public ::testing::Test {
 protected:
  // Reset clears state an earlier test left in the shared source, such as a last position or an
  // authorization status.
  LocationManagerTest() {
    LocationSource::reset();
    manager.setDelegate(delegate);
  }
  // Draining first runs callbacks still queued while the manager and delegate are alive; only then
  // is the source reset.
  ~LocationManagerTest() override {
    RunLoop::main().runUntilIdle();
    LocationSource::reset();
  }

  std::shared_ptr<RecordingDelegate> delegate = std::make_shared<RecordingDelegate>();
  LocationManager manager;
};

TEST_F(LocationManagerTest, PositionsAndFailuresReachOnlyUpdatingManagersOnTheMainQueue) {
  LocationSource::deliver({at(1, 2)});
  LocationSource::fail({LocationError::Code::network});
  RunLoop::main().runUntilIdle();
  EXPECT_TRUE(delegate->updates.empty());
  EXPECT_TRUE(delegate->failures.empty());

  manager.startUpdatingLocation();
  LocationSource::deliver({at(1, 2), at(3, 4)});
  LocationSource::fail({LocationError::Code::locationUnknown});
  // The empty batch must not yield an update: exactly one update is counted below.
  LocationSource::deliver({});
  EXPECT_TRUE(delegate->updates.empty()) << "delivered before the main queue ran";
  RunLoop::main().runUntilIdle();
  ASSERT_EQ(delegate->updates.size(), 1u);
  EXPECT_EQ(delegate->updates[0], (std::vector{at(1, 2), at(3, 4)}));
  EXPECT_EQ(delegate->failures, std::vector{LocationError::Code::locationUnknown});

  manager.stopUpdatingLocation();
  LocationSource::deliver({at(5, 6)});
  RunLoop::main().runUntilIdle();
  EXPECT_EQ(delegate->updates.size(), 1u);
}

TEST_F(LocationManagerTest, AuthorizationChangesReachEveryManagerOnce) {
  EXPECT_EQ(LocationManager::authorizationStatus(), AuthorizationStatus::notDetermined);
  manager.requestWhenInUseAuthorization();
  EXPECT_EQ(LocationSource::whenInUseAuthorizationRequests(), 1);

  LocationSource::setAuthorizationStatus(AuthorizationStatus::authorizedWhenInUse);
  // The repeated status counts once, so three calls record two statuses.
  LocationSource::setAuthorizationStatus(AuthorizationStatus::authorizedWhenInUse);
  LocationSource::setAuthorizationStatus(AuthorizationStatus::denied);
  RunLoop::main().runUntilIdle();
  EXPECT_EQ(delegate->statuses,
            (std::vector{AuthorizationStatus::authorizedWhenInUse, AuthorizationStatus::denied}));
}

TEST_F(LocationManagerTest, LastKnownLocationIsSharedAndHiddenWithoutPermission) {
  EXPECT_EQ(manager.location(), std::nullopt);
  LocationSource::setAuthorizationStatus(AuthorizationStatus::authorizedWhenInUse);
  EXPECT_EQ(manager.location(), std::nullopt) << "never located";

  // No manager is updating, yet the later position, (3, 4), becomes the last known one.
  LocationSource::deliver({at(1, 2), at(3, 4)});
  LocationManager other;
  EXPECT_EQ(other.location(), at(3, 4)) << "a new manager knows the last position, without updating";

  LocationSource::setAuthorizationStatus(AuthorizationStatus::denied);
  EXPECT_EQ(other.location(), std::nullopt);
  LocationSource::setAuthorizationStatus(AuthorizationStatus::authorizedAlways);
  EXPECT_EQ(other.location(), at(3, 4));
}

TEST_F(LocationManagerTest, KeepsItsSettingsAndOutlivesNoDelegateCall) {
  manager.setDesiredAccuracy(kLocationAccuracyHundredMeters);
  manager.setDistanceFilter(10000);
  EXPECT_EQ(manager.desiredAccuracy(), 100);
  EXPECT_EQ(manager.distanceFilter(), 10000);

  auto gone = std::make_shared<RecordingDelegate>();
  {
    // This manager is destroyed before the main queue runs, so the update queued for it must be
    // dropped.
    LocationManager shortLived;
    shortLived.setDelegate(gone);
    shortLived.startUpdatingLocation();
    LocationSource::deliver({at(1, 2)});
  }
  RunLoop::main().runUntilIdle();
  EXPECT_TRUE(gone->updates.empty()) << "a destroyed manager's delegate is not called";
}

}  // namespace
}  // namespace platform
