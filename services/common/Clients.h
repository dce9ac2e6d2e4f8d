#pragma once
// The registry of GraphQL clients: one client per service and endpoint, made
// on first use and kept, all sharing one normalized store and one
// interceptor provider.

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "platform/graphql/GraphQLClient.h"
#include "services/common/Service.h"
#include "services/common/SignedInUser.h"

namespace plexa {

class Clients {
public:
    // `headers` go on every request of every client (before the request's own).
    Clients(std::string defaultTenant, std::string baseUrl, platform::HTTPHeaders headers = {});

    // The client of the service's endpoint for the tenant (resolved against
    // the registry's default tenant), or nullptr when no endpoint can be
    // made for that tenant. What the clients cached is another person's
    // once the signed-in session has ended (SessionStamp): the store is
    // emptied first.
    std::shared_ptr<platform::graphql::GraphQLClient> client(const Service& service, const Tenant& tenant);

    const std::string& defaultTenant() const { return defaultTenant_; }
    std::string baseUrl() const;
    void setBaseUrl(std::string baseUrl);
    const std::shared_ptr<platform::graphql::NormalizedStore>& store() const { return store_; }
    const std::shared_ptr<platform::graphql::InterceptorProvider>& interceptorProvider() const
    {
        return interceptorProvider_;
    }

private:
    const std::string defaultTenant_;
    std::string baseUrl_;
    const platform::HTTPHeaders headers_;
    std::shared_ptr<platform::graphql::InterceptorProvider> interceptorProvider_;
    std::shared_ptr<platform::graphql::NormalizedStore> store_;
    mutable std::mutex mutex_;
    // The session the store's records belong to.
    SessionStamp session_;
    std::unordered_map<Service, std::map<std::string, std::shared_ptr<platform::graphql::GraphQLClient>>> clients_;
};

} // namespace plexa
