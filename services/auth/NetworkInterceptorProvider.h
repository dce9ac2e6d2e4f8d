#pragma once
// The request steps of every GraphQL client of the registry, in this order:
// retry limit (3), cache read, token refresh and bearer header, network
// fetch, response-code check, parsing, persisted queries, cache write.

#include <memory>

#include "platform/graphql/StandardInterceptors.h"

namespace plexa {

class NetworkInterceptorProvider final : public platform::graphql::InterceptorProvider {
public:
    // With `shouldInvalidateClientOnDeinit`, the session client's running
    // transfers are cancelled when the provider goes.
    NetworkInterceptorProvider(std::shared_ptr<platform::graphql::SessionClient> client,
                               std::shared_ptr<platform::graphql::NormalizedStore> store,
                               bool shouldInvalidateClientOnDeinit = true)
        : client_(std::move(client)), store_(std::move(store)), invalidateOnDeinit_(shouldInvalidateClientOnDeinit)
    {
    }
    ~NetworkInterceptorProvider() override;

    std::vector<std::shared_ptr<platform::graphql::Interceptor>>
    interceptors(const platform::graphql::OperationRequest& operation) override;

    const std::shared_ptr<platform::graphql::SessionClient>& client() const { return client_; }
    const std::shared_ptr<platform::graphql::NormalizedStore>& store() const { return store_; }

private:
    std::shared_ptr<platform::graphql::SessionClient> client_;
    std::shared_ptr<platform::graphql::NormalizedStore> store_;
    bool invalidateOnDeinit_;
};

} // namespace plexa
