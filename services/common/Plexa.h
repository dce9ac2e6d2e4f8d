#pragma once
// The entry point of the services library: the start-up configuration and one
// lazily built, replaceable instance per service. Nothing is built when the
// library loads or in `initialize`; each service is built on the first access
// to its static (read or assignment), once per process even when threads race,
// from the configuration recorded at that moment and the services it depends
// on. Assigning a service replaces it for every service built afterwards.

#include <memory>
#include <optional>
#include <string>

#include "services/common/CachePolicy.h"
#include "services/common/UserResponseOptions.h"

namespace plexa {

class Networking;
class DeviceService;
class LocationService;
class DataService;
class FileDownloadService;
class UserService;
class AuthService;
class ScenarioService;
class StoreService;
class MessagingService;
class ThingService;
class ThingShapeService;
class HistoryService;
class CoverCacheService;
class ScanService;
class ApplicationService;
class FormService;

class Plexa {
public:
    Plexa() = delete;

    // Records the tenant and the base URL when given, then points the default
    // event collector at the base URL without its "%@" placeholder, followed
    // by "api/event-collector/v1". An address that is not a valid URL leaves
    // the collector as it was.
    static void initialize(const std::optional<std::string>& tenant, const std::optional<std::string>& apiUrl);
    // What `initialize` does but the event collector, for a program that
    // posts no events: records the tenant and the base URL when given, and
    // has the end of every session this process ends (a leftover the restore
    // removes, an ended session whose removal was still owed and that a
    // sign-in replaces, a grant a sign-in could not store) told to the
    // identity server of its realm by the authentication service the facade
    // holds then. A live session a sign-in replaces is not told.
    static void configure(const std::optional<std::string>& tenant, const std::optional<std::string>& apiUrl);
    // Whether an end of a session told to the identity server is still
    // unanswered. A program about to end runs the main queue until none is,
    // so that no end goes untold with the process; each is bounded by its
    // request's deadline.
    static bool endedSessionNoticesPending();

    // Configuration, read by the builders when they run.
    static std::string apiUrl();
    static void setApiUrl(std::string apiUrl);
    static std::string defaultTenant();
    static void setDefaultTenant(std::string tenant);
    static std::string formDefaultReportName();
    static void setFormDefaultReportName(std::string name);
    static bool isHistoryUniqueByUser();
    static void setIsHistoryUniqueByUser(bool unique);
    static bool showFallbackCover();
    static void setShowFallbackCover(bool show);
    static CachePolicy scanCachePolicy();
    static void setScanCachePolicy(CachePolicy policy);
    static UserResponseOptions userResponseOptions();
    static void setUserResponseOptions(UserResponseOptions options);

    // Services, in their builders' dependency order.
    static std::shared_ptr<Networking> networkingService();
    static void setNetworkingService(std::shared_ptr<Networking> service);
    static std::shared_ptr<DeviceService> deviceService();
    static void setDeviceService(std::shared_ptr<DeviceService> service);
    static std::shared_ptr<LocationService> locationService();
    static void setLocationService(std::shared_ptr<LocationService> service);
    static std::shared_ptr<DataService> dataService();
    static void setDataService(std::shared_ptr<DataService> service);
    static std::shared_ptr<FileDownloadService> downloadService();
    static void setDownloadService(std::shared_ptr<FileDownloadService> service);
    // Built from the networking, device and location services.
    static std::shared_ptr<MessagingService> messagingService();
    static void setMessagingService(std::shared_ptr<MessagingService> service);
    static std::shared_ptr<UserService> userService();
    static void setUserService(std::shared_ptr<UserService> service);
    // Also the service that renews tokens for the networking service's requests.
    static std::shared_ptr<AuthService> authService();
    static void setAuthService(std::shared_ptr<AuthService> service);
    static std::shared_ptr<ScenarioService> scenarioService();
    static void setScenarioService(std::shared_ptr<ScenarioService> service);
    static std::shared_ptr<StoreService> storeService();
    static void setStoreService(std::shared_ptr<StoreService> service);
    static std::shared_ptr<ThingService> thingService();
    static void setThingService(std::shared_ptr<ThingService> service);
    static std::shared_ptr<ThingShapeService> thingShapeService();
    static void setThingShapeService(std::shared_ptr<ThingShapeService> service);
    static std::shared_ptr<HistoryService> historyService();
    static void setHistoryService(std::shared_ptr<HistoryService> service);
    // Used by the library's own services only.
    static std::shared_ptr<CoverCacheService> coverCacheService();
    static void setCoverCacheService(std::shared_ptr<CoverCacheService> service);
    static std::shared_ptr<ScanService> scanService();
    static void setScanService(std::shared_ptr<ScanService> service);
    // Built from the networking service.
    static std::shared_ptr<ApplicationService> applicationService();
    static void setApplicationService(std::shared_ptr<ApplicationService> service);
    // Built from the networking, location and local database services.
    static std::shared_ptr<FormService> formService();
    static void setFormService(std::shared_ptr<FormService> service);
};

} // namespace plexa
