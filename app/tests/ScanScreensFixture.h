#pragma once
// What the scan and history screen tests stand on: a screen fixture (fresh
// home, manual clock, key window, container with the app's hooks), the
// app's storyboards with stand-ins for the thing screens, and the Plexa
// facade's scan, history, thing and location services made for this test's
// session of the loopback platform.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Halvane/Dependencies.h"
#include "events/Pellam.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/media/Capture.h"
#include "platform/testing/ScreenFixture.h"
#include "platform/ui/Application.h"
#include "services/auth/AuthStatus.h"
#include "services/common/CoreDataService.h"
#include "services/common/DeviceService.h"
#include "services/common/DownloadService.h"
#include "services/common/Network.h"
#include "services/common/Plexa.h"
#include "services/common/SignedInUser.h"
#include "services/common/User.h"
#include "services/common/tests/LoopbackPlatform.h"
#include "services/location/LocationService.h"
#include "services/scan/CoverCacheServiceImpl.h"
#include "services/scan/HistoryServiceImpl.h"
#include "services/scan/ScanServiceImpl.h"
#include "services/scan/ScenarioServiceImpl.h"
#include "services/store/StoreServiceImpl.h"
#include "services/thing/ThingServiceImpl.h"
#include "storyboards/AppStoryboards.h"
#include "tests/StandInStoryboards.h"
#include "platform/testing/WaitBound.h"

namespace halvane::test {

// Counts what the screens ask of the location service.
class CountingLocationService final : public plexa::LocationService {
 public:
  void requestAuthorization() override { ++authorizations; }
  void startUpdating() override { ++starts; }
  void stopUpdating() override { ++stops; }
  std::shared_ptr<plexa::Geolocation> currentLocation() const override { return nullptr; }
  int authorizations = 0;
  int starts = 0;
  int stops = 0;
};

// Links the system opener was asked to open.
struct OpenedLinks {
  std::vector<std::string> links;
  bool answer = true;
};

class ScanScreensTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::CaptureDevice::setDevices({});
    // "4abcdefgh" is paired with the thing "Pump" there.
    peer.load("scan-road");
    auto network = plexa::Network::make(peer.baseURL(), "halvane");
    plexa::Plexa::setNetworkingService(network);
    plexa::Plexa::setIsHistoryUniqueByUser(true);
    auto data = std::make_shared<plexa::CoreDataService>();
    plexa::Plexa::setDataService(data);
    history = std::make_shared<plexa::HistoryServiceImpl>("histories", true, data);
    plexa::Plexa::setHistoryService(history);
    auto downloads = plexa::DownloadService::init(network);
    plexa::Plexa::setDownloadService(downloads);
    auto store = std::make_shared<plexa::StoreServiceImpl>(network, downloads);
    plexa::Plexa::setStoreService(store);
    plexa::Plexa::setThingService(std::make_shared<plexa::ThingServiceImpl>(network, store));
    auto scenario = std::make_shared<plexa::ScenarioServiceImpl>(network, nullptr, std::make_shared<plexa::DeviceServiceImpl>());
    plexa::Plexa::setScenarioService(scenario);
    plexa::Plexa::setScanService(std::make_shared<plexa::ScanServiceImpl>(
        scenario, history, std::make_shared<plexa::CoverCacheServiceImpl>(downloads), downloads, store,
        plexa::CachePolicy::returnCacheDataAndFetch, false));
    plexa::Plexa::setLocationService(location);
    std::string collectorBase = peer.baseURL();
    collectorBase.replace(collectorBase.find("%@"), 2, "");
    pellam::Pellam::setDefault(pellam::Pellam::make(pellam::Pellam::Environment::custom(collectorBase + "api/event-collector/v1")));
    registerDependencies(*screens.container());
    for (const auto& name : AppStoryboards::names()) standIns.add(name, *AppStoryboards::definition(name));
    auto opened = this->opened;
    platform::Application::setSystemOpener([opened](const std::string& url) {
      opened->links.push_back(url);
      return opened->answer;
    });
  }

  void TearDown() override {
    screens.show(nullptr);
    settle();
    platform::Application::setSystemOpener(nullptr);
    pellam::Pellam::setDefault(nullptr);
    signOut();
    plexa::Plexa::setLocationService(nullptr);
  }

  // Signs `id` in: the stored user, its tokens and the networking layer's
  // view of it. The user's workspace "rq:workspace:1" grants `privileges`.
  std::shared_ptr<plexa::User> signIn(const std::string& id, plexa::Privileges privileges = {}) {
    auto user = plexa::User::init(id, "user@example.com", std::make_shared<plexa::Organization>("org"));
    user->setWorkspaces(std::vector<plexa::Workspace>{
        plexa::Workspace::init("rq:workspace:1", "Workspace", std::vector<plexa::Role>{plexa::Role{"role", privileges}})});
    user->save();
    const std::string tenant = user->tenant();
    plexa::setSignedInUserLookup([tenant] { return plexa::SignedInUser{tenant}; });
    plexa::AuthStatus::init("token-1", 300, std::string("refresh-1"), 1800);
    return user;
  }
  void signOut() {
    if (auto user = plexa::User::current()) user->clear();
    plexa::setSignedInUserLookup(nullptr);
  }

  void settle() { platform::RunLoop::main().runUntilIdle(); }
  // Runs the main loop (real time) until `done`, for network answers.
  bool waitFor(const std::function<bool()>& done) {
    return platform::test::runMainUntil(done);
  }
  // Lets `seconds` pass on the manual clock, then runs what became due.
  void advance(double seconds) {
    screens.clock().advance(std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::duration<double>(seconds)));
    settle();
  }

  platform::test::ScreenFixture screens;
  plexa::testing::LoopbackPlatform peer;
  StandInStoryboards standIns;
  std::shared_ptr<plexa::HistoryServiceImpl> history;
  std::shared_ptr<CountingLocationService> location = std::make_shared<CountingLocationService>();
  std::shared_ptr<OpenedLinks> opened = std::make_shared<OpenedLinks>();
};

}  // namespace halvane::test
