/*
 * Checks the Plexa facade and the LazyService it builds on. initialize records the API address and
 * default tenant and repoints the default event collector. The facade's services are built lazily
 * on first read, from one another and from its flags, and then cached. Setters called before a
 * read therefore feed the builders, while later reconfiguration leaves built services alone.
 * raceFirstAccesses releases eight threads at once to show that a first read builds a single
 * instance.
 */
#include <atomic>
#include <thread>

#include <gtest/gtest.h>

#include "events/Pellam.h"
#include "services/auth/tests/StandInUserService.h"
#include "services/common/DownloadService.h"
#include "services/common/LazyService.h"
#include "services/common/Network.h"
#include "services/common/Plexa.h"
#include "services/common/tests/TestHome.h"
#include "services/scan/CoverCacheServiceImpl.h"
#include "services/scan/HistoryServiceImpl.h"
#include "services/scan/ScanServiceImpl.h"
#include "services/scan/ScenarioServiceImpl.h"
#include "services/store/StoreServiceImpl.h"

namespace plexa {
namespace {

// The facade's statics live for the process: each test states what it
// relies on, and CTest runs every test in a process of its own.
class PlexaTest : public testing::TestHome {};

// The collector address is the default environment's base URL, which each initialize rewrites from
// the recorded API address.
std::string collectorURL() { return pellam::Pellam::default_()->environment().baseURL(); }

// What eight threads, released together, each get from their first access.
template <class Access>
auto raceFirstAccesses(Access access)
{
    // The flag is atomic so the spinning threads see the release. Each thread writes only its own
    // slot of seen, and all are joined before it is returned, so the vector needs no lock.
    std::atomic<bool> go = false;
    std::vector<decltype(access())> seen(8);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < seen.size(); ++i) {
        threads.emplace_back([&, i] {
            while (!go) std::this_thread::yield();
            seen[i] = access();
        });
    }
    // Set only after every thread exists, so their first accesses overlap as closely as possible.
    go = true;
    for (auto& thread : threads) thread.join();
    return seen;
}

TEST_F(PlexaTest, InitializeRecordsAndPointsTheCollector)
{
    struct Case {
        std::optional<std::string> tenant;
        std::optional<std::string> apiUrl;
        std::string recordedUrl;
        std::string recordedTenant;
        std::string collector;
    };
    const std::string host(kDefaultPlatformHost);
    const std::vector<Case> cases = {
        {std::nullopt, std::nullopt, "https://%@" + host + "/", "vextra", "https://" + host + "/api/event-collector/v1"},
        {"halvane", "https://%@x.test/", "https://%@x.test/", "halvane", "https://x.test/api/event-collector/v1"},
        {std::nullopt, "https://y.test/base", "https://y.test/base", "halvane", "https://y.test/baseapi/event-collector/v1"},
        // Format directives are plain text in the address.
        {std::nullopt, "https://%@z.test/%s%n%d/", "https://%@z.test/%s%n%d/", "halvane",
         "https://z.test/%s%n%d/api/event-collector/v1"},
        // Not a URL: recorded all the same, the collector stays.
        {"other", "not a url/", "not a url/", "other", "https://z.test/%s%n%d/api/event-collector/v1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.recordedUrl);
        // Nothing is reset between calls, so reordering the table changes the expected tenants and
        // the collector of the last case.
        Plexa::initialize(c.tenant, c.apiUrl);
        EXPECT_EQ(Plexa::apiUrl(), c.recordedUrl);
        EXPECT_EQ(Plexa::defaultTenant(), c.recordedTenant);
        EXPECT_EQ(pellam::Pellam::default_()->environment().kind(), pellam::Pellam::Environment::Kind::custom);
        EXPECT_EQ(collectorURL(), c.collector);
    }
}

TEST_F(PlexaTest, ServicesBuiltBeforeASecondInitializeKeepTheirConfiguration)
{
    // The first read of networkingService builds it from the address and tenant recorded at that
    // moment.
    Plexa::initialize("first", "https://%@first.test/");
    const auto networking = Plexa::networkingService();
    EXPECT_EQ(networking->baseURL(), "https://%@first.test/");
    EXPECT_EQ(networking->defaultTenant(), "first");

    Plexa::initialize("second", "https://%@second.test/");
    // The second initialize repoints the collector but leaves the cached networking service, still
    // on the first address.
    EXPECT_EQ(Plexa::networkingService(), networking);
    EXPECT_EQ(Plexa::networkingService()->baseURL(), "https://%@first.test/");
    EXPECT_EQ(collectorURL(), "https://second.test/api/event-collector/v1");
}

TEST_F(PlexaTest, AServiceAssignedBeforeAnyReadIsUsedByLaterBuilders)
{
    auto assigned = Network::make("https://%@assigned.test/", "t");
    // Assigned before anything reads them, these replace the defaults, and the download and
    // authentication services are then built from them and cached.
    Plexa::setNetworkingService(assigned);
    auto users = std::make_shared<testing::StandInUserService>();
    Plexa::setUserService(users);
    auto download = std::dynamic_pointer_cast<DownloadService>(Plexa::downloadService());
    ASSERT_TRUE(download);
    EXPECT_EQ(download->networking(), assigned);
    EXPECT_EQ(Plexa::downloadService(), download);
    EXPECT_TRUE(Plexa::dataService());
    EXPECT_EQ(Plexa::dataService(), Plexa::dataService());

    auto auth = std::dynamic_pointer_cast<AuthServiceImpl>(Plexa::authService());
    ASSERT_TRUE(auth);
    EXPECT_EQ(auth->networking, assigned);
    EXPECT_EQ(auth->userService, users);
    EXPECT_EQ(Plexa::authService(), auth);
    // The networking service's expired tokens are renewed by the facade's
    // authentication service, a replaced one included.
    EXPECT_EQ(tokenRefreshService(), auth);
    // Replacing the authentication service also changes what tokenRefreshService reports.
    auto replaced = std::make_shared<AuthServiceImpl>(assigned, users);
    Plexa::setAuthService(replaced);
    EXPECT_EQ(tokenRefreshService(), replaced);
}

TEST_F(PlexaTest, ScenarioAndStoreServicesAreBuiltFromTheFacadesServices)
{
    auto assigned = Network::make("https://%@assigned.test/", "t");
    Plexa::setNetworkingService(assigned);
    // The scenario service is built from the assigned networking service and the facade's own
    // location and device services. The store service is built from networking and the facade's
    // download service.
    auto scenario = std::dynamic_pointer_cast<ScenarioServiceImpl>(Plexa::scenarioService());
    ASSERT_TRUE(scenario);
    EXPECT_EQ(scenario->networking(), assigned);
    EXPECT_EQ(scenario->locationService(), Plexa::locationService());
    EXPECT_EQ(scenario->deviceService(), Plexa::deviceService());
    auto store = std::dynamic_pointer_cast<StoreServiceImpl>(Plexa::storeService());
    ASSERT_TRUE(store);
    EXPECT_EQ(store->networking(), assigned);
    EXPECT_EQ(store->fileDownloadService(), Plexa::downloadService());
    EXPECT_EQ(Plexa::storeService(), store);

    auto replaced = std::make_shared<StoreServiceImpl>(assigned, nullptr);
    Plexa::setStoreService(replaced);
    EXPECT_EQ(Plexa::storeService(), replaced);
    // A null assignment is kept: the next read returns null instead of building a new scenario
    // service.
    Plexa::setScenarioService(nullptr);
    EXPECT_FALSE(Plexa::scenarioService());
}

TEST_F(PlexaTest, ScanServiceIsBuiltFromTheFacadesServicesAndFlags)
{
    // Flags are read when the scan and history services are first built, so they must be set
    // before the first scanService read.
    Plexa::setIsHistoryUniqueByUser(false);
    Plexa::setShowFallbackCover(true);
    auto scan = std::dynamic_pointer_cast<ScanServiceImpl>(Plexa::scanService());
    ASSERT_TRUE(scan);
    EXPECT_EQ(scan->scenarioService(), Plexa::scenarioService());
    EXPECT_EQ(scan->historyService(), Plexa::historyService());
    EXPECT_EQ(scan->coverCacheService(), Plexa::coverCacheService());
    EXPECT_EQ(scan->downloadService(), Plexa::downloadService());
    EXPECT_EQ(scan->storeService(), Plexa::storeService());
    // Defaults that no test changed flow in as well: the scan cache policy and the scenario
    // response options.
    EXPECT_EQ(scan->cachePolicy(), CachePolicy::returnCacheDataAndFetch);
    EXPECT_TRUE(scan->showFallbackCover());
    EXPECT_EQ(scan->responseOptions(), ScenarioResponseOptions::withQuorbImage);
    auto history = std::dynamic_pointer_cast<HistoryServiceImpl>(Plexa::historyService());
    ASSERT_TRUE(history);
    EXPECT_FALSE(history->isUniqueByUser());
    EXPECT_EQ(history->dataService(), Plexa::dataService());
    auto covers = std::dynamic_pointer_cast<CoverCacheServiceImpl>(Plexa::coverCacheService());
    ASSERT_TRUE(covers);
    EXPECT_EQ(covers->downloadService(), Plexa::downloadService());
    // Flags changed afterwards leave the built services as they are.
    Plexa::setShowFallbackCover(false);
    EXPECT_EQ(Plexa::scanService(), scan);
}

TEST_F(PlexaTest, ThreadsReadingAServiceFirstBuildItOnce)
{
    // Eight threads call authService at once, and all must receive one pointer.
    const auto seen = raceFirstAccesses([] { return Plexa::authService(); });
    for (const auto& service : seen) EXPECT_EQ(service, seen[0]);
    // Its dependencies were built once too: the ones it holds are the facade's.
    auto auth = std::dynamic_pointer_cast<AuthServiceImpl>(seen[0]);
    ASSERT_TRUE(auth);
    // The networking and user services were first read during the race too. Matching the facade's
    // own instances shows they were not built twice.
    EXPECT_EQ(auth->networking, Plexa::networkingService());
    EXPECT_EQ(auth->userService, Plexa::userService());
}

TEST_F(PlexaTest, ConfigurationStartsWithItsDefaults)
{
    // These hold only because nothing in this process has set them yet.
    EXPECT_EQ(Plexa::formDefaultReportName(), "report:vextra-form.pdf");
    EXPECT_TRUE(Plexa::isHistoryUniqueByUser());
    EXPECT_FALSE(Plexa::showFallbackCover());
    EXPECT_EQ(Plexa::scanCachePolicy(), CachePolicy::returnCacheDataAndFetch);
}

TEST(LazyServiceTest, BuildsOnceOnFirstAccessInDependencyOrder)
{
    std::vector<std::string> built;
    // Constructing stores the builder without running it, which is why built is still empty below.
    LazyService<std::string> root([&] {
        built.push_back("root");
        return std::make_shared<std::string>("root");
    });
    LazyService<std::string> leaf([&] {
        // The leaf's builder reads root, so root is built first, inside leaf's first get. The
        // second get builds neither again.
        auto dependency = root.get();
        built.push_back("leaf");
        return std::make_shared<std::string>("leaf of " + *dependency);
    });
    EXPECT_TRUE(built.empty());
    EXPECT_EQ(*leaf.get(), "leaf of root");
    EXPECT_EQ(*leaf.get(), "leaf of root");
    EXPECT_EQ(built, (std::vector<std::string>{"root", "leaf"}));
}

TEST(LazyServiceTest, AssignmentBeforeAReadBuildsTheDefaultThenReplacesIt)
{
    int builds = 0;
    LazyService<int> service([&] {
        ++builds;
        return std::make_shared<int>(1);
    });
    // set before any get still runs the builder once, then replaces its result. Later gets return
    // the set value without building.
    service.set(std::make_shared<int>(2));
    EXPECT_EQ(builds, 1);
    EXPECT_EQ(*service.get(), 2);
    EXPECT_EQ(builds, 1);
}

TEST(LazyServiceTest, ThreadsReadingFirstBuildItOnce)
{
    // Atomic because the builder could run on any of the racing threads; a count of 1 shows
    // exactly one did.
    std::atomic<int> builds = 0;
    LazyService<int> service([&] {
        ++builds;
        return std::make_shared<int>(7);
    });
    const auto seen = raceFirstAccesses([&] {
        auto value = service.get();
        service.set(value);  // reads and writes race without a data race
        return value;
    });
    EXPECT_EQ(builds, 1);
    for (const auto& value : seen) EXPECT_EQ(value, seen[0]);
}

} // namespace
} // namespace plexa
