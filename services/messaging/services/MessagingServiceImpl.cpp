/*
 * Implements the messaging service over the networking layer. Registration, token removal and
 * installation lookup go to the installation service, keyed by the device id and the current
 * application's id. In-app message matching sends a context built from the device, the location
 * and the signed-in user. Answers arrive on the main queue, failures reach callers as ServerError,
 * and a missing device id fails on the main queue without sending anything.
 */
#include "services/messaging/services/MessagingServiceImpl.h"

#include <chrono>

#include "platform/dispatch/DispatchQueue.h"
#include "services/api/InstallationAPI.h"
#include "services/common/DeviceService.h"
#include "services/common/Log.h"
#include "services/common/Networking.h"
#include "services/common/User.h"
#include "services/location/LocationService.h"
#include "services/messaging/services/Application.h"
#include "services/messaging/views/AppMessage.h"

namespace plexa {

namespace {

// The optional debug form of a logged value: Optional(APNS), Optional("0aff"), nil.
std::string optionalDebugForm(const std::optional<NotificationTokenType>& tokenType)
{
    return tokenType ? "Optional(" + tokenType->rawValue() + ")" : "nil";
}

std::string optionalDebugForm(const std::optional<std::string>& text)
{
    // Quotes and backslashes are escaped with a backslash, so the text a"b is logged as
    // Optional("a\"b").
    if (!text) return "nil";
    std::string quoted = "Optional(\"";
    for (char c : *text) {
        if (c == '"' || c == '\\') quoted += '\\';
        quoted += c;
    }
    return quoted + "\")";
}

// A device that could not keep its identifier has none to register or look
// up an installation under (one made for the request would be another at the
// next): nothing is sent, and the caller hears it on the main queue, as it
// hears an answer.
template <class Done>
void failWithoutDeviceId(const Done& completion)
{
    // An empty completion means nobody listens, so no main-queue work is queued.
    if (!completion) return;
    platform::DispatchQueue::main().async([completion] {
        // The completion is captured by copy, so it stays valid after the caller has returned.
        completion(std::unexpected(ServerError::unknown(std::make_shared<UnkeptDeviceIdentifierError>())));
    });
}

} // namespace

MessagingServiceImpl::MessagingServiceImpl(std::shared_ptr<Networking> networking,
                                           std::shared_ptr<DeviceService> deviceService,
                                           std::shared_ptr<LocationService> locationService)
    : networking_(std::move(networking)), deviceService_(std::move(deviceService)),
      locationService_(std::move(locationService))
{
}

void MessagingServiceImpl::register_(const std::optional<NotificationTokenType>& tokenType,
                                     const std::optional<std::string>& token, Completion completion)
{
    if (!deviceService_) return;
    // Built before the request so the same text appears in the warning, the failure line and the
    // success line.
    const auto described = optionalDebugForm(tokenType) + " and " + optionalDebugForm(token) + ".";
    const auto deviceId = deviceService_->deviceId();
    if (!deviceId) {
        Log("Failed register installation device with " + described, LogLevel::warning, __FILE__, __LINE__,
            "register(_:token:_:)");
        // The missing id is logged as a failed registration here too, then reported through the
        // completion asynchronously.
        return failWithoutDeviceId(completion);
    }
    (void)networking_->perform<RegisterInstallationMutation>(
        Service::Case::installation, Tenant::Case::automatic,
        RegisterInstallationMutation(*deviceId, Application::current()->id(), tokenType, token),
        platform::DispatchQueue::main(),
        [described, completion = std::move(completion)](std::expected<RegisterInstallationMutation::Data, ServerError> result) {
            // Failures are logged as warnings and successes only at debug level; a set completion
            // gets the error or an empty success.
            if (!result) {
                Log("Failed register installation device with " + described, LogLevel::warning, __FILE__, __LINE__,
                    "register(_:token:_:)");
                if (completion) completion(std::unexpected(result.error()));
                return;
            }
            Log("Successful register device with " + described, LogLevel::debug, __FILE__, __LINE__,
                "register(_:token:_:)");
            if (completion) completion({});
        });
}

// Unlike register_ and getInstallation, removal needs no device id, because the installation id
// comes from the caller.
void MessagingServiceImpl::removeToken(const NotificationTokenType& tokenType, const std::string& installationId,
                                       Completion completion)
{
    (void)networking_->perform<RemoveTokenFromInstallationMutation>(
        Service::Case::installation, Tenant::Case::automatic, RemoveTokenFromInstallationMutation(installationId, tokenType),
        platform::DispatchQueue::main(),
        [completion = std::move(completion)](std::expected<RemoveTokenFromInstallationMutation::Data, ServerError> result) {
            // A missing completion drops the answer; otherwise only success or the server error is
            // passed, and the mutation's data is not read.
            if (!completion) return;
            if (!result) return completion(std::unexpected(result.error()));
            completion({});
        });
}

void MessagingServiceImpl::getInstallation(InstallationCompletion completion)
{
    if (!deviceService_) return;
    const auto deviceId = deviceService_->deviceId();
    // Without a device id the lookup fails on the main queue without sending. The query uses no
    // tenant, unlike registration and removal, and always asks the server.
    if (!deviceId) return failWithoutDeviceId(completion);
    (void)networking_->fetch<GetInstallationByDeviceAndAppQuery>(
        Service::Case::installation, Tenant::Case::none,
        GetInstallationByDeviceAndAppQuery(*deviceId, Application::current()->id()),
        platform::DispatchQueue::main(), platform::graphql::CachePolicy::fetchIgnoringCacheData,
        [completion = std::move(completion)](std::expected<GetInstallationByDeviceAndAppQuery::Data, ServerError> result) {
            if (!completion) return;
            if (!result) return completion(std::unexpected(result.error()));
            const auto installation = result->installation();
            // An installation without its id is no installation either.
            auto id = installation ? installation->fragments().installationFragment().id() : std::unexpected(DecodingError::keyNotFound("installation"));
            // A missing installation and an id that fails to decode both reach the caller as
            // emptyResponse, and the decoding detail is not passed on.
            if (!id) return completion(std::unexpected(ServerError(ServerError::ServerErrorStatus::emptyResponse)));
            completion(std::move(*id));
        });
}

void MessagingServiceImpl::setAppMessageHandler(AppMessageHandler handler) { onAppMessageEvent_ = std::move(handler); }

// Once removed, later answers are dropped, including those of requests already sent.
void MessagingServiceImpl::removeAppMessageHandler() { onAppMessageEvent_ = nullptr; }

void MessagingServiceImpl::matchingAppMessage(const nlohmann::json& context, const std::optional<std::string>& vxcode)
{
    // For a context JSON::make rejects, no request is made and the handler hears nothing.
    const auto json = JSON::make(context);
    if (!json) return;
    auto appMessageContext = makeAppMessageContext(json, vxcode);
    // The device language is sent when known; without a device service, or with an empty language,
    // en is used.
    std::string language = deviceService_ ? deviceService_->language() : std::string();
    if (language.empty()) language = "en";
    using AppMessageAPI::MatchingAppMessageQuery;
    // A service gone before the answer drops it.
    const std::weak_ptr<MessagingService> weakSelf = weak_from_this();
    (void)networking_->fetch<MatchingAppMessageQuery>(
        Service::Case::appmessage, Tenant::Case::automatic, MatchingAppMessageQuery(appMessageContext, language),
        platform::DispatchQueue::main(), platform::graphql::CachePolicy::fetchIgnoringCacheData,
        [weakSelf, appMessageContext, vxcode](std::expected<MatchingAppMessageQuery::Data, ServerError> result) {
            // The handler stored when the answer arrives; none: the answer is dropped.
            const auto service = std::static_pointer_cast<MessagingServiceImpl>(weakSelf.lock());
            if (!service || !service->onAppMessageEvent_) return;
            // Copied before the call, so the handler can replace or remove itself without
            // destroying the function that is running.
            const auto handler = service->onAppMessageEvent_;
            if (!result) return handler(std::unexpected(result.error()));
            const auto matched = result->matchingAppMessage();
            // A missing match and a match AppMessage::init cannot read are both reported as
            // emptyResponse.
            auto message = matched ? AppMessage::init(*matched, appMessageContext, vxcode) : std::nullopt;
            if (!message) return handler(std::unexpected(ServerError(ServerError::ServerErrorStatus::emptyResponse)));
            handler(std::move(*message));
        });
}

AppMessageAPI::AppMessageContext MessagingServiceImpl::makeAppMessageContext(const std::shared_ptr<JSON>& context,
                                                                             const std::optional<std::string>& vxcode) const
{
    using namespace AppMessageAPI;
    // Location stays null unless a location service has a current position. Latitude and longitude
    // are then always sent, and altitude and both accuracies each go through valueOrNull.
    Nullable<GeoLocationData> location = plexa::null;
    if (const auto current = locationService_ ? locationService_->currentLocation() : nullptr) {
        GeoLocationData data(current->latitude, current->longitude);
        data.setAltitude(Nullable<double>::valueOrNull(current->altitude));
        data.setHorizontalAccuracy(Nullable<double>::valueOrNull(current->horizontalAccuracy));
        data.setVerticalAccuracy(Nullable<double>::valueOrNull(current->verticalAccuracy));
        location = Nullable<GeoLocationData>(data);
    }
    // Without a device service the system info still names ios but carries an empty version and a
    // null build and language.
    SystemInfoData systemInfo = deviceService_
        ? SystemInfoData(SystemType::ios, deviceService_->systemVersion(),
                         Nullable<std::string>::valueOrNull(deviceService_->systemBuild()), deviceService_->language())
        : SystemInfoData(SystemType::ios, {}, plexa::null, plexa::null);
    // The user id is null when nobody is signed in, and the timestamp is taken when the context is
    // built, not when the answer comes.
    const auto user = User::current();
    return AppMessageContext(Application::current()->id(), std::chrono::system_clock::now(),
                             Nullable<std::string>::valueOrNull(vxcode),
                             Nullable<std::string>::valueOrNull(user ? user->id() : std::nullopt), location,
                             systemInfo, context);
}

} // namespace plexa
