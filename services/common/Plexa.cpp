/*
 * Keeps the library's process-wide settings in one mutex-guarded record and builds each service on
 * demand. Every service getter goes through a slot that holds one service and runs that service's
 * builder when it has none. Each builder reads the settings and fetches its dependencies through
 * the same public getters, so one access can build a whole chain; scanService, for example, pulls
 * in scenario, history, cover cache, download, networking and store services. initialize and
 * configure only record settings and, in initialize, point the event collector at the API; they
 * build no service. A counter tracks session-end notices sent through the current authentication
 * service until each reply arrives.
 */
#include "services/common/Plexa.h"

#include <atomic>
#include <mutex>

#include "events/Pellam.h"
#include "services/auth/AuthService.h"
#include "services/common/CoreDataService.h"
#include "services/common/DeviceService.h"
#include "services/common/DownloadService.h"
#include "services/common/LazyService.h"
#include "services/common/Network.h"
#include "services/common/Service.h"
#include "services/form/FormServiceImpl.h"
#include "services/location/LocationServiceCL.h"
#include "services/messaging/services/ApplicationServiceImpl.h"
#include "services/messaging/services/MessagingServiceImpl.h"
#include "services/scan/CoverCacheServiceImpl.h"
#include "services/scan/HistoryServiceImpl.h"
#include "services/scan/ScanServiceImpl.h"
#include "services/scan/ScenarioServiceImpl.h"
#include "services/store/StoreServiceImpl.h"
#include "services/thing/ThingServiceImpl.h"
#include "services/thing/ThingShapeService.h"
#include "services/user/UserServiceImpl.h"

