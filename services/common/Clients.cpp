/*
 * Builds GraphQL clients on demand and caches them by service, then by endpoint text, all under
 * one mutex. Every client gets its own transport, which carries the registry's headers plus
 * X-Application and applies the platform's request bounds. The interceptor provider and normalized
 * store made in the constructor are shared by all clients. Each lookup first checks the session
 * stamp, so a new session never sees the last one's records.
 */
#include "services/common/Clients.h"

#include "platform/net/ServiceRequestBounds.h"
#include "services/common/ApplicationIdentifier.h"
#include "services/auth/NetworkInterceptorProvider.h"

namespace plexa {

Clients::Clients(std::string defaultTenant, std::string baseUrl, platform::HTTPHeaders headers)
    : defaultTenant_(std::move(defaultTenant)),
      baseUrl_(std::move(baseUrl)),
      headers_(std::move(headers)),
      store_(std::make_shared<platform::graphql::NormalizedStore>())
{
    interceptorProvider_ = std::make_shared<NetworkInterceptorProvider>(
        std::make_shared<platform::graphql::SessionClient>(), store_, true);
}

std::string Clients::baseUrl() const
{
    std::lock_guard lock(mutex_);
    return baseUrl_;
}

void Clients::setBaseUrl(std::string baseUrl)
{
    std::lock_guard lock(mutex_);
    baseUrl_ = std::move(baseUrl);
}

std::shared_ptr<platform::graphql::GraphQLClient> Clients::client(const Service& service, const Tenant& tenant)
{
    // Resolved before locking because the default tenant is const.
    const auto tenantName = tenant.resolved(defaultTenant_);
    std::lock_guard lock(mutex_);
    if (!session_.isCurrent()) {
        store_->clear();
        session_ = SessionStamp();
    }
    const auto endpoint = service.url(baseUrl_, tenantName);
    // When there is no endpoint, nothing is cached, so a later call tries again.
    if (!endpoint) return nullptr;
    auto& byEndpoint = clients_[service];
    if (auto it = byEndpoint.find(*endpoint); it != byEndpoint.end()) return it->second;
    platform::HTTPHeaders headers = headers_;
    headers.set("X-Application", applicationIdentifier());
    auto transport = std::make_shared<platform::graphql::RequestChainNetworkTransport>(
        interceptorProvider_, *endpoint, headers, platform::applyServiceRequestBounds);
    auto client = std::make_shared<platform::graphql::GraphQLClient>(std::move(transport), store_);
    byEndpoint.emplace(*endpoint, client);
    return client;
}

} // namespace plexa
