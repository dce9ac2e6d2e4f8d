/*
 * Tests the context records the collector attaches to events: the installation identifier, the
 * module name and its build number, the device identifier kept in the shared and standard
 * keychains, the operating system and the last known location. Each test runs in the HomeTest
 * fixture and uses the bundle, keychain and location helpers called below to set up the platform.
 * It then checks both what a record returns and what it leaves stored for the next call to find.
 */
#include <gtest/gtest.h>

#include "events/Context.h"
#include "events/Keychain.h"
#include <mutex>

#include "platform/foundation/FileLock.h"
#include "platform/foundation/SystemInfo.h"
#include "platform/foundation/SystemLog.h"
#include "platform/foundation/UUID.h"
#include "platform/location/LocationManager.h"
#include "platform/testing/LockHeldElsewhere.h"
#include "services/common/Keychain.h"
#include "TestHome.h"

namespace pellam {
namespace {

// The collector and the services library must name the same keychain items.
static_assert(kStandardKeychainFallbackService == plexa::kStandardKeychainFallbackService);
static_assert(kSharedKeychainService == plexa::kSharedKeychainService);
static_assert(kVextraSharedKeychainGroup == plexa::kVextraSharedKeychainGroup);

using ContextTest = test::HomeTest;

// The identifier must parse as a UUID and be stored in the standard user defaults; a second call
// after clearing the defaults only matches if the value was kept, not made anew.
TEST_F(ContextTest, InstallationIdentifierIsMadeOnceAndKept) {
  const auto first = Module::current().installId();
  EXPECT_TRUE(platform::UUID::fromString(first).has_value()) << first;
  EXPECT_EQ(platform::UserDefaults::standard()->string(kModuleInstallationIdentiferKey), first);

  platform::UserDefaults::setStandard(nullptr);  // as after a restart: read back from the file
  EXPECT_EQ(Module::current().installId(), first);
}

TEST_F(ContextTest, ModuleNamesTheApplicationAndParsesItsBuild) {
  struct Case {
    const char* name;
    platform::Bundle::Info info;
    std::string moduleName;
    std::string versionName;
    std::uint64_t versionCode;
  };
  // A build becomes versionCode only when it is plain decimal digits that fit in 64 bits: "1.4.2",
  // "", "+7" and 2^64 all give 0, while 2^64−1 is kept. Without a short version string,
  // versionName is "N/A", and the name ends with the bundle identifier, or with nothing when there
  // is none.
  const Case cases[] = {
      {"whole build", {{"CFBundleIdentifier", "com.halvane.app"}, {"CFBundleShortVersionString", "1.4"}, {"CFBundleVersion", "142"}},
       "rq:application#IOS:com.halvane.app", "1.4", 142},
      {"dotted build", {{"CFBundleVersion", "1.4.2"}}, "rq:application#IOS:", "N/A", 0},
      {"empty build", {{"CFBundleVersion", ""}}, "rq:application#IOS:", "N/A", 0},
      {"signed build", {{"CFBundleVersion", "+7"}}, "rq:application#IOS:", "N/A", 0},
      {"too large", {{"CFBundleVersion", "18446744073709551616"}}, "rq:application#IOS:", "N/A", 0},
      {"largest", {{"CFBundleVersion", "18446744073709551615"}}, "rq:application#IOS:", "N/A", 18446744073709551615u},
      {"no bundle values", {}, "rq:application#IOS:", "N/A", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The bundle is set before each read, so Module::current reflects the bundle of this case
    // only.
    setBundle(c.info);
    const auto module = Module::current();
    EXPECT_EQ(module.name(), c.moduleName);
    EXPECT_EQ(module.versionName(), c.versionName);
    EXPECT_EQ(module.versionCode(), c.versionCode);
  }
}

TEST_F(ContextTest, DeviceIdentifierComesFromTheSharedStoreThenTheStandardOne) {
  constexpr auto thisDeviceOnly = platform::Accessibility::alwaysThisDeviceOnly;
  const auto device = Device::current();
  EXPECT_EQ(device.manufacturer(), "Apple");
  EXPECT_EQ(device.model(), platform::SystemInfo::hardwareModel());
  // The first read makes an identifier and writes it only to the shared keychain with
  // alwaysThisDeviceOnly accessibility; a later read returns the same value.
  EXPECT_EQ(sharedKeychain().string(kUniversalDeviceIdentifier, thisDeviceOnly).value(), device.id())
      << "a new identifier goes to the shared store";
  EXPECT_EQ(standardKeychain().string(kUniversalDeviceIdentifier).value(), std::nullopt);
  EXPECT_EQ(Device::current().id(), device.id());

  // Only in the standard store: read from there, nothing written.
  ASSERT_TRUE(sharedKeychain().remove(kUniversalDeviceIdentifier));
  // With the shared item gone, the standard store is read and nothing is copied back into the
  // shared one.
  ASSERT_TRUE(standardKeychain().set(kUniversalDeviceIdentifier, "STANDARD-ID", thisDeviceOnly));
  EXPECT_EQ(Device::current().id(), "STANDARD-ID");
  EXPECT_EQ(sharedKeychain().string(kUniversalDeviceIdentifier).value(), std::nullopt);

  // Written with another accessibility: not the device identifier, and never
  // written over; the new one is kept in the standard store.
  ASSERT_TRUE(standardKeychain().remove(kUniversalDeviceIdentifier));
  ASSERT_TRUE(sharedKeychain().set(kUniversalDeviceIdentifier, "OTHER", platform::Accessibility::afterFirstUnlock));
  // A shared item with afterFirstUnlock accessibility is not taken as the identifier, so a fresh
  // one is made here.
  const auto fresh = Device::current().id();
  EXPECT_NE(fresh, "OTHER");
  EXPECT_EQ(sharedKeychain().string(kUniversalDeviceIdentifier).value(), "OTHER");
  EXPECT_EQ(standardKeychain().string(kUniversalDeviceIdentifier, thisDeviceOnly).value(), fresh);
  EXPECT_EQ(Device::current().id(), fresh);
}

// Another program keeps the keychain's lock when the identifier is read and
// lets it go once the read has given up (the keychain logs it): the event
// goes with an identifier kept nowhere, and the stored one is never written
// over, for the next event to find.
TEST_F(ContextTest, AnIdentifierThatCouldNotBeReadIsNeverWrittenOver) {
  constexpr auto thisDeviceOnly = platform::Accessibility::alwaysThisDeviceOnly;
  const auto keychains = std::filesystem::path(home) / "Library" / "Keychains";
  // Both stores are cleared on each pass, so the stored item sits only in the store under test.
  for (const bool inShared : {true, false}) {
    SCOPED_TRACE(inShared ? "in the shared store" : "in the standard store");
    ASSERT_TRUE(sharedKeychain().remove(kUniversalDeviceIdentifier));
    ASSERT_TRUE(standardKeychain().remove(kUniversalDeviceIdentifier));
    platform::Keychain store = inShared ? sharedKeychain() : standardKeychain();
    ASSERT_TRUE(store.set(kUniversalDeviceIdentifier, "STORED-ID", thisDeviceOnly));
    // A 50 ms wait limit makes the keychain give up on the held lock quickly; it is reset to
    // nullopt afterwards so later tests wait as usual.
    platform::FileLock::setWaitLimitForTesting(std::chrono::milliseconds(50));
    std::mutex mutex;
    std::optional<platform::test::LockHeldElsewhere> other;
    // The lock file under the test home is held as another program would hold it.
    other.emplace(keychains / "keychain.lock");
    ASSERT_TRUE(other->held());
    // As soon as a log line names keychain.lock, the read has given up and the lock is released.
    // The mutex keeps two captured lines from resetting the optional at the same time.
    platform::SystemLog::setCapture([&](platform::LogPriority, std::string_view line) {
      if (line.find("keychain.lock") == std::string_view::npos) return;
      std::lock_guard lock(mutex);
      other.reset();
    });
    const auto device = Device::current();
    platform::SystemLog::setCapture(nullptr);
    // This releases the lock in case no log line did; resetting an empty optional does nothing.
    other.reset();
    platform::FileLock::setWaitLimitForTesting(std::nullopt);
    // The event gets an identifier other than the stored one, the store keeps STORED-ID, and with
    // the lock free the next read finds it.
    EXPECT_NE(device.id(), "STORED-ID");
    EXPECT_EQ(store.string(kUniversalDeviceIdentifier, thisDeviceOnly).value(), "STORED-ID");
    EXPECT_EQ(Device::current().id(), "STORED-ID");
  }
}

TEST_F(ContextTest, OperatingSystemIsReportedAsTheMobileOne) {
  EXPECT_EQ(Os::current().name(), "ios");
  EXPECT_EQ(Os::current().version(), platform::SystemInfo::systemVersion());
}

// After a reset no fix has been delivered, so no location is reported.
TEST_F(ContextTest, LocationIsTheLastKnownOneWhenThereIsOne) {
  namespace LocationSource = platform::LocationSource;
  LocationSource::reset();
  EXPECT_EQ(Location::last(), std::nullopt) << "location services never used";

  platform::Location fix;
  fix.coordinate = {48.85, 2.35};
  fix.altitude = 35;
  fix.horizontalAccuracy = 65;
  // A negative vertical accuracy is passed through unchanged, and the provider is reported as
  // "N/A".
  fix.verticalAccuracy = -1;
  LocationSource::setAuthorizationStatus(platform::AuthorizationStatus::authorizedWhenInUse);
  LocationSource::deliver({fix});
  const auto last = Location::last();
  ASSERT_TRUE(last.has_value());
  EXPECT_EQ(last->latitude(), 48.85);
  EXPECT_EQ(last->longitude(), 2.35);
  EXPECT_EQ(last->altitude(), 35);
  EXPECT_EQ(last->horizontalAccuracy(), 65);
  EXPECT_EQ(last->verticalAccuracy(), -1);
  EXPECT_EQ(last->provider(), "N/A");

  // Withdrawing permission hides the fix already delivered; the final reset leaves no fix for
  // later tests.
  LocationSource::setAuthorizationStatus(platform::AuthorizationStatus::denied);
  EXPECT_EQ(Location::last(), std::nullopt) << "not located once permission is withdrawn";
  LocationSource::reset();
}

}  // namespace
}  // namespace pellam
