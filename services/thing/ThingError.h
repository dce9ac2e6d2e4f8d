#pragma once
// The error of the thing service's unique-id, name and image updates: the
// platform refused a unique id that another thing of the workspace holds,
// or any other failure (server).

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "services/common/ServerError.h"

namespace plexa {

class ThingError final : public Error {
public:
    enum class Kind { server, duplicateUniqueId };

    static ThingError server(ServerError error) { return ThingError(Kind::server, std::move(error)); }
    static ThingError duplicateUniqueId() { return ThingError(Kind::duplicateUniqueId); }

    // "rq:type#resource-conflict-exception" with the text
    // "uniqueId_1_workspace_1" under "field" is duplicateUniqueId; anything
    // else is server with the ServerError of the same type and parameters.
    static ThingError init(std::string_view type, const std::optional<nlohmann::json>& params = std::nullopt);
    static ThingError init(const ServerError& error) { return server(error); }
    // The wrapped error of server; nothing for duplicateUniqueId.
    std::optional<ServerError> serverError() const { return server_; }

    Kind kind() const { return kind_; }

    // The override's pair when it gives one; else duplicateUniqueId's own
    // texts, or the wrapped error's (asked without the override).
    AlertMessages localizedAlertMessages(
        const std::function<std::optional<AlertMessages>(const ThingError&)>& override_ = nullptr) const;

    std::string description() const override;

    friend bool operator==(const ThingError& a, const ThingError& b) { return a.kind_ == b.kind_ && a.server_ == b.server_; }

private:
    explicit ThingError(Kind kind, std::optional<ServerError> server = std::nullopt)
        : kind_(kind), server_(std::move(server))
    {
    }

    Kind kind_;
    std::optional<ServerError> server_;
};

} // namespace plexa
