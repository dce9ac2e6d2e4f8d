#pragma once
// Registration of the device's push installation with the platform's
// installation service. The user service re-registers (with neither token
// type nor token) after each sign-in and at sign-out.

#include <optional>
#include <string>

namespace plexa {

class NotificationTokenType;

class MessagingService {
public:
    virtual ~MessagingService() = default;

    // Registers the installation with the token, when given; the outcome
    // is only logged. No result and no completion.
    virtual void register_(const std::optional<NotificationTokenType>& tokenType, const std::optional<std::string>& token) = 0;
};

} // namespace plexa
