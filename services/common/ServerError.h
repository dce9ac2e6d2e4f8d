#pragma once
// The common error of every exchange with the platform, and the two
// interfaces that tie the library's error types together.

#include <concepts>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "services/common/Bytes.h"
#include "services/common/Error.h"

namespace plexa {

// An alert's title and message.
struct AlertMessages {
    std::string title;
    std::string message;
    friend bool operator==(const AlertMessages&, const AlertMessages&) = default;
};

class ServerError;

// Error types that requests complete with: built from a platform error type
// text and its parameters, or from a ServerError; they tell the ServerError
// they wrap, if any.
template <class E>
concept RQableError = requires(std::string_view type, const std::optional<nlohmann::json>& params,
                               const ServerError& error, const E& value) {
    { E::init(type, params) } -> std::same_as<E>;
    { E::init(error) } -> std::same_as<E>;
    { value.serverError() } -> std::same_as<std::optional<ServerError>>;
};

// Error types that give an alert (title, message), with an optional override
// consulted first.
template <class E>
concept AlertableError = requires(const E& value, std::function<std::optional<AlertMessages>(const E&)> override_) {
    { value.localizedAlertMessages(override_) } -> std::same_as<AlertMessages>;
};

class ServerError final : public Error {
public:
    // The cases, in order; the raw text of each is its name (statusName).
    enum class ServerErrorStatus {
        notFound,
        badCredntial,
        unauthorized,
        sessionExpired,
        forbidden,
        badRequest,
        internalServerError,
        noConnection,
        timedOut,
        cancelled,
        sslUntrusted,
        serialization,
        deserialization,
        quotaExceeded,
        emptyResponse,
        unknown,
    };
    static std::string_view statusName(ServerErrorStatus status);
    static std::optional<ServerErrorStatus> status(std::string_view name);

    struct Quota {
        std::string name;
        std::string id;
        std::int64_t remaining = 0;
        std::int64_t limit = 0;
        friend bool operator==(const Quota&, const Quota&) = default;
    };

    // A case; cases that carry values get empty ones.
    explicit ServerError(ServerErrorStatus status) : status_(status) {}

    static ServerError badRequest(std::optional<Bytes> responseBody);
    static ServerError serialization(std::shared_ptr<const Error> error);
    static ServerError deserialization(std::shared_ptr<const Error> error);
    static ServerError quotaExceeded(std::string name, std::string id, std::int64_t remaining, std::int64_t limit);
    static ServerError unknown(std::shared_ptr<const Error> error = nullptr);
    // cancelled, carrying why (none: the plain case).
    static ServerError cancelled(std::shared_ptr<const Error> why);

    // From a platform error type ("rq:type#...") and its parameters.
    static ServerError init(std::string_view type, const std::optional<nlohmann::json>& params = std::nullopt);
    static ServerError init(const ServerError& error) { return error; }
    std::optional<ServerError> serverError() const { return *this; }

    ServerErrorStatus status() const { return status_; }
    // badRequest's answer body.
    const std::optional<Bytes>& responseBody() const { return responseBody_; }
    // The error carried by serialization, deserialization, unknown and cancelled.
    const std::shared_ptr<const Error>& underlyingError() const { return underlying_; }
    // quotaExceeded's values.
    const Quota& quota() const { return quota_; }

    AlertMessages localizedAlertMessages(
        const std::function<std::optional<AlertMessages>(const ServerError&)>& override_ = nullptr) const;

    // {"status": "<case name>"}; carried values are not written.
    nlohmann::json toJSON() const;
    // Rebuilds the case named by "status", with empty carried values.
    static std::expected<ServerError, DecodingError> fromJSON(const nlohmann::json& json);

    std::string description() const override;

    // Same case and same carried bytes and quota; carried errors are not compared.
    friend bool operator==(const ServerError& a, const ServerError& b)
    {
        return a.status_ == b.status_ && a.responseBody_ == b.responseBody_ && a.quota_ == b.quota_;
    }

private:
    ServerErrorStatus status_;
    std::optional<Bytes> responseBody_;
    std::shared_ptr<const Error> underlying_;
    Quota quota_;
};

} // namespace plexa
