#pragma once
// The one road of every request the services library sends to the platform:
// GraphQL queries and mutations (through the registry's clients and their
// interceptor chain), multipart GraphQL mutations carrying files, and plain
// HTTP posts, gets and downloads.
//
// Networking instances are held by std::shared_ptr: a GraphQL result handler
// keeps only a weak reference, and logs "Self was deallocated" and calls
// nothing when the instance has gone before the answer.

#include <any>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/dispatch/DispatchQueue.h"
#include "platform/graphql/GraphQLRequest.h"
#include "platform/net/AnswerJSON.h"
#include "platform/net/HTTPMessage.h"
#include "platform/net/URLError.h"
#include "services/api/Operation.h"
#include "services/api/ResultMap.h"
#include "services/common/Cancellable.h"
#include "services/common/Clients.h"
#include "services/common/Log.h"
#include "services/common/MultipartData.h"
#include "services/common/OperationRequest.h"
#include "services/common/ServerError.h"
#include "services/common/Service.h"

namespace plexa {

// The answer of a plain request whose body does not matter; decoding it
// always succeeds (the body must still be JSON to get there).
struct Empty {
    static std::expected<Empty, DecodingError> fromJSON(const nlohmann::json&) { return Empty{}; }
};

// An error that only has a description: a transport failure with its URL
// error code, or a failure of the GraphQL client.
class UnderlyingError final : public Error {
public:
    UnderlyingError(int code, std::string message) : code_(code), message_(std::move(message)) {}
    int code() const { return code_; }
    std::string description() const override { return message_; }

private:
    int code_;
    std::string message_;
};

// Every way a request can fail before the caller's error type is applied: a
// server error, a failure of the GraphQL client, or a GraphQL error list.
using RequestFailure = std::variant<ServerError, platform::graphql::ClientError, std::vector<platform::graphql::GraphQLError>>;

// The HTTP status mapping: none for 200, 1xx, other 2xx, 3xx and 600 and
// above; 401 unauthorized, 403 forbidden, 404 notFound, other 4xx
// badRequest with the body, 5xx internalServerError.
std::optional<ServerError> statusError(int statusCode, const std::string& body);
// The URL error code mapping: sslUntrusted, noConnection, timedOut,
// cancelled, else unknown carrying the error.
ServerError mapURLError(int code, const std::string& message);
// A download's or upload's transport failure: timedOut for a time-out,
// else unknown carrying the error.
ServerError transferError(const platform::URLError& error);
// A GraphQL client failure that did not come from a request step: the
// response-code table first, then the transport mapping (the underlying
// error of a network failure; unknown for anything else).
ServerError clientError(const platform::graphql::ClientError& error);

// Logs the list, then: the first error's extensions "type" gives the type;
// an empty list, or no type, gives nothing (the caller's unknown).
std::optional<std::pair<std::string, nlohmann::json>> firstErrorType(const std::vector<platform::graphql::GraphQLError>& errors);

template <RQableError E>
E errorFrom(const RequestFailure& failure)
{
    if (const auto* server = std::get_if<ServerError>(&failure)) return E::init(*server);
    if (const auto* client = std::get_if<platform::graphql::ClientError>(&failure)) {
        // A request step may fail the chain with the caller's error, a
        // ServerError or any other error.
        if (client->kind == platform::graphql::ClientError::Kind::custom) {
            if (const auto* own = std::any_cast<E>(&client->custom)) return *own;
            if (const auto* server = std::any_cast<ServerError>(&client->custom)) return E::init(*server);
            if (const auto* other = std::any_cast<std::shared_ptr<const Error>>(&client->custom)) {
                return E::init(ServerError::unknown(*other));
            }
        }
        return E::init(clientError(*client));
    }
    const auto& errors = std::get<std::vector<platform::graphql::GraphQLError>>(failure);
    if (auto typed = firstErrorType(errors)) return E::init(typed->first, typed->second);
    return E::init(ServerError::unknown());
}

// What a multipart mutation answers: the parsed answer body, from which the
// caller reads the data.
template <class Data>
struct GraphQLResponse {
    nlohmann::json body;

    // The "data" member read through the view, after the check against its selections.
    std::expected<Data, DecodingError> data() const
    {
        auto it = body.find("data");
        if (it == body.end() || !it->is_object()) return std::unexpected(DecodingError::keyNotFound("data"));
        if (auto valid = graphql::validate(Data::selectionList(), *it); !valid) return std::unexpected(valid.error());
        return Data(ResultMap(*it));
    }
};

enum class ParameterEncoding { urlEncodedForm, json };

// Fraction completed and total units.
using ProgressHandler = std::function<void(double fractionCompleted, std::int64_t totalUnitCount)>;

class Networking : public std::enable_shared_from_this<Networking> {
public:
    virtual ~Networking() = default;

    virtual std::string baseURL() const = 0;
    virtual void setBaseURL(std::string baseURL) = 0;
    virtual std::string defaultTenant() const = 0;
    virtual Clients& clients() = 0;

    // The headers of plain and multipart requests.
    virtual platform::HTTPHeaders getHeaders() const = 0;

