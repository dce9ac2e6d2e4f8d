/*
 * Builds a fresh list of request steps per operation, every step sharing the provider's one
 * session client and store; the destructor may cancel that client's transfers.
 */
#include "services/auth/NetworkInterceptorProvider.h"

#include "services/auth/UserManagementInterceptor.h"

namespace plexa {

NetworkInterceptorProvider::~NetworkInterceptorProvider()
{
    if (invalidateOnDeinit_) client_->invalidate();
}

std::vector<std::shared_ptr<platform::graphql::Interceptor>>
NetworkInterceptorProvider::interceptors(const platform::graphql::OperationRequest&)
{
    using namespace platform::graphql;
    // Steps run in list order, so the cache is read and the token set before the network fetch.
    return {
        std::make_shared<MaxRetryInterceptor>(3),
        std::make_shared<CacheReadInterceptor>(store_),
        std::make_shared<UserManagementInterceptor>(),
        std::make_shared<NetworkFetchInterceptor>(client_),
        std::make_shared<ResponseCodeInterceptor>(),
        std::make_shared<JSONResponseParsingInterceptor>(),
        std::make_shared<AutomaticPersistedQueryInterceptor>(),
        std::make_shared<CacheWriteInterceptor>(store_),
    };
}

} // namespace plexa
