#pragma once
// The GraphQL client's standard request steps and the session client that
// sends the HTTP requests.

#include "platform/graphql/RequestChain.h"
#include "platform/net/HTTPClient.h"

#include <memory>
#include <mutex>
#include <set>

namespace platform::graphql {

// Sends HTTP requests through the shared HTTP client, calling back on its own
// serial queue. `invalidate` cancels what is running and refuses new work.
class SessionClient {
 public:
  SessionClient();
  ~SessionClient();

  // The completion gets cancelled at once when the session is invalidated.
  HTTPTask send(HTTPRequest request, HTTPCompletion completion);
  void invalidate();

 private:
  DispatchQueue callbackQueue_;
  struct Running;
  std::shared_ptr<Running> running_;
};

// Fails the request when it has run more than `maxRetries` times again.
class MaxRetryInterceptor final : public Interceptor {
 public:
  explicit MaxRetryInterceptor(int maxRetries = 3) : maxRetries_(maxRetries) {}
  void intercept(const std::shared_ptr<RequestChain>& chain) override;

 private:
  int maxRetries_;
  int runs_ = 0;
};

// Answers queries from the store as the cache policy allows.
class CacheReadInterceptor final : public Interceptor {
 public:
  explicit CacheReadInterceptor(std::shared_ptr<NormalizedStore> store) : store_(std::move(store)) {}
  void intercept(const std::shared_ptr<RequestChain>& chain) override;

 private:
  std::shared_ptr<NormalizedStore> store_;
};

// Sends the request; a transfer failure fails the chain with a network error.
class NetworkFetchInterceptor final : public Interceptor {
 public:
  explicit NetworkFetchInterceptor(std::shared_ptr<SessionClient> client) : client_(std::move(client)) {}
  void intercept(const std::shared_ptr<RequestChain>& chain) override;

 private:
  std::shared_ptr<SessionClient> client_;
};

// A status outside 2xx fails the chain with the response (and its bytes).
class ResponseCodeInterceptor final : public Interceptor {
 public:
  void intercept(const std::shared_ptr<RequestChain>& chain) override;
};

// Reads the body as a GraphQL answer: a JSON object with "data" checked
// against the operation's selections and an optional "errors" list.
class JSONResponseParsingInterceptor final : public Interceptor {
 public:
  void intercept(const std::shared_ptr<RequestChain>& chain) override;
};

// Automatic persisted queries; the clients send full documents, so this step
// only hands the request on.
class AutomaticPersistedQueryInterceptor final : public Interceptor {
 public:
  void intercept(const std::shared_ptr<RequestChain>& chain) override;
};

// Writes the answer's data to the store (unless the policy forbids) and
// gives the result.
class CacheWriteInterceptor final : public Interceptor {
 public:
  // Made as its request is sent: the store's clears from then on drop the answer.
  explicit CacheWriteInterceptor(std::shared_ptr<NormalizedStore> store)
      : store_(std::move(store)), generation_(store_->generation()) {}
  void intercept(const std::shared_ptr<RequestChain>& chain) override;

 private:
  std::shared_ptr<NormalizedStore> store_;
  std::uint64_t generation_;
};

// Parses an answer body; exposed for the multipart road, which reads its
// answers the same way.
std::expected<GraphQLResult, ClientError> parseResponse(const std::string& body, const OperationRequest& operation);
std::vector<GraphQLError> parseErrors(const nlohmann::json& errors);

}  // namespace platform::graphql
