#pragma once
// A GraphQL client for one endpoint: queries and mutations go out as an HTTP
// POST of {"query", "operationName", "variables"} through the interceptor
// chain of its transport, and answers are kept in a normalized store that
// several clients may share.

#include "platform/graphql/RequestChain.h"

#include <functional>
#include <memory>
#include <string>

namespace platform::graphql {

// Builds each request (endpoint, headers, JSON body, then whatever
// `prepareRequest` sets, such as the bounds of its answer) and runs it
// through the steps of the provider.
class RequestChainNetworkTransport {
 public:
  RequestChainNetworkTransport(std::shared_ptr<InterceptorProvider> provider, std::string endpointURL,
                               HTTPHeaders additionalHeaders = {},
                               std::function<void(HTTPRequest&)> prepareRequest = nullptr);

  // The handler runs on `queue`.
  std::shared_ptr<Cancellable> send(OperationRequest operation, CachePolicy cachePolicy, DispatchQueue queue,
                                    ResultHandler handler) const;

  const std::string& endpointURL() const { return endpointURL_; }
  const HTTPHeaders& additionalHeaders() const { return additionalHeaders_; }

 private:
  std::shared_ptr<InterceptorProvider> provider_;
  std::string endpointURL_;
  HTTPHeaders additionalHeaders_;
  std::function<void(HTTPRequest&)> prepareRequest_;
};

// The JSON body of an operation, members in that order.
std::string requestBody(const OperationRequest& operation);

class GraphQLClient {
 public:
  GraphQLClient(std::shared_ptr<RequestChainNetworkTransport> transport, std::shared_ptr<NormalizedStore> store)
      : transport_(std::move(transport)), store_(std::move(store)) {}

  std::shared_ptr<Cancellable> fetch(OperationRequest query, CachePolicy cachePolicy, DispatchQueue queue,
                                     ResultHandler handler) const;
  // Mutations always reach the server; their data is written to the store.
  std::shared_ptr<Cancellable> perform(OperationRequest mutation, DispatchQueue queue, ResultHandler handler) const;

  const RequestChainNetworkTransport& transport() const { return *transport_; }
  const std::shared_ptr<NormalizedStore>& store() const { return store_; }

 private:
  std::shared_ptr<RequestChainNetworkTransport> transport_;
  std::shared_ptr<NormalizedStore> store_;
};

}  // namespace platform::graphql
