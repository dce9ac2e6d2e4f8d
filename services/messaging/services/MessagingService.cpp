/*
 * Convenience operations built on the abstract calls: registration with its outcome ignored, and
 * token removal as an installation lookup followed by removeToken.
 */
#include "services/messaging/services/MessagingService.h"

#include "services/api/InstallationAPI.h"

namespace plexa {

void MessagingService::register_(const std::optional<NotificationTokenType>& tokenType,
                                 const std::optional<std::string>& token)
{
    // An empty completion satisfies the three-argument call while discarding its result.
    register_(tokenType, token, [](std::expected<void, ServerError>) {});
}

void MessagingService::remove(const NotificationTokenType& tokenType, Completion completion)
{
    // The service stays alive until the lookup answers (when it is shared).
    getInstallation([self = weak_from_this().lock(), service = this, tokenType,
                     completion = std::move(completion)](std::expected<std::string, ServerError> found) {
        // A failed lookup goes straight to the completion, and removeToken is not called.
        if (!found) {
            if (completion) completion(std::unexpected(found.error()));
            return;
        }
        service->removeToken(tokenType, *found, completion);
    });
}

} // namespace plexa
