#pragma once
// What the request interceptor needs of the authentication service: renew
// the tokens. The interceptor looks the service up each time it needs it,
// never at construction, so the networking service, its clients and the
// authentication service (which itself sends through the networking
// service) can be built in any order.

#include <expected>
#include <functional>
#include <memory>
#include <optional>

#include "services/common/Error.h"
#include "services/common/ServerError.h"

namespace plexa {

// A failed refresh: the server error an authentication error wraps, or
// another error.
struct RefreshFailure {
    std::optional<ServerError> server;
    std::shared_ptr<const Error> other;
};

class TokenRefreshService {
public:
    virtual ~TokenRefreshService() = default;
    // Renews the stored tokens; the completion comes on the main queue.
    virtual void refreshToken(std::function<void(std::expected<void, RefreshFailure>)> completion) = 0;
};

using TokenRefreshServiceLookup = std::function<std::shared_ptr<TokenRefreshService>()>;

// Installed by whoever builds the authentication service; thread-safe.
void setTokenRefreshServiceLookup(TokenRefreshServiceLookup lookup);
// The service now, or nullptr when none is installed.
std::shared_ptr<TokenRefreshService> tokenRefreshService();

} // namespace plexa