    // A POST of the parameters, URL-encoded as a form unless told otherwise,
    // with no header of the library. Completes on `queue` with the answer
    // body.
    virtual void post(const std::string& url, const std::optional<nlohmann::json>& parameters,
                      ParameterEncoding encoding, platform::DispatchQueue queue,
                      std::function<void(std::expected<std::string, ServerError>)> completion)
        = 0;
    // The same, completing on the main queue.
    void post(const std::string& url, const std::optional<nlohmann::json>& parameters, ParameterEncoding encoding,
              std::function<void(std::expected<std::string, ServerError>)> completion)
    {
        post(url, parameters, encoding, platform::DispatchQueue::main(), std::move(completion));
    }
    // A POST of the body as JSON; serialization failures complete at once on
    // the calling thread, the rest on the main queue.
    virtual void post(const std::string& url, const nlohmann::json& body,
                      std::function<void(std::expected<void, ServerError>)> completion)
        = 0;
    // A GET with the parameters in the query; completes on `queue` with the body.
    virtual void getBytes(const std::string& url, const nlohmann::json& parameters, platform::DispatchQueue queue,
                          std::function<void(std::expected<std::string, ServerError>)> completion)
        = 0;
    // The same, completing on the main queue.
    void getBytes(const std::string& url, const nlohmann::json& parameters,
                  std::function<void(std::expected<std::string, ServerError>)> completion)
    {
        getBytes(url, parameters, platform::DispatchQueue::main(), std::move(completion));
    }
    virtual void download(const std::string& fileFrom, const std::filesystem::path& at, ProgressHandler progressHandler,
                          std::function<void(std::expected<std::filesystem::path, ServerError>)> completion)
        = 0;
    // The multipart road without the caller's types: the answer's JSON
    // object, or why it failed; both on the main queue.
    virtual void performMultipart(const Service& on, const std::optional<std::string>& tenant,
                                  platform::graphql::OperationRequest mutation,
                                  const std::optional<std::vector<std::shared_ptr<MultipartData>>>& multipartDatas,
                                  platform::DispatchQueue queue, ProgressHandler progress,
                                  std::function<void(std::expected<nlohmann::json, RequestFailure>)> completion)
        = 0;

    // The operation's data, or the caller's error: a client failure through
    // the status and transport tables, a GraphQL error list through the
    // first error's type, no data and no errors as emptyResponse.
    template <GraphQLOperation O, RQableError E>
    static std::expected<typename O::Data, E>
    getResult(const O&, std::expected<platform::graphql::GraphQLResult, platform::graphql::ClientError> result)
    {
        if (!result) return std::unexpected(errorFrom<E>(result.error()));
        if (result->errors) return std::unexpected(errorFrom<E>(*result->errors));
        if (!result->data) return std::unexpected(E::init(ServerError(ServerError::ServerErrorStatus::emptyResponse)));
        // The typed view takes the data over: an answer is never held twice.
        return typename O::Data(ResultMap(std::move(*result->data)));
    }

    template <GraphQLOperation O, RQableError E = ServerError>
    std::shared_ptr<Cancellable> fetch(const Service& on, const Tenant& tenant, const O& query, platform::DispatchQueue queue,
                                       platform::graphql::CachePolicy cachePolicy,
                                       std::type_identity_t<std::function<void(std::expected<typename O::Data, E>)>> completion)
    {
        return send<O, E>(on, tenant, query, std::move(queue), cachePolicy, std::move(completion),
                          "fetch(on:tenant:query:queue:cachePolicy:_:)");
    }
    // The same, with headers of this request alone set over the client's:
    // an "Authorization" of its own is sent in place of the stored
    // session's bearer, and an empty one sends none.
    template <GraphQLOperation O, RQableError E = ServerError>
    std::shared_ptr<Cancellable> fetch(const Service& on, const Tenant& tenant, const O& query, platform::DispatchQueue queue,
                                       platform::graphql::CachePolicy cachePolicy, platform::HTTPHeaders headers,
                                       std::type_identity_t<std::function<void(std::expected<typename O::Data, E>)>> completion)
    {
        return send<O, E>(on, tenant, query, std::move(queue), cachePolicy, std::move(completion),
                          "fetch(on:tenant:query:queue:cachePolicy:_:)", std::move(headers));
    }

    template <GraphQLOperation O, RQableError E = ServerError>
    std::shared_ptr<Cancellable> perform(const Service& on, const Tenant& tenant, const O& mutation,
                                         platform::DispatchQueue queue,
                                         std::type_identity_t<std::function<void(std::expected<typename O::Data, E>)>> completion)
    {
        return send<O, E>(on, tenant, mutation, std::move(queue), std::nullopt, std::move(completion),
                          "perform(on:tenant:mutation:queue:_:)");
    }
    // The same, with headers of this request alone set over the client's.
    template <GraphQLOperation O, RQableError E = ServerError>
    std::shared_ptr<Cancellable> perform(const Service& on, const Tenant& tenant, const O& mutation,
                                         platform::DispatchQueue queue, platform::HTTPHeaders headers,
                                         std::type_identity_t<std::function<void(std::expected<typename O::Data, E>)>> completion)
    {
        return send<O, E>(on, tenant, mutation, std::move(queue), std::nullopt, std::move(completion),
                          "perform(on:tenant:mutation:queue:_:)", std::move(headers));
    }

