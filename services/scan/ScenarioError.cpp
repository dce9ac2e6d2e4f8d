/*
 * Converts scan-road errors between their enum cases and stored strings, builds them from server
 * error types, gives their alert texts and round-trips them through JSON. Both string tables are
 * indexed by the enum values, so each must list its names in the enum's declaration order.
 */
#include "services/scan/ScenarioError.h"

#include <array>

namespace plexa {

namespace {

using Status = ScenarioError::ScenarioErrorStatus;

constexpr std::array<std::string_view, 4> statusTexts = {"noCoverTemplate", "noCoverDesign", "quorbNotRecognize", "server"};
constexpr std::array<std::string_view, 6> keyTexts = {"status", "noCoverTemplate", "noCoverDesign",
                                                      "quorbNotRecognize", "server", "serverError"};

} // namespace

// Indexes by the enumerator's value; a case added to the enum needs its text at the same position.
std::string_view ScenarioError::rawValue(ScenarioErrorStatus status) { return statusTexts[static_cast<size_t>(status)]; }

// Linear search over the four names; an unknown text gives nullopt.
std::optional<ScenarioError::ScenarioErrorStatus> ScenarioError::status(std::string_view rawValue)
{
    for (size_t i = 0; i < statusTexts.size(); ++i)
        if (statusTexts[i] == rawValue) return static_cast<ScenarioErrorStatus>(i);
    return std::nullopt;
}

std::string_view ScenarioError::keyText(CodingKeys key) { return keyTexts[static_cast<size_t>(key)]; }

ScenarioError ScenarioError::init(std::string_view type, const std::optional<nlohmann::json>& params)
{
    // Only this exact type maps to quorbNotRecognize; every other type, including an empty one,
    // becomes a server error.
    if (type == "rq:type#quorb-not-recognize-exception") return quorbNotRecognize();
    return server(ServerError::init(type, params));
}

AlertMessages ScenarioError::localizedAlertMessages(
    const std::function<std::optional<AlertMessages>(const ScenarioError&)>& override_) const
{
    // The override wins only when it returns a value; an empty result falls through to the
    // built-in texts.
    if (override_)
        if (auto messages = override_(*this)) return *messages;
    switch (kind_) {
    case Status::server: return server_->localizedAlertMessages();
    case Status::noCoverTemplate: return {"", "No cover template"};
    case Status::noCoverDesign: return {"", "No cover design"};
    case Status::quorbNotRecognize:
        return {"", "This quorb is not recognized, please verify that the quorb scanned is belong to the current "
                    "connected tenant or user."};
    }
    // Reached only for a kind outside the declared cases.
    return {"", ""};
}

nlohmann::json ScenarioError::toJSON() const
{
    nlohmann::json json = {{keyText(CodingKeys::status), rawValue(kind_)}};
    if (server_) json[keyText(CodingKeys::serverError)] = server_->toJSON();
    return json;
}

std::expected<ScenarioError, DecodingError> ScenarioError::fromJSON(const nlohmann::json& json)
{
    const auto statusKey = keyText(CodingKeys::status);
    // A non-object, or an object without "status", fails as keyNotFound.
    if (!json.is_object() || !json.contains(statusKey)) return std::unexpected(DecodingError::keyNotFound(statusKey));
    const auto& value = json.at(statusKey);
    // A status that is not a string, or that names no case, fails as couldNotConvert.
    const auto found = value.is_string() ? status(value.get_ref<const std::string&>()) : std::nullopt;
    if (!found) return std::unexpected(DecodingError::couldNotConvert(value, "ScenarioErrorStatus"));
    // Cases other than server ignore any "serverError" key.
    if (*found != Status::server) return ScenarioError(*found);
    const auto serverKey = keyText(CodingKeys::serverError);
    if (!json.contains(serverKey)) return std::unexpected(DecodingError::keyNotFound(serverKey));
    auto error = ServerError::fromJSON(json.at(serverKey));
    if (!error) return std::unexpected(error.error());
    return server(std::move(*error));
}

std::string ScenarioError::description() const
{
    // A server error reads like "server(<inner description>)", and the other cases give their bare
    // names.
    if (server_) return "server(" + server_->description() + ")";
    return std::string(rawValue(kind_));
}

} // namespace plexa
