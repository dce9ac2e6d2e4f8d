/*
 * Tests LocationServiceCL against the platform's scripted location source, with when-in-use
 * permission granted and updates running before each test. Each test feeds updates, status changes
 * or failures into the source and drains the main run loop before checking what the service
 * reports. The tests cover the permission request and the coarse watch settings, which fix of a
 * batch is kept, when the converted position is dropped while the platform location stays, and the
 * log lines written in debugging mode.
 */
#include <gtest/gtest.h>

#include "platform/dispatch/RunLoop.h"
#include "services/common/tests/TestHome.h"
#include "services/location/LocationServiceCL.h"

namespace plexa {
namespace {

using platform::AuthorizationStatus;
namespace LocationSource = platform::LocationSource;

// Altitude 35 and horizontal accuracy 65 are fixed so tests can see those fields copied; a
// negative vertical accuracy models an invalid reading.
platform::Location at(double latitude, double longitude, double verticalAccuracy = 10)
{
    platform::Location location;
    location.coordinate = {latitude, longitude};
    location.altitude = 35;
    location.horizontalAccuracy = 65;
    location.verticalAccuracy = verticalAccuracy;
    return location;
}

class LocationServiceTest : public testing::LoggingHome {
protected:
    void SetUp() override
    {
        LoggingHome::SetUp();
        // The source is reset before permission is set and the service is built, so nothing from
        // an earlier test reaches the new service.
        LocationSource::reset();
        LocationSource::setAuthorizationStatus(AuthorizationStatus::authorizedWhenInUse);
        service.emplace();
        service->startUpdating();
    }
    void TearDown() override
    {
        // The service goes first and the loop is drained afterwards, so queued work runs out
        // before the source is reset.
        service.reset();
        platform::RunLoop::main().runUntilIdle();
        LocationSource::reset();
        LoggingHome::TearDown();
    }

    // Feeds the platform and lets its callbacks run.
    template <typename Feed> void feed(Feed&& step)
    {
        step();
        // Platform callbacks reach the service through the main run loop, so checks made straight
        // after step would not see them yet.
        platform::RunLoop::main().runUntilIdle();
    }

    std::optional<LocationServiceCL> service;
};

TEST_F(LocationServiceTest, AsksForPermissionInUseAndWatchesCoarsely)
{
    service->requestAuthorization();
    EXPECT_EQ(LocationSource::whenInUseAuthorizationRequests(), 1);
    EXPECT_EQ(service->locationManager().desiredAccuracy(), platform::kLocationAccuracyHundredMeters);
    EXPECT_EQ(service->locationManager().distanceFilter(), 10000);
    EXPECT_EQ(service->currentLocation(), nullptr);
}

TEST_F(LocationServiceTest, KeepsTheLastOfAnUpdateAsItCame)
{
    // Of three fixes in one update only the last, (48.85, 2.35), is kept, with its vertical
    // accuracy of -1.
    feed([] { LocationSource::deliver({at(1, 2), at(3, 4), at(48.85, 2.35, -1)}); });
    const auto position = service->currentLocation();
    ASSERT_NE(position, nullptr);
    EXPECT_EQ(position->latitude, 48.85);
    EXPECT_EQ(position->longitude, 2.35);
    EXPECT_EQ(position->altitude, 35);
    EXPECT_EQ(position->horizontalAccuracy, 65);
    EXPECT_EQ(position->verticalAccuracy, -1) << "an invalid vertical accuracy is kept as reported";

    feed([] { LocationSource::deliver({at(5, 6)}); });
    // position was taken before the second update and still reads 48.85, so each update replaces
    // the service's pointer rather than writing into the object readers hold.
    EXPECT_EQ(position->latitude, 48.85) << "a reader's position is never changed under it";
    EXPECT_EQ(service->currentLocation()->latitude, 5);

    service->stopUpdating();
    EXPECT_EQ(service->currentLocation()->latitude, 5) << "stopping keeps the last position";
}

TEST_F(LocationServiceTest, ForgetsThePositionWithoutPermissionOrOnFailure)
{
    struct Case {
        const char* name;
        std::function<void()> step;
        bool kept;
    };
    const Case cases[] = {
        {"always", [] { LocationSource::setAuthorizationStatus(AuthorizationStatus::authorizedAlways); }, true},
        {"denied", [] { LocationSource::setAuthorizationStatus(AuthorizationStatus::denied); }, false},
        {"restricted", [] { LocationSource::setAuthorizationStatus(AuthorizationStatus::restricted); }, false},
        {"not determined", [] { LocationSource::setAuthorizationStatus(AuthorizationStatus::notDetermined); }, false},
        {"failure", [] { LocationSource::fail({platform::LocationError::Code::network}); }, false},
    };
    // Each case starts again from a kept position at (1, 2). Only always-permission keeps it,
    // while every other status and a network failure drop the converted position.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        feed([] {
            LocationSource::setAuthorizationStatus(AuthorizationStatus::authorizedWhenInUse);
            LocationSource::deliver({at(1, 2)});
        });
        feed(c.step);
        EXPECT_EQ(service->currentLocation() != nullptr, c.kept);
        EXPECT_EQ(service->currentCLLocation(), at(1, 2)) << "the platform location is never cleared";
    }

    // The last case left a failure with when-in-use permission, so a fresh delivery is enough to
    // restore the position.
    feed([] { LocationSource::deliver({at(7, 8)}); });
    ASSERT_NE(service->currentLocation(), nullptr) << "the next update brings it back";
    EXPECT_EQ(service->currentLocation()->latitude, 7);
}

TEST_F(LocationServiceTest, LogsWhatTheManagerReportsInDebuggingMode)
{
    // Writing to file turns on the system lines counted here. Each of the three reports gives
    // exactly one line, in order.
    LogConfig::default_()->setWriteToFile(true);
    feed([] {
        LocationSource::deliver({at(1, 2)});
        LocationSource::setAuthorizationStatus(AuthorizationStatus::denied);
        LocationSource::fail({platform::LocationError::Code::locationUnknown});
    });
    ASSERT_EQ(systemLines.size(), 3u);
    EXPECT_NE(systemLines[0].find(" - User location updated : <+1.00000000,+2.00000000> +/- 65.00m"), std::string::npos)
        << systemLines[0];
    EXPECT_TRUE(systemLines[0].ends_with("."));
    EXPECT_TRUE(systemLines[1].ends_with(" - The status of the location manager has changed : denied"))
        << systemLines[1];
    EXPECT_TRUE(systemLines[2].ends_with(" - Location manager fail update location : The location is unknown for now."))
        << systemLines[2];
}

} // namespace
} // namespace plexa
