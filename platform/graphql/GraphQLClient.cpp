/*
 * Turns an operation into an HTTP POST and starts a request chain for it. The transport sets the
 * client's headers, then the operation's own, then the JSON content type, lets `prepareRequest`
 * change the request, and encodes the body. A chain is made even when encoding fails, with no
 * steps, so that failure reaches the handler on its queue by the same path as any other outcome.
 * `fetch` passes the caller's cache policy through; `perform` marks the operation a mutation and
 * always uses fetchIgnoringCacheData.
 */
#include "platform/graphql/GraphQLClient.h"

namespace platform::graphql {

RequestChainNetworkTransport::RequestChainNetworkTransport(std::shared_ptr<InterceptorProvider> provider,
                                                           std::string endpointURL, HTTPHeaders additionalHeaders,
                                                           std::function<void(HTTPRequest&)> prepareRequest)
    : provider_(std::move(provider)),
      endpointURL_(std::move(endpointURL)),
      additionalHeaders_(std::move(additionalHeaders)),
      prepareRequest_(std::move(prepareRequest)) {}

// ordered_json keeps insertion order, so the body reads query, operationName, variables; dump
// throws on text that is not UTF-8, which send catches.
std::string requestBody(const OperationRequest& operation) {
  nlohmann::ordered_json body;
  body["query"] = operation.document;
  // An anonymous operation has no name to send.
  body["operationName"] = operation.operationName.empty() ? nlohmann::ordered_json() : nlohmann::ordered_json(operation.operationName);
  body["variables"] = operation.variables;
  return body.dump();
}

std::shared_ptr<Cancellable> RequestChainNetworkTransport::send(OperationRequest operation, CachePolicy cachePolicy,
                                                                DispatchQueue queue, ResultHandler handler) const {
  HTTPRequest request(endpointURL_, "POST");
  // The operation's headers are set after the client's, so a name both give takes the operation's
  // value; Content-Type comes after both, and only prepareRequest can change it.
  for (const auto& [name, value] : additionalHeaders_.fields()) request.headers.set(name, value);
  for (const auto& [name, value] : operation.headers.fields()) request.headers.set(name, value);
  request.headers.set("Content-Type", "application/json");
  if (prepareRequest_) prepareRequest_(request);
  // A read may go out again when its connection dies before any answer; a
  // mutation is sent once.
  request.resendable = operation.type == OperationType::query;
  std::optional<ClientError> failure;
  try {
    request.body = requestBody(operation);
  } catch (const nlohmann::json::exception& error) {
    // Text that is not UTF-8 cannot be sent as JSON.
    failure = ClientError::couldNotConvert(std::string("the request cannot be encoded: ") + error.what());
  }
  // With a failed encoding the provider is never asked for steps, so it never sees an operation
  // that cannot be sent.
  auto steps = failure ? std::vector<std::shared_ptr<Interceptor>>{} : provider_->interceptors(operation);
  // Made with make_shared: the chain's steps and deliveries call shared_from_this, which needs a
  // shared owner.
  auto chain = std::make_shared<RequestChain>(std::move(steps), std::move(operation), std::move(request), cachePolicy,
                                              std::move(queue), std::move(handler));
  if (failure) {
    chain->fail(std::move(*failure));
  } else {
    chain->kickoff();
  }
  return chain;
}

std::shared_ptr<Cancellable> GraphQLClient::fetch(OperationRequest query, CachePolicy cachePolicy, DispatchQueue queue,
                                                  ResultHandler handler) const {
  return transport_->send(std::move(query), cachePolicy, std::move(queue), std::move(handler));
}

std::shared_ptr<Cancellable> GraphQLClient::perform(OperationRequest mutation, DispatchQueue queue,
                                                    ResultHandler handler) const {
  // Set here whatever the caller passed, so the chain's records start at MUTATION_ROOT and the
  // request is not marked resendable.
  mutation.type = OperationType::mutation;
  return transport_->send(std::move(mutation), CachePolicy::fetchIgnoringCacheData, std::move(queue),
                          std::move(handler));
}

}  // namespace platform::graphql
