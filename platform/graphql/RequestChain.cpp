/*
 * Builds ClientError values and runs a request chain. kickoff starts at the first step, each step
 * calls proceed to reach the next, retry starts over from the first, and fail or returnValue
 * deliver an outcome to the handler on the queue. finished_ lets one final outcome through, and
 * cancelled_ stops further steps and deliveries.
 */
#include "platform/graphql/RequestChain.h"

namespace platform::graphql {

ClientError ClientError::of(Kind kind, std::string message) {
  ClientError error;
  error.kind = kind;
  error.message = std::move(message);
  return error;
}

ClientError ClientError::responseCode(HTTPResponse response) {
  ClientError error;
  error.kind = Kind::responseCode;
  error.message = "the server answered HTTP " + std::to_string(response.statusCode);
  error.response = std::move(response);
  return error;
}

ClientError ClientError::network(URLError underlying) {
  ClientError error;
  error.kind = Kind::network;
  error.message = underlying.message;
  error.underlying = std::move(underlying);
  return error;
}

ClientError ClientError::couldNotConvert(std::string message) {
  ClientError error;
  error.kind = Kind::couldNotConvert;
  error.message = std::move(message);
  return error;
}

ClientError ClientError::withCustom(std::any custom) {
  ClientError error;
  error.kind = Kind::custom;
  error.custom = std::move(custom);
  return error;
}

std::string ClientError::description() const {
  switch (kind) {
    case Kind::responseCode: return "response code error: " + message;
    case Kind::network: return "network error " + std::to_string(underlying.rawCode()) + ": " + message;
    case Kind::couldNotConvert: return "could not convert the answer: " + message;
    case Kind::cacheMiss: return "no data in the store";
    case Kind::tooManyRetries: return "too many retries";
    // withCustom sets no message, so a custom error often reads without one.
    case Kind::custom: return "request step failed" + (message.empty() ? std::string() : ": " + message);
  }
  // Reached only for a kind outside the enumerators.
  return message;
}

RequestChain::RequestChain(std::vector<std::shared_ptr<Interceptor>> interceptors, OperationRequest operation,
                           HTTPRequest request, CachePolicy cachePolicy, DispatchQueue queue, ResultHandler handler)
    : interceptors_(std::move(interceptors)),
      operation_(std::move(operation)),
      request_(std::move(request)),
      cachePolicy_(cachePolicy),
      queue_(std::move(queue)),
      handler_(std::move(handler)) {}

// The handler goes to releaseOn with queue_ rather than being destroyed with the chain here.
RequestChain::~RequestChain() { releaseOn(queue_, std::move(handler_)); }

void RequestChain::kickoff() {
  next_ = 0;
  proceed();
}

void RequestChain::proceed() {
  if (cancelled_ || finished_) return;
  // Past the last step.
  if (next_ >= interceptors_.size()) {
    // The last step gives the result; a chain that runs out without one is a fault of its steps.
    fail(ClientError::couldNotConvert("the request steps gave no result"));
    return;
  }
  // next_ moves on before intercept, so a step that calls proceed from inside intercept reaches
  // the following step.
  auto step = interceptors_[next_++];
  step->intercept(shared_from_this());
}

void RequestChain::retry() {
  if (cancelled_ || finished_) return;
  // Cleared so that steps run again from the first see no earlier answer.
  response_.reset();
  result_.reset();
  kickoff();
}

void RequestChain::fail(ClientError error) { deliver(std::unexpected(std::move(error)), true); }

void RequestChain::returnValue(GraphQLResult result, bool final) { deliver(std::move(result), final); }

void RequestChain::deliver(std::expected<GraphQLResult, ClientError> outcome, bool final) {
  if (cancelled_) return;
  // A final outcome sets finished_, and only the first one passes; a non-final one passes only
  // while none has. E.g. returnValue(cache, false) then returnValue(server, true) are both
  // delivered, and a fail after them is dropped.
  if (final ? finished_.exchange(true) : finished_.load()) return;
  if (!handler_) return;
  // self keeps the chain alive until the handler runs; cancelled_ is checked again on the queue,
  // so a cancel after queueing still stops the handler.
  queue_.async([self = shared_from_this(), outcome = std::move(outcome)]() mutable {
    if (!self->cancelled_) self->handler_(std::move(outcome));
  });
}

void RequestChain::cancel() {
  // Only the first cancel goes on.
  if (cancelled_.exchange(true)) return;
  std::function<void()> action;
  {
    std::lock_guard lock(cancelMutex_);
    // Taken out under the lock and run after it is released, so the action may call
    // setCancelAction without blocking on cancelMutex_.
    action = std::move(cancelAction_);
  }
  if (action) action();
}

void RequestChain::setCancelAction(std::function<void()> action) {
  {
    std::lock_guard lock(cancelMutex_);
    // Checked under the lock cancel takes: an action set while cancel runs is either taken by
    // cancel or run below.
    if (!cancelled_) {
      cancelAction_ = std::move(action);
      return;
    }
  }
  if (action) action();
}

}  // namespace platform::graphql
