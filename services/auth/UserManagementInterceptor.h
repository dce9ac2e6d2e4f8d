#pragma once
// The request step that keeps the bearer token fresh: before a GraphQL
// request leaves, an access token whose expiry date is strictly before now
// is renewed through the authentication service, then the stored token goes
// into the "Authorization" header. One refresh per request: requests that
// find the token expired together each start their own. A request that
// carries a bearer of its own (a sign-in reading its new user) keeps it, one
// whose own is empty (a sign-in's credentials) goes without; neither renews.

#include "platform/graphql/RequestChain.h"

namespace plexa {

class UserManagementInterceptor final : public platform::graphql::Interceptor {
public:
    void intercept(const std::shared_ptr<platform::graphql::RequestChain>& chain) override;
};

} // namespace plexa
