#pragma once
// The error of the scan road: the request failed (server), the scenario has
// no usable cover template or design, or the platform does not know the
// scanned code. Stored with scan history records.

#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "services/common/ServerError.h"

namespace plexa {

class ScenarioError final : public Error {
public:
    // The cases as the stored form names them ("status").
    enum class ScenarioErrorStatus { noCoverTemplate, noCoverDesign, quorbNotRecognize, server };
    static std::string_view rawValue(ScenarioErrorStatus status);
    static std::optional<ScenarioErrorStatus> status(std::string_view rawValue);

    // The keys of the stored form; only "status" and "serverError" are written.
    enum class CodingKeys { status, noCoverTemplate, noCoverDesign, quorbNotRecognize, server, serverError };
    static std::string_view keyText(CodingKeys key);

    static ScenarioError server(ServerError error) { return ScenarioError(ScenarioErrorStatus::server, std::move(error)); }
    static ScenarioError noCoverTemplate() { return ScenarioError(ScenarioErrorStatus::noCoverTemplate); }
    static ScenarioError noCoverDesign() { return ScenarioError(ScenarioErrorStatus::noCoverDesign); }
    static ScenarioError quorbNotRecognize() { return ScenarioError(ScenarioErrorStatus::quorbNotRecognize); }

    // "rq:type#quorb-not-recognize-exception" is quorbNotRecognize; any other
    // type is server with the ServerError of the same type and parameters.
    static ScenarioError init(std::string_view type, const std::optional<nlohmann::json>& params = std::nullopt);
    static ScenarioError init(const ServerError& error) { return server(error); }
    // The wrapped error of server; nothing for the other cases.
    std::optional<ServerError> serverError() const { return server_; }

    ScenarioErrorStatus kind() const { return kind_; }

    // The override's pair when it gives one, else the case's texts.
    AlertMessages localizedAlertMessages(
        const std::function<std::optional<AlertMessages>(const ScenarioError&)>& override_ = nullptr) const;

    // {"status": ...}, with "serverError" for server.
    nlohmann::json toJSON() const;
    static std::expected<ScenarioError, DecodingError> fromJSON(const nlohmann::json& json);

    std::string description() const override;

    friend bool operator==(const ScenarioError& a, const ScenarioError& b)
    {
        return a.kind_ == b.kind_ && a.server_ == b.server_;
    }

private:
    explicit ScenarioError(ScenarioErrorStatus kind, std::optional<ServerError> server = std::nullopt)
        : kind_(kind), server_(std::move(server))
    {
    }

    ScenarioErrorStatus kind_;
    std::optional<ServerError> server_;
};

} // namespace plexa
