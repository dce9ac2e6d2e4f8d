#pragma once
// The interceptor chain that carries one GraphQL request: an ordered list of
// request steps, each ending by handing the request on (`proceed`), by
// failing it (`fail`) or by giving a result (`returnValue`).
//
// The chain calls the request's handler on the caller's queue: once per
// answer, and only once in all except for returnCacheDataAndFetch, which may
// give the stored data first. After `cancel` it calls nothing more. The
// handler is also released on that queue.

#include "platform/dispatch/DispatchQueue.h"
#include "platform/graphql/GraphQLRequest.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace platform::graphql {

class RequestChain;

// A handle that stops a running request.
class Cancellable {
 public:
  virtual ~Cancellable() = default;
  virtual void cancel() = 0;
};

class Interceptor {
 public:
  virtual ~Interceptor() = default;
  // Runs on whatever thread the previous step ended on.
  virtual void intercept(const std::shared_ptr<RequestChain>& chain) = 0;
};

// The steps of each request; a new list per request.
class InterceptorProvider {
 public:
  virtual ~InterceptorProvider() = default;
  virtual std::vector<std::shared_ptr<Interceptor>> interceptors(const OperationRequest& operation) = 0;
};

class RequestChain final : public Cancellable, public std::enable_shared_from_this<RequestChain> {
 public:
  RequestChain(std::vector<std::shared_ptr<Interceptor>> interceptors, OperationRequest operation,
               HTTPRequest request, CachePolicy cachePolicy, DispatchQueue queue, ResultHandler handler);
  // The handler is released on the caller's queue, whichever thread lets the
  // chain go last (the HTTP client's, a step's) and however the request
  // ended: answered, failed, cancelled, or dropped by its steps.
  ~RequestChain() override;

  // Runs the first step.
  void kickoff();
  // Runs the next step.
  void proceed();
  // Runs the steps again from the first (the retry limiter counts the runs).
  void retry();
  // Ends the request with the error.
  void fail(ClientError error);
  // Gives a result; `final` ends the request.
  void returnValue(GraphQLResult result, bool final = true);

  void cancel() override;
  bool isCancelled() const { return cancelled_; }
  // Called once when the request is cancelled (the network step stops its transfer).
  void setCancelAction(std::function<void()> action);

  const OperationRequest& operation() const { return operation_; }
  HTTPRequest& request() { return request_; }
  CachePolicy cachePolicy() const { return cachePolicy_; }
  const std::optional<HTTPResponse>& response() const { return response_; }
  void setResponse(HTTPResponse response) { response_ = std::move(response); }
  const std::optional<GraphQLResult>& parsedResult() const { return result_; }
  void setParsedResult(GraphQLResult result) { result_ = std::move(result); }
  // Hands the parsed result over (to the step that gives it), leaving none.
  std::optional<GraphQLResult> takeParsedResult() { return std::exchange(result_, std::nullopt); }

 private:
  void deliver(std::expected<GraphQLResult, ClientError> outcome, bool final);

  std::vector<std::shared_ptr<Interceptor>> interceptors_;
  std::size_t next_ = 0;
  OperationRequest operation_;
  HTTPRequest request_;
  CachePolicy cachePolicy_;
  DispatchQueue queue_;
  ResultHandler handler_;
  std::optional<HTTPResponse> response_;
  std::optional<GraphQLResult> result_;

  std::atomic<bool> cancelled_ = false;
  std::atomic<bool> finished_ = false;
  std::mutex cancelMutex_;
  std::function<void()> cancelAction_;
};

}  // namespace platform::graphql
