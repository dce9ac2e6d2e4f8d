#pragma once
// What the GraphQL client sends and what it answers.
//
// An operation reaches the client as a plain request: its kind, name, full
// document and variables, plus three functions of the generated model that
// the client calls without knowing the model: one checks an answer's data
// against the operation's selections, two move the data into and out of the
// normalized store.

#include "platform/graphql/NormalizedStore.h"
#include "platform/net/HTTPMessage.h"
#include "platform/net/URLError.h"

#include <any>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace platform::graphql {

enum class OperationType { query, mutation };

struct OperationRequest {
  OperationType type = OperationType::query;
  std::string operationName;
  std::string document;  // the full text sent: the operation and its fragments
  nlohmann::json variables;  // an object, or null when the operation has none
  // Headers of this request alone, set over the client's own.
  HTTPHeaders headers;

  // An error message when `data` does not fit the operation's selections.
  std::function<std::expected<void, std::string>(const nlohmann::json& data)> validate;
  // The records of `data`, each under its path from `rootKey`.
  std::function<RecordSet(const nlohmann::json& data, const std::string& rootKey)> normalize;
  // The data read back from the store, or nothing when a field is missing.
  std::function<std::optional<nlohmann::json>(const NormalizedStore& store, const std::string& rootKey)> denormalize;

  // "QUERY_ROOT" or "MUTATION_ROOT": where the operation's records start.
  const char* rootKey() const { return type == OperationType::query ? "QUERY_ROOT" : "MUTATION_ROOT"; }
};

// One entry of an answer's "errors" list.
struct GraphQLError {
  std::string message;
  std::optional<nlohmann::json> extensions;  // an object when present
  nlohmann::json object;                      // the entry as received
};

struct GraphQLResult {
  enum class Source { server, cache };
  std::optional<nlohmann::json> data;
  std::optional<std::vector<GraphQLError>> errors;  // absent when the answer had no "errors" member
  Source source = Source::server;
};

// Why a request ended without a result.
struct ClientError {
  enum class Kind {
    responseCode,      // the server answered a status outside 2xx: `response`
    network,           // the transfer failed: `underlying`
    couldNotConvert,   // the answer is not a GraphQL answer for the operation: `message`
    cacheMiss,         // returnCacheDataDontFetch found nothing in the store
    tooManyRetries,
    custom,            // a request step failed the chain with its own error: `custom`
  };

  Kind kind = Kind::custom;
  std::optional<HTTPResponse> response;
  URLError underlying;
  std::string message;
  std::any custom;

  static ClientError of(Kind kind, std::string message);
  static ClientError responseCode(HTTPResponse response);
  static ClientError network(URLError underlying);
  static ClientError couldNotConvert(std::string message);
  static ClientError withCustom(std::any error);

  std::string description() const;
};

using ResultHandler = std::function<void(std::expected<GraphQLResult, ClientError>)>;

// When the store is read and written. Mutations always go to the server and
// write their answer to the store.
enum class CachePolicy {
  // From the store when it holds every field, else from the server.
  returnCacheDataElseFetch,
  // From the server; the answer is written to the store.
  fetchIgnoringCacheData,
  // From the server; the store is neither read nor written.
  fetchIgnoringCacheCompletely,
  // From the store only; a miss fails with cacheMiss.
  returnCacheDataDontFetch,
  // From the store when it holds every field, then from the server: the
  // handler may be called twice.
  returnCacheDataAndFetch,
};

}  // namespace platform::graphql