    // Files and the mutation as one multipart POST; success and error come on
    // the main queue, progress on the given queue. Exactly one of success and
    // error is called (when given).
    template <GraphQLOperation O, RQableError E = ServerError>
    void perform(const Service& on, const std::optional<std::string>& tenant, const O& mutation,
                 const std::optional<std::vector<std::shared_ptr<MultipartData>>>& multipartDatas,
                 platform::DispatchQueue queue, ProgressHandler progress,
                 std::function<void(GraphQLResponse<typename O::Data>)> success,
                 std::type_identity_t<std::function<void(E)>> error)
    {
        performMultipart(on, tenant, operationRequest(mutation), multipartDatas, std::move(queue), std::move(progress),
                         [success = std::move(success), error = std::move(error)](
                             std::expected<nlohmann::json, RequestFailure> answer) {
                             if (!answer) {
                                 if (error) error(errorFrom<E>(answer.error()));
                             } else if (success) {
                                 success(GraphQLResponse<typename O::Data>{std::move(*answer)});
                             }
                         });
    }

    // A form (or JSON) post whose answer decodes as B; the completion runs on
    // the main queue.
    template <class B, RQableError E = ServerError>
    void post(const std::string& url, const std::optional<nlohmann::json>& parameters, ParameterEncoding encoding,
              std::type_identity_t<std::function<void(std::expected<B, E>)>> completion)
    {
        post(url, parameters, encoding, platform::DispatchQueue::global(), decodedOnMain<B, E>(std::move(completion)));
    }

    // A GET whose answer decodes as T; the completion runs on the main queue.
    template <class T>
    void get(const std::string& url, const nlohmann::json& parameters,
             std::type_identity_t<std::function<void(std::expected<T, ServerError>)>> completion)
    {
        getBytes(url, parameters, platform::DispatchQueue::global(), decodedOnMain<T, ServerError>(std::move(completion)));
    }

private:
    // Decodes the answer where it arrives, off the main queue, and hands the
    // main queue the decoded value and the completion (called once).
    template <class T, RQableError E>
    static std::function<void(std::expected<std::string, ServerError>)>
    decodedOnMain(std::function<void(std::expected<T, E>)> completion)
    {
        return [completion = std::move(completion)](std::expected<std::string, ServerError> body) mutable {
            if (!completion) return;
            auto decoded = std::make_shared<std::expected<T, E>>(decodeAnswer<T, E>(body));
            // The completion goes with the task, to live and die on the main queue.
            platform::DispatchQueue::main().async(
                [completion = std::move(completion), decoded] { completion(std::move(*decoded)); });
        };
    }

    template <class T, RQableError E>
    static std::expected<T, E> decodeAnswer(const std::expected<std::string, ServerError>& body)
    {
        if (!body) return std::unexpected(E::init(body.error()));
        auto json = platform::parseAnswerJSON(*body);
        if (!json) {
            return std::unexpected(E::init(ServerError::deserialization(std::make_shared<DecodingError>(json.error()))));
        }
        auto value = T::fromJSON(*json);
        if (!value) {
            return std::unexpected(E::init(ServerError::deserialization(std::make_shared<DecodingError>(value.error()))));
        }
        return std::move(*value);
    }

    template <GraphQLOperation O, RQableError E>
    std::shared_ptr<Cancellable> send(const Service& on, const Tenant& tenant, const O& operation,
                                      platform::DispatchQueue queue,
                                      std::optional<platform::graphql::CachePolicy> cachePolicy,
                                      std::function<void(std::expected<typename O::Data, E>)> completion,
                                      const char* operationName, platform::HTTPHeaders headers = {})
    {
        auto client = clients().client(on, tenant);
        if (!client) {
            // No endpoint for this tenant: nothing is sent.
            if (completion) {
                queue.async([completion = std::move(completion)] {
                    completion(std::unexpected(E::init(ServerError(ServerError::ServerErrorStatus::notFound))));
                });
            }
            return std::make_shared<CancellableGraphQLRequest>();
        }
        std::weak_ptr<Networking> weakSelf = weak_from_this();
        auto handler = [weakSelf, operation, completion = std::move(completion), operationName](
                           std::expected<platform::graphql::GraphQLResult, platform::graphql::ClientError> result) {
            if (!weakSelf.lock()) {
                Log("Self was deallocated", LogLevel::error, __FILE__, __LINE__, operationName);
                return;
            }
            if (!completion) return;
            completion(getResult<O, E>(operation, std::move(result)));
        };
        auto sent = operationRequest(operation);
        sent.headers = std::move(headers);
        auto request = cachePolicy ? client->fetch(std::move(sent), *cachePolicy, std::move(queue), std::move(handler))
                                   : client->perform(std::move(sent), std::move(queue), std::move(handler));
        return std::make_shared<CancellableGraphQLRequest>(std::move(request));
    }
};

} // namespace plexa
