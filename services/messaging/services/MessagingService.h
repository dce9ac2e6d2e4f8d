#pragma once
// The device's push installation with the platform's installation service,
// and the in-app message the platform matches for a context. The user
// service re-registers (with neither token type nor token) after each
// sign-in and at sign-out.

#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "services/common/ServerError.h"

namespace plexa {

class NotificationTokenType;
struct AppMessage;

// Held by std::shared_ptr: an operation in flight keeps its service alive.
class MessagingService : public std::enable_shared_from_this<MessagingService> {
public:
    using Completion = std::function<void(std::expected<void, ServerError>)>;
    using InstallationCompletion = std::function<void(std::expected<std::string, ServerError>)>;
    using AppMessageHandler = std::function<void(std::expected<AppMessage, ServerError>)>;

    virtual ~MessagingService() = default;

    // Registers the installation with the token, when given.
    virtual void register_(const std::optional<NotificationTokenType>& tokenType, const std::optional<std::string>& token,
                           Completion completion) = 0;
    virtual void removeToken(const NotificationTokenType& tokenType, const std::string& installationId,
                             Completion completion) = 0;
    // The id of the device's installation.
    virtual void getInstallation(InstallationCompletion completion) = 0;
    // The handler the matched in-app messages go to, replacing any earlier one.
    virtual void setAppMessageHandler(AppMessageHandler handler) = 0;
    virtual void removeAppMessageHandler() = 0;
    // Asks for the message matching the context (a list or a string-keyed
    // object; anything else is ignored); the answer goes to the handler
    // stored when it arrives.
    virtual void matchingAppMessage(const nlohmann::json& context, const std::optional<std::string>& vxcode) = 0;

    // Registers and ignores the outcome.
    void register_(const std::optional<NotificationTokenType>& tokenType, const std::optional<std::string>& token);
    // Removes the token from the device's installation, once it is found.
    void remove(const NotificationTokenType& tokenType, Completion completion);
};

} // namespace plexa
