/*
 * Implements the steps of a GraphQL request chain and the session client that sends their HTTP
 * requests. Each step reads what earlier steps left on the chain and ends by proceeding, failing
 * or giving a value: the network step stores the HTTP response, the status and parsing steps check
 * it and leave a parsed result, and the cache-write step takes that result, may merge it into the
 * store, and gives it as the final answer. SessionClient keeps its running transfers in shared
 * state under one mutex so that `invalidate` can cancel them. Each completion holds only a weak
 * reference to that state.
 */
#include "platform/graphql/StandardInterceptors.h"

#include "platform/net/AnswerJSON.h"

namespace platform::graphql {

// State shared by the session and its transfers' completions; it is held by shared_ptr so a
// completion arriving after the session is destroyed finds it expired and only calls its own
// completion.
struct SessionClient::Running {
  std::mutex mutex;
  bool invalidated = false;
  std::uint64_t nextId = 0;
  std::map<std::uint64_t, HTTPTask> tasks;
};

SessionClient::SessionClient() : callbackQueue_("platform.graphql.session"), running_(std::make_shared<Running>()) {}

// Destroying the session cancels every transfer still recorded, and later sends are refused.
SessionClient::~SessionClient() { invalidate(); }

HTTPTask SessionClient::send(HTTPRequest request, HTTPCompletion completion) {
  std::lock_guard lock(running_->mutex);
  if (running_->invalidated) {
    // A refused send still calls its completion, later and on the callback queue, with a cancelled
    // URL error; the caller gets a default-constructed task.
    callbackQueue_.async([completion] { completion(std::unexpected(URLError{URLErrorCode::cancelled, "session invalidated"})); });
    return {};
  }
  // Each send takes a fresh id under the lock, so two tasks never share a map key.
  const auto id = running_->nextId++;
  std::weak_ptr<Running> weak = running_;
  auto task = HTTPClient::shared().send(std::move(request), callbackQueue_,
                                        [weak, id, completion = std::move(completion)](HTTPResult result) {
                                          if (auto running = weak.lock()) {
                                            // The lock is still held by `send` until the task is
                                            // emplaced, so a completion that runs early waits here
                                            // and its erase always comes after the emplace.
                                            std::lock_guard lock(running->mutex);
                                            running->tasks.erase(id);
                                          }
                                          completion(std::move(result));
                                        });
  running_->tasks.emplace(id, task);
  return task;
}

void SessionClient::invalidate() {
  std::map<std::uint64_t, HTTPTask> tasks;
  {
    std::lock_guard lock(running_->mutex);
    running_->invalidated = true;
    // The tasks are moved out and cancelled after the lock is released; completions take this same
    // mutex to erase their entries.
    tasks.swap(running_->tasks);
  }
  for (auto& [id, task] : tasks) task.cancel();
}

void MaxRetryInterceptor::intercept(const std::shared_ptr<RequestChain>& chain) {
  // runs_ counts every pass, the first included: with maxRetries_ 3, passes 1 to 4 proceed and the
  // 5th fails.
  if (++runs_ > maxRetries_ + 1) {
    chain->fail(ClientError::of(ClientError::Kind::tooManyRetries, "too many retries"));
    return;
  }
  chain->proceed();
}

void CacheReadInterceptor::intercept(const std::shared_ptr<RequestChain>& chain) {
  const auto& operation = chain->operation();
  const auto policy = chain->cachePolicy();
  // Cases where the store is not read: mutations, the two ignoring policies, or an operation with
  // no denormalize function.
  if (operation.type == OperationType::mutation || policy == CachePolicy::fetchIgnoringCacheData ||
      policy == CachePolicy::fetchIgnoringCacheCompletely || !operation.denormalize) {
    // A query that may neither read the store nor fetch can only fail here; a mutation with this
    // policy still proceeds.
    if (policy == CachePolicy::returnCacheDataDontFetch && operation.type == OperationType::query) {
      chain->fail(ClientError::of(ClientError::Kind::cacheMiss, "no data in the store"));
      return;
    }
    chain->proceed();
    return;
  }
  // A result that converts to false counts as a cache miss.
  auto data = operation.denormalize(*store_, operation.rootKey());
  if (data) {
    GraphQLResult result{std::move(data), std::nullopt, GraphQLResult::Source::cache};
    // The cached data goes out as a non-final answer and the fetch still runs, so the handler may
    // be called twice; any other policy reaching here ends the request with the cached data.
    if (policy == CachePolicy::returnCacheDataAndFetch) {
      chain->returnValue(std::move(result), false);
      chain->proceed();
    } else {
      chain->returnValue(std::move(result), true);
    }
    return;
  }
  // On a miss only this policy fails; every other policy goes on to fetch.
  if (policy == CachePolicy::returnCacheDataDontFetch) {
    chain->fail(ClientError::of(ClientError::Kind::cacheMiss, "no data in the store"));
    return;
  }
  chain->proceed();
}

void NetworkFetchInterceptor::intercept(const std::shared_ptr<RequestChain>& chain) {
  // The completion holds the chain by shared_ptr, keeping it alive until the transfer answers.
  auto task = client_->send(chain->request(), [chain](HTTPResult result) {
    if (!result) {
      chain->fail(ClientError::network(std::move(result.error())));
      return;
    }
    chain->setResponse(std::move(*result));
    chain->proceed();
  });
  // The task is captured by value so cancelling the chain cancels this transfer.
  chain->setCancelAction([task] { task.cancel(); });
}

void ResponseCodeInterceptor::intercept(const std::shared_ptr<RequestChain>& chain) {
  const auto& response = chain->response();
  // There is no response when this step runs before the network step has stored one.
  if (!response) {
    chain->fail(ClientError::couldNotConvert("no response"));
    return;
  }
  // Only 200 through 299 pass; 199 and 304 both fail.
  if (response->statusCode < 200 || response->statusCode > 299) {
    chain->fail(ClientError::responseCode(*response));
    return;
  }
  chain->proceed();
}

// Each entry keeps its whole JSON in `object`; message and extensions are set only when present
// with the right type, so a non-object entry still yields an error with just `object` set. An
// empty list gives an empty vector.
std::vector<GraphQLError> parseErrors(const nlohmann::json& errors) {
  std::vector<GraphQLError> list;
  for (const auto& entry : errors) {
    GraphQLError error;
    error.object = entry;
    if (entry.is_object()) {
      if (auto it = entry.find("message"); it != entry.end() && it->is_string()) error.message = it->get<std::string>();
      if (auto it = entry.find("extensions"); it != entry.end() && it->is_object()) error.extensions = *it;
    }
    list.push_back(std::move(error));
  }
  return list;
}

std::expected<GraphQLResult, ClientError> parseResponse(const std::string& body, const OperationRequest& operation) {
  auto parsed = parseAnswerJSON(body);
  if (!parsed) return std::unexpected(ClientError::couldNotConvert(std::move(parsed.error())));
  auto& json = *parsed;
  if (!json.is_object()) return std::unexpected(ClientError::couldNotConvert("the answer is not a JSON object"));

  GraphQLResult result;
  // A missing or null "errors" leaves errors unset; any other non-list value fails the parse.
  if (auto errors = json.find("errors"); errors != json.end() && !errors->is_null()) {
    if (!errors->is_array()) return std::unexpected(ClientError::couldNotConvert("\"errors\" is not a list"));
    result.errors = parseErrors(*errors);
  }
  if (auto data = json.find("data"); data != json.end() && !data->is_null()) {
    if (!data->is_object()) return std::unexpected(ClientError::couldNotConvert("\"data\" is not an object"));
    // An operation without a validate function accepts any object as data.
    auto valid = operation.validate ? operation.validate(*data) : std::expected<void, std::string>{};
    if (valid) {
      result.data = std::move(*data);
    } else if (!result.errors || result.errors->empty()) {
      return std::unexpected(ClientError::couldNotConvert(valid.error()));
    }
    // With errors, data that does not fit is dropped and the errors tell why.
  }
  // A body of {} gives a result with neither data nor errors rather than a failure.
  return result;
}

void JSONResponseParsingInterceptor::intercept(const std::shared_ptr<RequestChain>& chain) {
  const auto& response = chain->response();
  if (!response) {
    chain->fail(ClientError::couldNotConvert("no response"));
    return;
  }
  auto parsed = parseResponse(response->body, chain->operation());
  if (!parsed) {
    chain->fail(std::move(parsed.error()));
    return;
  }
  // Kept on the chain for the later step that takes and gives it.
  chain->setParsedResult(std::move(*parsed));
  chain->proceed();
}

void AutomaticPersistedQueryInterceptor::intercept(const std::shared_ptr<RequestChain>& chain) { chain->proceed(); }

void CacheWriteInterceptor::intercept(const std::shared_ptr<RequestChain>& chain) {
  // The last step: the result is handed on, not copied.
  auto parsed = chain->takeParsedResult();
  if (!parsed) {
    chain->fail(ClientError::couldNotConvert("no parsed answer"));
    return;
  }
  const auto& operation = chain->operation();
  // Data is written only when the answer has data, the operation can normalize and the policy is
  // not fetchIgnoringCacheCompletely; fetchIgnoringCacheData still writes. The result is given
  // either way.
  if (parsed->data && operation.normalize && chain->cachePolicy() != CachePolicy::fetchIgnoringCacheCompletely) {
    store_->merge(operation.normalize(*parsed->data, operation.rootKey()), generation_);
  }
  chain->returnValue(std::move(*parsed), true);
}

}  // namespace platform::graphql
