#pragma once
// The messaging service over the networking layer: RegisterInstallation,
// RemoveTokenFromInstallation and GetInstallationByDeviceAndApp on the
// installation service, MatchingAppMessage on the in-app message service.
// Every answer arrives on the main queue, where the handler is read.

#include <memory>

#include "services/api/AppMessageAPI.h"
#include "services/messaging/services/MessagingService.h"

namespace plexa {

class Networking;
class DeviceService;
class LocationService;

class MessagingServiceImpl : public MessagingService {
public:
    MessagingServiceImpl(std::shared_ptr<Networking> networking, std::shared_ptr<DeviceService> deviceService,
                         std::shared_ptr<LocationService> locationService);

    using MessagingService::register_;
    // Without a device service nothing is sent and the completion is not called.
    void register_(const std::optional<NotificationTokenType>& tokenType, const std::optional<std::string>& token,
                   Completion completion) override;
    void removeToken(const NotificationTokenType& tokenType, const std::string& installationId,
                     Completion completion) override;
    // Without a device service nothing is sent and the completion is not called.
    void getInstallation(InstallationCompletion completion) override;

    const AppMessageHandler& onAppMessageEvent() const { return onAppMessageEvent_; }
    void setOnAppMessageEvent(AppMessageHandler handler) { onAppMessageEvent_ = std::move(handler); }
    void setAppMessageHandler(AppMessageHandler handler) override;
    void removeAppMessageHandler() override;
    void matchingAppMessage(const nlohmann::json& context, const std::optional<std::string>& vxcode) override;

    // The context sent with MatchingAppMessage: application, now, code, the
    // signed-in user's id, the current location and the system information.
    virtual AppMessageAPI::AppMessageContext makeAppMessageContext(const std::shared_ptr<JSON>& context,
                                                                   const std::optional<std::string>& vxcode) const;

private:
    const std::shared_ptr<Networking> networking_;
    const std::shared_ptr<DeviceService> deviceService_;
    const std::shared_ptr<LocationService> locationService_;
    AppMessageHandler onAppMessageEvent_;
};

} // namespace plexa