namespace plexa {

namespace {
// Ends of sessions told and not answered yet.
std::atomic<int> noticesPending = 0;

// The end of a session the device could only remove later is told by the
// authentication service the facade holds then.
void installEndedSessionTeller()
{
    // The teller resolves the authentication service when a session end is told, not when it is
    // installed, so a service assigned or built later is the one used. It is installed again by
    // configure, buildAuth and setAuthService, each time with the same behavior.
    AuthStatus::setEndedSessionTeller([](const std::string& refreshToken, const std::optional<std::string>& tenant) {
        // Only an AuthServiceImpl can send the notice; if the facade holds another implementation,
        // the end is neither sent nor counted. Calling authService here builds the service if none
        // exists yet.
        if (auto auth = std::dynamic_pointer_cast<AuthServiceImpl>(Plexa::authService())) {
            // Counted before the request starts, so endedSessionNoticesPending already reports it
            // while the request is in flight.
            ++noticesPending;
            // The completion lowers the count whatever the outcome, success or ServerError; the
            // result itself is ignored.
            auth->logoutRefreshToken(refreshToken, tenant, [](std::expected<void, ServerError>) { --noticesPending; });
        }
    });
}

// All settings share one mutex, so a read or write of any field waits for any other field's access
// in progress.
struct Configuration {
    std::mutex mutex;
    // The base URL keeps the literal %@ placeholder after the scheme and ends with a slash, which
    // initialize relies on when it appends the collector path.
    std::string apiUrl = "https://%@" + std::string(kDefaultPlatformHost) + "/";
    std::string defaultTenant = "vextra";
    std::string formDefaultReportName = "report:vextra-form.pdf";
    bool isHistoryUniqueByUser = true;
    bool showFallbackCover = false;
    // Read only by buildScan, so a change after the scan service is built does not reach it.
    CachePolicy scanCachePolicy = CachePolicy::returnCacheDataAndFetch;
    UserResponseOptions userResponseOptions;
};

// A function-local static, constructed on the first call; the language guards that construction
// when threads race.
Configuration& configuration()
{
    static Configuration configuration;
    return configuration;
}

// Returns a copy taken under the lock, so callers never keep a reference into the shared record.
// One template serves every field through a pointer to member, e.g.
// read(&Configuration::showFallbackCover).
template <class T>
T read(T Configuration::*field)
{
    auto& config = configuration();
    std::lock_guard lock(config.mutex);
    return config.*field;
}

// Moves the value in under the same lock that read takes.
template <class T>
void write(T Configuration::*field, T value)
{
    auto& config = configuration();
    std::lock_guard lock(config.mutex);
    config.*field = std::move(value);
}

// An absolute http or https address with a host and no blank or control
// character.
bool isValidURL(std::string_view url)
{
    const auto schemeEnd = url.find("://");
    if (schemeEnd == std::string_view::npos) return false;
    const auto scheme = url.substr(0, schemeEnd);
    if (scheme != "http" && scheme != "https") return false;
    const auto rest = url.substr(schemeEnd + 3);
    if (rest.empty() || rest.find_first_of("/?#") == 0) return false;
    // Scans the whole address, scheme included; bytes at or below space and DEL fail, while bytes
    // above 0x7f pass because c is unsigned.
    for (unsigned char c : url) {
        if (c <= ' ' || c == 0x7f) return false;
    }
    return true;
}

} // namespace

// configure runs first so the address built below uses the URL just recorded.
void Plexa::initialize(const std::optional<std::string>& tenant, const std::optional<std::string>& apiUrl)
{
    configure(tenant, apiUrl);
    // The placeholder is removed as literal text: the address is never a format.
    const auto url = replacingPlaceholder(Plexa::apiUrl(), "") + "api/event-collector/v1";
    if (!isValidURL(url)) return;
    pellam::Pellam::default_();
    // Builds a collector for the custom environment at that address and installs it as the
    // default.
    pellam::Pellam::setDefault(pellam::Pellam::make(pellam::Pellam::Environment::custom(url)));
}

void Plexa::configure(const std::optional<std::string>& tenant, const std::optional<std::string>& apiUrl)
{
    // The teller is installed even when both arguments are empty. Services already built keep the
    // URL and tenant they were built with, since builders read settings only when they run.
    installEndedSessionTeller();
    if (apiUrl) setApiUrl(*apiUrl);
    if (tenant) setDefaultTenant(*tenant);
}

// True while any notice counted by the teller still awaits its completion.
bool Plexa::endedSessionNoticesPending() { return noticesPending > 0; }

// Each accessor locks the shared configuration mutex for one field only.
std::string Plexa::apiUrl() { return read(&Configuration::apiUrl); }
void Plexa::setApiUrl(std::string apiUrl) { write(&Configuration::apiUrl, std::move(apiUrl)); }
std::string Plexa::defaultTenant() { return read(&Configuration::defaultTenant); }
void Plexa::setDefaultTenant(std::string tenant) { write(&Configuration::defaultTenant, std::move(tenant)); }
std::string Plexa::formDefaultReportName() { return read(&Configuration::formDefaultReportName); }
void Plexa::setFormDefaultReportName(std::string name) { write(&Configuration::formDefaultReportName, std::move(name)); }
bool Plexa::isHistoryUniqueByUser() { return read(&Configuration::isHistoryUniqueByUser); }
void Plexa::setIsHistoryUniqueByUser(bool unique) { write(&Configuration::isHistoryUniqueByUser, unique); }
bool Plexa::showFallbackCover() { return read(&Configuration::showFallbackCover); }
void Plexa::setShowFallbackCover(bool show) { write(&Configuration::showFallbackCover, show); }
CachePolicy Plexa::scanCachePolicy() { return read(&Configuration::scanCachePolicy); }
void Plexa::setScanCachePolicy(CachePolicy policy) { write(&Configuration::scanCachePolicy, policy); }
UserResponseOptions Plexa::userResponseOptions() { return read(&Configuration::userResponseOptions); }
void Plexa::setUserResponseOptions(UserResponseOptions options)
{
    write(&Configuration::userResponseOptions, std::move(options));
}

namespace {

// Reads the URL and tenant once, at build time; later setApiUrl or setDefaultTenant calls do not
// reach this networking service. The lookup registered below calls authService only when a token
// must be renewed, not now, so building networking does not build the authentication service and
// no build cycle arises even though buildAuth needs networking.
std::shared_ptr<Networking> buildNetworking()
{
    auto apiUrl = Plexa::apiUrl();
    auto tenant = Plexa::defaultTenant();
    // Expired tokens of the networking service's requests are renewed by
    // whichever authentication service the facade holds at that moment.
    setTokenRefreshServiceLookup([] { return std::shared_ptr<TokenRefreshService>(Plexa::authService()); });
    return Network::make(std::move(apiUrl), std::move(tenant));
}
std::shared_ptr<DeviceService> buildDevice() { return std::make_shared<DeviceServiceImpl>(); }
std::shared_ptr<LocationService> buildLocation() { return std::make_shared<LocationServiceCL>(); }
std::shared_ptr<DataService> buildData() { return std::make_shared<CoreDataService>(); }
std::shared_ptr<FileDownloadService> buildDownload() { return DownloadService::init(Plexa::networkingService()); }
// Dependencies are fetched before construction, each through its own slot, so messaging gets the
// same networking, device and location instances the slots hand to other services.
std::shared_ptr<MessagingService> buildMessaging()
{
    auto networking = Plexa::networkingService();
    auto device = Plexa::deviceService();
    auto location = Plexa::locationService();
    return std::make_shared<MessagingServiceImpl>(std::move(networking), std::move(device), std::move(location));
}
std::shared_ptr<UserService> buildUser()
{
    auto networking = Plexa::networkingService();
    auto messaging = Plexa::messagingService();
    return std::make_shared<UserServiceImpl>(std::move(networking), std::move(messaging), Plexa::userResponseOptions());
}
// Building auth builds user, which builds messaging and its dependencies. The teller is installed
// again here so a process that never called configure still has session ends told.
std::shared_ptr<AuthService> buildAuth()
{
    auto networking = Plexa::networkingService();
    auto users = Plexa::userService();
    installEndedSessionTeller();
    return std::make_shared<AuthServiceImpl>(std::move(networking), std::move(users));
}
std::shared_ptr<ScenarioService> buildScenario()
{
    auto networking = Plexa::networkingService();
    auto location = Plexa::locationService();
    auto device = Plexa::deviceService();
    return std::make_shared<ScenarioServiceImpl>(std::move(networking), std::move(location), std::move(device));
}
std::shared_ptr<StoreService> buildStore()
{
    auto networking = Plexa::networkingService();
    auto downloads = Plexa::downloadService();
    return std::make_shared<StoreServiceImpl>(std::move(networking), std::move(downloads));
}
std::shared_ptr<ThingService> buildThing()
{
    auto networking = Plexa::networkingService();
    auto store = Plexa::storeService();
    return std::make_shared<ThingServiceImpl>(std::move(networking), std::move(store));
}
std::shared_ptr<ThingShapeService> buildThingShape() { return std::make_shared<ThingShapeServiceImpl>(Plexa::networkingService()); }
// The table name is fixed; uniqueness by user is read once, so a later setIsHistoryUniqueByUser
// leaves a built history service unchanged.
std::shared_ptr<HistoryService> buildHistory()
{
    auto data = Plexa::dataService();
    const bool unique = Plexa::isHistoryUniqueByUser();
    return std::make_shared<HistoryServiceImpl>("histories", unique, std::move(data));
}
std::shared_ptr<CoverCacheService> buildCoverCache()
{
    return std::make_shared<CoverCacheServiceImpl>(Plexa::downloadService());
}
// The longest chain: scenario, history, cover cache, downloads and store, plus two settings read
// now. Cover cache and store also reach the download service through its slot, so each receives
// whatever instance the slot holds.
std::shared_ptr<ScanService> buildScan()
{
    auto scenario = Plexa::scenarioService();
    auto history = Plexa::historyService();
    auto coverCache = Plexa::coverCacheService();
    auto downloads = Plexa::downloadService();
    auto store = Plexa::storeService();
    return std::make_shared<ScanServiceImpl>(std::move(scenario), std::move(history), std::move(coverCache),
                                             std::move(downloads), std::move(store), Plexa::scanCachePolicy(),
                                             Plexa::showFallbackCover());
}
std::shared_ptr<ApplicationService> buildApplication()
{
    return std::make_shared<ApplicationServiceImpl>(Plexa::networkingService());
}
// The data service is fetched inline, after networking and location.
std::shared_ptr<FormService> buildForm()
{
    auto networking = Plexa::networkingService();
    auto location = Plexa::locationService();
    return std::make_shared<FormServiceImpl>(std::move(networking), std::move(location), Plexa::dataService());
}

// The static of interface T with its builder. Never destroyed: service
// threads may still reach the facade while the process exits.
template <class T, std::shared_ptr<T> (*build)()>
LazyService<T>& slot()
{
    // One slot exists per pair of interface and builder, so a getter and its setter must name the
    // same builder to reach the same slot. Built on first call; the language guards that
    // construction against racing threads.
    static auto* slot = new LazyService<T>(build);
    return *slot;
}

} // namespace

std::shared_ptr<Networking> Plexa::networkingService() { return slot<Networking, buildNetworking>().get(); }
void Plexa::setNetworkingService(std::shared_ptr<Networking> service) { slot<Networking, buildNetworking>().set(std::move(service)); }
std::shared_ptr<DeviceService> Plexa::deviceService() { return slot<DeviceService, buildDevice>().get(); }
void Plexa::setDeviceService(std::shared_ptr<DeviceService> service) { slot<DeviceService, buildDevice>().set(std::move(service)); }
std::shared_ptr<LocationService> Plexa::locationService() { return slot<LocationService, buildLocation>().get(); }
void Plexa::setLocationService(std::shared_ptr<LocationService> service)
{
    slot<LocationService, buildLocation>().set(std::move(service));
}
std::shared_ptr<DataService> Plexa::dataService() { return slot<DataService, buildData>().get(); }
void Plexa::setDataService(std::shared_ptr<DataService> service) { slot<DataService, buildData>().set(std::move(service)); }
std::shared_ptr<FileDownloadService> Plexa::downloadService() { return slot<FileDownloadService, buildDownload>().get(); }
void Plexa::setDownloadService(std::shared_ptr<FileDownloadService> service)
{
    slot<FileDownloadService, buildDownload>().set(std::move(service));
}

std::shared_ptr<MessagingService> Plexa::messagingService() { return slot<MessagingService, buildMessaging>().get(); }
void Plexa::setMessagingService(std::shared_ptr<MessagingService> service)
{
    slot<MessagingService, buildMessaging>().set(std::move(service));
}
std::shared_ptr<UserService> Plexa::userService() { return slot<UserService, buildUser>().get(); }
void Plexa::setUserService(std::shared_ptr<UserService> service) { slot<UserService, buildUser>().set(std::move(service)); }
std::shared_ptr<AuthService> Plexa::authService() { return slot<AuthService, buildAuth>().get(); }
void Plexa::setAuthService(std::shared_ptr<AuthService> service)
{
    // The teller is installed before the new service is stored; because it resolves the service
    // only when invoked, it uses the assigned one from then on.
    installEndedSessionTeller();
    slot<AuthService, buildAuth>().set(std::move(service));
}

std::shared_ptr<ScenarioService> Plexa::scenarioService() { return slot<ScenarioService, buildScenario>().get(); }
void Plexa::setScenarioService(std::shared_ptr<ScenarioService> service)
{
    slot<ScenarioService, buildScenario>().set(std::move(service));
}
std::shared_ptr<StoreService> Plexa::storeService() { return slot<StoreService, buildStore>().get(); }
void Plexa::setStoreService(std::shared_ptr<StoreService> service) { slot<StoreService, buildStore>().set(std::move(service)); }
std::shared_ptr<ThingService> Plexa::thingService() { return slot<ThingService, buildThing>().get(); }
void Plexa::setThingService(std::shared_ptr<ThingService> service) { slot<ThingService, buildThing>().set(std::move(service)); }
std::shared_ptr<ThingShapeService> Plexa::thingShapeService() { return slot<ThingShapeService, buildThingShape>().get(); }
void Plexa::setThingShapeService(std::shared_ptr<ThingShapeService> service)
{
    slot<ThingShapeService, buildThingShape>().set(std::move(service));
}

std::shared_ptr<HistoryService> Plexa::historyService() { return slot<HistoryService, buildHistory>().get(); }
void Plexa::setHistoryService(std::shared_ptr<HistoryService> service)
{
    slot<HistoryService, buildHistory>().set(std::move(service));
}
std::shared_ptr<CoverCacheService> Plexa::coverCacheService() { return slot<CoverCacheService, buildCoverCache>().get(); }
void Plexa::setCoverCacheService(std::shared_ptr<CoverCacheService> service)
{
    slot<CoverCacheService, buildCoverCache>().set(std::move(service));
}
std::shared_ptr<ScanService> Plexa::scanService() { return slot<ScanService, buildScan>().get(); }
void Plexa::setScanService(std::shared_ptr<ScanService> service) { slot<ScanService, buildScan>().set(std::move(service)); }

std::shared_ptr<ApplicationService> Plexa::applicationService()
{
    return slot<ApplicationService, buildApplication>().get();
}
void Plexa::setApplicationService(std::shared_ptr<ApplicationService> service)
{
    slot<ApplicationService, buildApplication>().set(std::move(service));
}

// Getter and setter name buildForm, so both reach the one form slot.
std::shared_ptr<FormService> Plexa::formService() { return slot<FormService, buildForm>().get(); }
void Plexa::setFormService(std::shared_ptr<FormService> service) { slot<FormService, buildForm>().set(std::move(service)); }

} // namespace plexa
