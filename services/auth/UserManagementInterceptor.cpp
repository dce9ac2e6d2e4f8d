#include "services/auth/UserManagementInterceptor.h"

#include "platform/dispatch/Clock.h"
#include "services/auth/AuthStatus.h"
#include "services/auth/TokenRefreshService.h"
#include "services/common/Keychain.h"

namespace plexa {

namespace {

void addBearerAndProceed(const std::shared_ptr<platform::graphql::RequestChain>& chain)
{
    if (AuthStatus::current()) {
        if (auto token = standardKeychain()->string("Authorization")) {
            chain->request().headers.set("Authorization", "Bearer " + *token);
        }
    }
    chain->proceed();
}

} // namespace

void UserManagementInterceptor::intercept(const std::shared_ptr<platform::graphql::RequestChain>& chain)
{
    auto status = AuthStatus::current();
    auto expiry = status ? status->expirationDate() : std::nullopt;
    if (!expiry || !(*expiry < platform::Clock::current()->now())) {
        addBearerAndProceed(chain);
        return;
    }
    auto service = tokenRefreshService();
    if (!service) {
        // Nobody can renew the token: the request would only be refused.
        chain->fail(platform::graphql::ClientError::withCustom(ServerError(ServerError::ServerErrorStatus::unauthorized)));
        return;
    }
    service->refreshToken([chain](std::expected<void, RefreshFailure> result) {
        if (result) {
            addBearerAndProceed(chain);
        } else if (result.error().server) {
            chain->fail(platform::graphql::ClientError::withCustom(*result.error().server));
        } else {
            chain->fail(platform::graphql::ClientError::withCustom(result.error().other));
        }
    });
}

} // namespace plexa
