/*
 * Turns HTTP outcomes into ServerError values and sends the Network class's requests through the
 * shared HTTPClient. Each request method builds an HTTPRequest, applies the platform bounds for
 * its kind, sends it, and hands the completion the body, the destination path, the parsed JSON or
 * an error. A transfer failure, a 4xx or 5xx status or a bad answer all become errors through
 * statusError, mapURLError or transferError. The bearer comes from the token given at
 * construction, or else from the stored session, read afresh each time. Multipart uploads build
 * the form and parse the answer off the main queue, delivering only the outcome on the main queue.
 */
#include "services/common/Network.h"

#include <algorithm>

#include "platform/net/FormEncoding.h"
#include "platform/graphql/StandardInterceptors.h"
#include "platform/net/AnswerJSON.h"
#include "platform/net/HTTPClient.h"
#include "platform/net/ServiceRequestBounds.h"
#include "services/auth/AuthStatus.h"
#include "services/common/ApplicationIdentifier.h"
#include "services/common/Keychain.h"
#include "services/common/SignedInUser.h"

namespace plexa {

namespace {

using platform::DispatchQueue;
using platform::HTTPRequest;
using platform::HTTPResult;
using Status = ServerError::ServerErrorStatus;

// Copies the characters of the text one by one into the byte container.
Bytes toBytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

// The parameters of a JSON object as form fields: texts as they are, other
// values as their JSON text.
platform::FormParameters formParameters(const std::optional<nlohmann::json>& parameters)
{
    platform::FormParameters fields;
    // Absent or non-object parameters give no fields. {"a":1,"b":"x","c":[1]} gives a=1, b=x and
    // c=[1], since only strings skip dump().
    if (!parameters || !parameters->is_object()) return fields;
    for (const auto& [key, value] : parameters->items()) {
        fields.emplace_back(key, value.is_string() ? value.get<std::string>() : value.dump());
    }
    return fields;
}

// The status table first, then the transport mapping.
ServerError answerError(const HTTPResult& result)
{
    // A result that arrived is judged by its status; the unknown error is the fallback when the
    // table has no entry. A result that never arrived goes through the transport mapping.
    if (result) return statusError(result->statusCode, result->body).value_or(ServerError::unknown());
    return mapURLError(result.error().rawCode(), result.error().message);
}

bool failed(const HTTPResult& result)
{
    // Counts as failure only a missing result or a status statusError maps, that is 4xx or 5xx; a
    // 204 or a 302 counts as success.
    return !result || statusError(result->statusCode, result->body).has_value();
}

// Hands on the answer body, or the error of its status or transfer.
platform::HTTPCompletion bodyOrError(std::function<void(std::expected<std::string, ServerError>)> completion)
{
    return [completion = std::move(completion)](HTTPResult result) {
        // A null completion means the result is dropped.
        if (!completion) return;
        if (failed(result)) return completion(std::unexpected(answerError(result)));
        completion(std::move(result->body));
    };
}

// The first few errors, each by a short prefix: an answer may hold thousands.
std::string describeErrors(const std::vector<platform::graphql::GraphQLError>& errors)
{
    // With 7 errors the text holds five prefixes, then ", ... (7 errors)".
    constexpr std::size_t shown = 5;
    std::string text = "[";
    for (std::size_t i = 0; i < errors.size() && i < shown; ++i) {
        if (i) text += ", ";
        text += platform::jsonPrefix(errors[i].object);
    }
    if (errors.size() > shown) text += ", ... (" + std::to_string(errors.size()) + " errors)";
    return text + "]";
}

// The stored session's bearer (platform::sessionBearer). A token that
// cannot be read now goes unsent: the refused request's renewal then fails
// on the same keychain and signs nobody out.
std::optional<std::string> bearer()
{
    auto value = platform::sessionBearer();
    // Any error the keychain read reports is dropped here, leaving only "no token".
    return value ? std::move(*value) : std::nullopt;
}

} // namespace

std::optional<ServerError> statusError(int statusCode, const std::string& body)
{
    // The exact codes are tested before the 4xx range. 418 gives badRequest carrying the body's
    // bytes, 503 gives internalServerError, and any 1xx, 2xx or 3xx status gives no error.
    if (statusCode == 401) return ServerError(Status::unauthorized);
    if (statusCode == 403) return ServerError(Status::forbidden);
    if (statusCode == 404) return ServerError(Status::notFound);
    if (statusCode >= 400 && statusCode <= 499) return ServerError::badRequest(toBytes(body));
    if (statusCode >= 500 && statusCode <= 599) return ServerError(Status::internalServerError);
    return std::nullopt;
}

ServerError mapURLError(int code, const std::string& message)
{
    // The four known transport codes map to their named statuses. Any other code is logged as a
    // warning, visible only in debugging mode, and wrapped with its message in an unknown error.
    switch (code) {
    case -1202: return ServerError(Status::sslUntrusted);
    case -1009: return ServerError(Status::noConnection);
    case -1001: return ServerError(Status::timedOut);
    case -999: return ServerError(Status::cancelled);
    default:
        Log("The request failed: " + message + " (" + std::to_string(code) + ")", LogLevel::warning);
        return ServerError::unknown(std::make_shared<UnderlyingError>(code, message));
    }
}

ServerError transferError(const platform::URLError& error)
{
    // Only a timeout gets its own status here; every other transfer error, a cancel included,
    // becomes unknown with its raw code and is not logged.
    if (error.code == platform::URLErrorCode::timedOut) return ServerError(Status::timedOut);
    return ServerError::unknown(std::make_shared<UnderlyingError>(error.rawCode(), error.message));
}

ServerError clientError(const platform::graphql::ClientError& error)
{
    using Kind = platform::graphql::ClientError::Kind;
    // A response-code error with a response is judged by the status table first. A status the
    // table does not map falls through to the unknown error with the error's description, as do
    // kinds other than network.
    if (error.kind == Kind::responseCode && error.response) {
        if (auto mapped = statusError(error.response->statusCode, error.response->body)) return *mapped;
    }
    if (error.kind == Kind::network) return mapURLError(error.underlying.rawCode(), error.underlying.message);
    return ServerError::unknown(std::make_shared<UnderlyingError>(0, error.description()));
}

std::optional<std::pair<std::string, nlohmann::json>>
firstErrorType(const std::vector<platform::graphql::GraphQLError>& errors)
{
    // Logs on every call, an empty list included. Only the first error's extensions are read, and
    // they are returned whole beside the type.
    Log("Errors when fetching request : " + describeErrors(errors), LogLevel::warning);
    if (errors.empty() || !errors.front().extensions) return std::nullopt;
    const auto& extensions = *errors.front().extensions;
    auto type = extensions.find("type");
    if (type == extensions.end() || !type->is_string()) return std::nullopt;
    return std::pair{type->get<std::string>(), extensions};
}

std::expected<nlohmann::json, RequestFailure> multipartAnswer(int statusCode, const std::string& body)
{
    // The checks run in order: error status, empty body, unparsable JSON, a top level that is not
    // an object, then a GraphQL errors array.
    if (auto error = statusError(statusCode, body)) return std::unexpected(*error);
    if (body.empty()) return std::unexpected(ServerError(Status::emptyResponse));
    auto parsed = platform::parseAnswerJSON(body);
    if (!parsed) return std::unexpected(ServerError::unknown(std::make_shared<DecodingError>(parsed.error())));
    auto& json = *parsed;
    if (!json.is_object()) return std::unexpected(ServerError(Status::emptyResponse));
    // "errors" counts only as an array whose entries are all objects; ["x"] is ignored and the
    // JSON is returned. An empty array passes all_of, parses to an empty list, is logged and also
    // returns the JSON.
    if (auto errors = json.find("errors"); errors != json.end() && errors->is_array()
        && std::ranges::all_of(*errors, [](const nlohmann::json& entry) { return entry.is_object(); })) {
        auto list = platform::graphql::parseErrors(*errors);
        if (!list.empty()) return std::unexpected(std::move(list));
        firstErrorType(list);  // logs the empty list
    }
    return json;
}

std::string describeHeaders(const platform::HTTPHeaders& headers)
{
    std::string text = "[";
    bool first = true;
    for (const auto& [name, value] : headers.fields()) {
        if (!first) text += ", ";
        first = false;
        // The header name is compared ignoring case, so "authorization" is redacted too.
        text += "\"" + name + "\": \"" + (platform::equalsIgnoringCase(name, "Authorization") ? "<redacted>" : value) + "\"";
    }
    return text + "]";
}

// The base keeps a "%@" placeholder before the host, which isPlatformURL removes or matches as one
// extra label.
Network::Network() : Network("https://%@" + std::string(kDefaultPlatformHost) + "/", "vextra") {}

// The token is stored with its "Bearer " prefix, ready to be sent as the header value.
Network::Network(std::string baseURL, std::string defaultTenant, std::optional<std::string> accessToken)
    : defaultTenant_(defaultTenant),
      ownBearer_(accessToken ? std::optional("Bearer " + *accessToken) : std::nullopt),
      // The clients' requests carry the token as their own bearer, which the
      // token step sends as it is, in place of the stored session's.
      clients_(std::move(defaultTenant), std::move(baseURL),
               ownBearer_ ? platform::HTTPHeaders{{"Authorization", *ownBearer_}} : platform::HTTPHeaders{})
{
}

std::optional<std::string> Network::authorization() const
{
    // The constructor's token always wins; otherwise the stored session is read on every call, so
    // a changed session is picked up.
    return ownBearer_ ? ownBearer_ : bearer();
}

platform::HTTPHeaders Network::getHeaders() const
{
    platform::HTTPHeaders headers;
    if (auto value = authorization()) headers.set("Authorization", *value);
    // getHeaders adds the bearer whatever the target URL; only jsonHeaders checks the origin.
    headers.set("X-Application", applicationIdentifier());
    return headers;
}

bool Network::isPlatformURL(std::string_view url) const
{
    const auto base = baseURL();
    // The own origin is taken from the base with the placeholder removed; a scheme mismatch or an
    // unparsable URL gives false.
    auto own = platform::urlOrigin(replacingPlaceholder(base, ""));
    auto target = platform::urlOrigin(url);
    if (!own || !target || own->scheme != target->scheme) return false;
    if (target->authority == own->authority) return true;
    if (base.find("%@") == std::string::npos) return false;
    const auto dot = target->authority.find('.');
    return dot != std::string::npos && isHostLabel(std::string_view(target->authority).substr(0, dot))
        && target->authority.substr(dot + 1) == own->authority;
}

platform::HTTPHeaders Network::jsonHeaders(std::string_view url) const
{
    platform::HTTPHeaders headers;
    // The bearer goes only to the platform's own URLs, so a request to another host never carries
    // the session token.
    if (auto value = authorization(); value && isPlatformURL(url)) headers.set("Authorization", *value);
    headers.set("Content-Type", "application/json");
    return headers;
}

void Network::post(const std::string& url, const std::optional<nlohmann::json>& parameters, ParameterEncoding encoding,
                   DispatchQueue queue, std::function<void(std::expected<std::string, ServerError>)> completion)
{
    // These posts carry no Authorization header; only Content-Type is set.
    HTTPRequest request(url, "POST");
    platform::applyServiceRequestBounds(request);
    if (encoding == ParameterEncoding::json) {
        try {
            // nlohmann's dump throws on strings that are not valid UTF-8; the completion then gets
            // a serialization error and nothing is sent. Absent parameters give an empty body.
            request.body = parameters ? parameters->dump() : std::string();
        } catch (const nlohmann::json::exception& error) {
            if (completion) completion(std::unexpected(ServerError::serialization(std::make_shared<DecodingError>(error.what()))));
            return;
        }
        request.headers.set("Content-Type", "application/json");
    } else {
        // In form mode absent or non-object parameters give an empty form.
        request.body = platform::formEncode(formParameters(parameters));
        request.headers.set("Content-Type", "application/x-www-form-urlencoded; charset=utf-8");
    }
    // The completion runs on the caller's queue with the body or the mapped error.
    platform::HTTPClient::shared().send(std::move(request), std::move(queue), bodyOrError(std::move(completion)));
}

void Network::post(const std::string& url, const nlohmann::json& body,
                   std::function<void(std::expected<void, ServerError>)> completion)
{
    HTTPRequest request(url, "POST");
    // The headers are replaced as a whole, so only Authorization for platform URLs and the JSON
    // content type are sent, with a 60-second timeout.
    request.headers = jsonHeaders(url);
    request.timeout = std::chrono::seconds(60);
    platform::applyServiceRequestBounds(request);
    try {
        request.body = body.dump();
    } catch (const nlohmann::json::exception& error) {
        if (completion) completion(std::unexpected(ServerError::serialization(std::make_shared<DecodingError>(error.what()))));
        return;
    }
    platform::HTTPClient::shared().send(std::move(request), DispatchQueue::main(),
                                        [completion = std::move(completion)](HTTPResult result) {
                                            if (!completion) return;
                                            if (failed(result)) return completion(std::unexpected(answerError(result)));
                                            // Success hands on no value: the answer body is
                                            // discarded.
                                            completion({});
                                        });
}

void Network::getBytes(const std::string& url, const nlohmann::json& parameters, DispatchQueue queue,
                       std::function<void(std::expected<std::string, ServerError>)> completion)
{
    // Parameters become the query string. The origin check for the bearer uses the URL without
    // that query.
    HTTPRequest request(platform::appendingQuery(url, formParameters(parameters)), "GET");
    request.headers = jsonHeaders(url);
    platform::applyServiceRequestBounds(request);
    platform::HTTPClient::shared().send(std::move(request), std::move(queue), bodyOrError(std::move(completion)));
}

void Network::download(const std::string& fileFrom, const std::filesystem::path& at, ProgressHandler progressHandler,
                       std::function<void(std::expected<std::filesystem::path, ServerError>)> completion)
{
    platform::ProgressHandler progress;
    if (progressHandler) {
        // Reports a fraction and the expected size: 512 of 2048 bytes gives 0.25. An unknown size
        // (zero or less) gives 0.0.
        progress = [progressHandler = std::move(progressHandler)](std::int64_t done, std::int64_t expected) {
            progressHandler(expected > 0 ? static_cast<double>(done) / static_cast<double>(expected) : 0.0, expected);
        };
    }
    HTTPRequest request(fileFrom, "GET");
    platform::applyFileDownloadBounds(request);
    platform::HTTPClient::shared().download(
        std::move(request), at, DispatchQueue::main(), std::move(progress), DispatchQueue::main(),
        [at, completion = std::move(completion)](HTTPResult result) {
            if (!completion) return;
            // Transfer failures use transferError, so a cancelled download becomes an unknown
            // error, not cancelled.
            if (!result) return completion(std::unexpected(transferError(result.error())));
            // Any status outside 200–299 fails; a 304, which the table does not map, becomes
            // unknown with "download answered HTTP 304".
            if (result->statusCode < 200 || result->statusCode > 299) {
                auto error = statusError(result->statusCode, result->body);
                return completion(std::unexpected(error.value_or(ServerError::unknown(std::make_shared<UnderlyingError>(
                    0, "download answered HTTP " + std::to_string(result->statusCode))))));
            }
            // Hands back the destination path that was given, not one reported by the client.
            completion(at);
        });
}

void Network::performMultipart(const Service& on, const std::optional<std::string>& tenant,
                               platform::graphql::OperationRequest mutation,
                               const std::optional<std::vector<std::shared_ptr<MultipartData>>>& multipartDatas,
                               DispatchQueue queue, ProgressHandler progress,
                               std::function<void(std::expected<nlohmann::json, RequestFailure>)> completion)
{
    // The completion goes with the task, to live and die on the main queue.
    auto finish = [&completion](RequestFailure failure) {
        // finish moves the completion out, so it serves only the early returns, each made before
        // the completion is moved into the upload's closure.
        DispatchQueue::main().async([completion = std::move(completion), failure = std::move(failure)] {
            if (completion) completion(std::unexpected(failure));
        });
    };

    std::optional<std::string> tenantName = tenant;
    // Without an explicit tenant the signed-in user's tenant is used; with neither, the service
    // builds its URL from no tenant.
    if (!tenantName) {
        if (auto user = signedInUser()) tenantName = user->tenant;
    }
    const auto endpoint = on.url(baseURL(), tenantName);
    // A service that yields no URL fails as notFound, still delivered on the main queue.
    if (!endpoint) return finish(ServerError(Status::notFound));

    // ordered_json keeps "query" before "variables" in the sent text.
    nlohmann::ordered_json operation;
    operation["query"] = mutation.document;
    operation["variables"] = mutation.variables;
    std::string operationBody;
    try {
        operationBody = operation.dump();
    } catch (const nlohmann::json::exception& error) {
        return finish(ServerError::serialization(std::make_shared<DecodingError>(error.what())));
    }

    platform::MultipartForm form;
    Log("Multiparts list:", LogLevel::debug);
    // An absent list sends only the graphql part. Each part's bytes are copied into a string, and
    // an empty mime type sends the part without a content type.
    for (const auto& part : multipartDatas.value_or(std::vector<std::shared_ptr<MultipartData>>{})) {
        Log("Multiparts list: data : " + std::to_string(part->data().size()) + " bytes, data : " + part->name()
                + ", filename : " + part->filename() + ", mime : " + part->mime(),
            LogLevel::debug);
        auto added = form.add({part->name(), std::string(part->data().begin(), part->data().end()), part->filename(),
                               part->mime().empty() ? std::nullopt : std::optional(part->mime())});
        // The first part the form refuses ends the call with a serialization error, and nothing is
        // sent.
        if (!added) return finish(ServerError::serialization(std::make_shared<DecodingError>(added.error())));
    }
    (void)form.add({"graphql", operationBody, "mutation.graphql", "application/graphql"});

    HTTPRequest request(*endpoint, "POST");
    // getHeaders, not jsonHeaders: the endpoint gets the bearer without the origin check.
    request.headers = getHeaders();
    platform::applyUploadBounds(request);
    // Copied for the log lines, because the request itself is moved into the upload.
    const auto requestHeaders = request.headers;

    // Runs on the caller's queue; an unknown total reports 0.0.
    platform::ProgressHandler uploadProgress = [progress = std::move(progress)](std::int64_t done, std::int64_t total) {
        if (progress) progress(total > 0 ? static_cast<double>(done) / static_cast<double>(total) : 0.0, total);
        Log("🔋 Percent : " + std::to_string(done) + " /  " + std::to_string(total), LogLevel::debug);
    };

    // The answer is read and parsed where it arrives; the main queue gets the outcome only.
    platform::HTTPClient::shared().upload(
        std::move(request), form, std::move(queue), std::move(uploadProgress), DispatchQueue::global(),
        [endpoint = *endpoint, requestHeaders, operationBody, completion = std::move(completion)](HTTPResult result) mutable {
            // The completion goes with the task, to live and die on the main queue.
            auto deliver = [&completion](std::expected<nlohmann::json, RequestFailure> outcome) {
                // Moves the completion and the outcome into a main-queue task; the outcome is held
                // in a shared_ptr and moved out when the task runs.
                DispatchQueue::main().async([completion = std::move(completion),
                                             outcome = std::make_shared<decltype(outcome)>(std::move(outcome))] {
                    if (completion) completion(std::move(*outcome));
                });
            };
            auto fail = [&deliver](RequestFailure failure) { deliver(std::unexpected(std::move(failure))); };
            // Transport failures here use mapURLError, so a cancel becomes cancelled and other
            // codes are logged.
            if (!result) {
                Log("There is an error trying perform mutation : " + result.error().message, LogLevel::warning);
                Log("   Failure error: " + result.error().message, LogLevel::debug);
                return fail(mapURLError(result.error().rawCode(), result.error().message));
            }
            Log("HTTP task completed", LogLevel::debug);
            Log("   Request: POST " + endpoint, LogLevel::debug);
            Log("   GraphQl request: " + operationBody, LogLevel::debug);
            // The full operation and answer body are logged in debugging mode; among the headers
            // only Authorization is redacted.
            Log("   Headers: " + describeHeaders(requestHeaders), LogLevel::debug);
            Log("   Data: " + result->body, LogLevel::debug);
            Log("   Response: HTTP " + std::to_string(result->statusCode), LogLevel::debug);

            // Status mapping and JSON parsing run on the global queue; only the finished outcome
            // goes to the main queue.
            deliver(multipartAnswer(result->statusCode, result->body));
        });
}

} // namespace plexa
