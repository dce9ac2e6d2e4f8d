#include "services/auth/UserManagementInterceptor.h"

#include "platform/dispatch/Clock.h"
#include "services/auth/AuthStatus.h"
#include "services/auth/SessionErrors.h"
#include "services/auth/TokenRefreshService.h"
#include "platform/security/AppKeychains.h"

namespace plexa {

namespace {

// A session that cannot be read is said as such: sent without its bearer,
// the request would be refused and its renewal would end the session.
void failUnread(const std::shared_ptr<platform::graphql::RequestChain>& chain)
{
    chain->fail(platform::graphql::ClientError::withCustom(unreadSessionServerError()));
}

// The stored session's bearer, by the one rule of every request
// (platform::sessionBearer).
void addBearerAndProceed(const std::shared_ptr<platform::graphql::RequestChain>& chain)
{
    const auto bearer = platform::sessionBearer();
    if (!bearer) return failUnread(chain);
    if (*bearer) chain->request().headers.set("Authorization", **bearer);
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
    std::optional<TimePoint> expiry;
    if (status) {
        auto stored = status->expirationDate();
        if (!stored) return failUnread(chain);
        expiry = *stored;
    }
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
