/*
 * Implements ServerError: converts each status case to and from its raw text, builds the cases
 * that carry values, turns platform error types into cases, and produces alert texts, JSON and
 * descriptions. statusName and status(name) both rely on statusNames listing the texts in the
 * enum's order. toJSON writes only the case name, so fromJSON can rebuild a case but none of its
 * carried values. Because of that, fromJSON gives serialization and deserialization a fresh
 * unknown error as their carried error.
 */
#include "services/common/ServerError.h"

#include <array>

#include <nlohmann/json.hpp>

#include "services/common/Decoding.h"

namespace plexa {
namespace {

using Status = ServerError::ServerErrorStatus;

// The raw texts, in the order of the cases.
constexpr std::array<std::string_view, 16> statusNames = {
    "notFound",
    "badCredntial",
    "unauthorized",
    "sessionExpired",
    "forbidden",
    "badRequest",
    "internalServerError",
    "noConnection",
    "timedOut",
    "cancelled",
    "sslUntrusted",
    "serialization",
    "deserialization",
    "quotaExceeded",
    "emptyResponse",
    "unknown",
};

// Reads a string member. A null or non-object input, a missing key, or a value that is not a
// string each give an empty string.
std::string text(const nlohmann::json* object, std::string_view key)
{
    if (!object || !object->is_object())
        return {};
    const auto found = object->find(key);
    return found != object->end() && found->is_string() ? found->get<std::string>() : std::string();
}

// Reads an integer member through decoding::asInt64. A missing key, a null or non-object input, or
// a value it cannot convert each give 0.
std::int64_t integer(const nlohmann::json* object, std::string_view key)
{
    if (!object || !object->is_object())
        return 0;
    const auto found = object->find(key);
    return found == object->end() ? 0 : decoding::asInt64(*found).value_or(0);
}

// An absent carried error describes as empty text, so an alert message then ends with its prefix
// alone.
std::string describe(const std::shared_ptr<const Error>& error)
{
    return error ? error->description() : std::string();
}

} // namespace

std::string_view ServerError::statusName(ServerErrorStatus status)
{
    // Uses the case's underlying value as the index into statusNames.
    return statusNames[static_cast<size_t>(status)];
}

std::optional<ServerError::ServerErrorStatus> ServerError::status(std::string_view name)
{
    // Linear, exact and case-sensitive match, so "NotFound" gives nothing.
    for (size_t i = 0; i < statusNames.size(); ++i)
        if (statusNames[i] == name)
            return static_cast<ServerErrorStatus>(i);
    return std::nullopt;
}

ServerError ServerError::badRequest(std::optional<Bytes> responseBody)
{
    ServerError error(Status::badRequest);
    error.responseBody_ = std::move(responseBody);
    return error;
}

ServerError ServerError::serialization(std::shared_ptr<const Error> underlying)
{
    ServerError error(Status::serialization);
    error.underlying_ = std::move(underlying);
    return error;
}

ServerError ServerError::deserialization(std::shared_ptr<const Error> underlying)
{
    ServerError error(Status::deserialization);
    error.underlying_ = std::move(underlying);
    return error;
}

ServerError ServerError::quotaExceeded(std::string name, std::string id, std::int64_t remaining, std::int64_t limit)
{
    ServerError error(Status::quotaExceeded);
    error.quota_ = {std::move(name), std::move(id), remaining, limit};
    return error;
}

ServerError ServerError::unknown(std::shared_ptr<const Error> underlying)
{
    ServerError error(Status::unknown);
    error.underlying_ = std::move(underlying);
    return error;
}

ServerError ServerError::cancelled(std::shared_ptr<const Error> why)
{
    ServerError error(Status::cancelled);
    error.underlying_ = std::move(why);
    return error;
}

ServerError ServerError::init(std::string_view type, const std::optional<nlohmann::json>& params)
{
    // Only three type texts are recognised. Any other, including an empty one, gives unknown with
    // no carried error.
    if (type == "rq:type#access-denied-exception")
        return ServerError(Status::unauthorized);
    if (type == "rq:type#internal-error-exception")
        return ServerError(Status::internalServerError);
    if (type == "rq:type#exceeded-quotas-exception") {
        // Example: params
        // {"quotaType":{"name":"files","id":"q1"},"quotaRemaining":0,"quotaLimit":10} give
        // quotaExceeded("files","q1",0,10). With no params, every field is empty or 0.
        const nlohmann::json* values = params ? &*params : nullptr;
        const nlohmann::json* quotaType = nullptr;
        if (values && values->is_object())
            if (const auto found = values->find("quotaType"); found != values->end())
                quotaType = &*found;
        return quotaExceeded(text(quotaType, "name"), text(quotaType, "id"), integer(values, "quotaRemaining"),
                             integer(values, "quotaLimit"));
    }
    return unknown();
}

AlertMessages ServerError::localizedAlertMessages(
    const std::function<std::optional<AlertMessages>(const ServerError&)>& override_) const
{
    // The override is asked first. When it returns nothing, the case's built-in texts are used.
    if (override_)
        if (auto messages = override_(*this))
            return *messages;
    switch (status_) {
    case Status::notFound: return {"Not found", "Ressources notFound"};
    case Status::badCredntial: return {"Bad credential", "Bad credential"};
    case Status::unauthorized: return {"Unauthorize", "Your are not authorize to do this action..."};
    case Status::sessionExpired: return {"Unauthorize", "Your session has been expired..."};
    case Status::forbidden: return {"Forbiden", "Access forbiden"};
    case Status::badRequest: return {"Bad credential", "Request error"};
    case Status::internalServerError: return {"Internal server error", "Internal server error"};
    case Status::noConnection: return {"No connection", "No connection avalaible"};
    case Status::timedOut: return {"No connection", "Connection timed out"};
    case Status::cancelled: return {"Request cancelled", "The request has been cancelled"};
    case Status::sslUntrusted: return {"SSL untrusted", "The request is make with untrusted ssl connection"};
    case Status::serialization: return {"JSON Serialization", "JSON serialization error : " + describe(underlying_)};
    case Status::deserialization:
        return {"JSON deSerialization", "JSON deserialization error : " + describe(underlying_)};
    case Status::quotaExceeded:
        // Example: quota {"files","q1",0,10} gives "Quota for resource files(q1) is exceeded. 0
        // remaining of 10".
        return {"Quota exceeded", "Quota for resource " + quota_.name + "(" + quota_.id + ") is exceeded. "
                                      + std::to_string(quota_.remaining) + " remaining of "
                                      + std::to_string(quota_.limit)};
    case Status::emptyResponse: return {"No response", "No response receive."};
    case Status::unknown: return {"Unknown error", underlying_ ? underlying_->localizedDescription() : std::string()};
    }
    // Reached only for a value outside the enum's cases.
    return {"Unknown error", ""};
}

nlohmann::json ServerError::toJSON() const
{
    return {{"status", statusName(status_)}};
}

std::expected<ServerError, DecodingError> ServerError::fromJSON(const nlohmann::json& json)
{
    // A non-object or a missing "status" key gives keyNotFound. A value that is present but is not
    // a string, or is not a known name, gives couldNotConvert.
    if (!json.is_object() || !json.contains("status"))
        return std::unexpected(DecodingError::keyNotFound("status"));
    const auto& value = json.at("status");
    const auto found = value.is_string() ? status(value.get_ref<const std::string&>()) : std::nullopt;
    if (!found)
        return std::unexpected(DecodingError::couldNotConvert(value, "ServerErrorStatus"));
    switch (*found) {
    // After decoding, these two cases carry a non-null unknown error, while every other case
    // carries nothing.
    case Status::serialization: return serialization(std::make_shared<ServerError>(unknown()));
    case Status::deserialization: return deserialization(std::make_shared<ServerError>(unknown()));
    default: return ServerError(*found);
    }
}

std::string ServerError::description() const
{
    std::string text(statusName(status_));
    // Example: unknown wrapping a plain cancelled error describes as "unknown(cancelled)".
    if (underlying_)
        text += "(" + underlying_->description() + ")";
    return text;
}

} // namespace plexa
