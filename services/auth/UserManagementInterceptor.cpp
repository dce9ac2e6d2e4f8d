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
    // A request that names its own bearer keeps it, or goes without one
    // when it names an empty one; the stored session plays no part.
    if (const auto own = chain->request().headers.value("Authorization")) {
        if (own->empty()) chain->request().headers.remove("Authorization");
        chain->proceed();
        return;
    }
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
