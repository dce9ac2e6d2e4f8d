#pragma once
// The roles a signed-in user holds and the workspaces the user belongs to,
// with the checks the screens make before showing an action, and the JSON
// form in which the user model stores them.

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "services/common/Error.h"
#include "services/common/Privileges.h"

namespace plexa {

struct Role {
    std::string name;
    // Absent when the server's mask did not parse.
    std::optional<Privileges> privileges;

    // {"name", "privileges": raw value as a bare unsigned number}; no
    // "privileges" when absent.
    nlohmann::json toJSON() const;
    // "name" text required; "privileges" absent or null gives none.
    static std::expected<Role, DecodingError> fromJSON(const nlohmann::json& json);

    friend bool operator==(const Role&, const Role&) = default;
};

struct Workspace {
    // The platform resource name of the workspace.
    std::string id;
    std::string name;
    // The roles the user holds there.
    std::optional<std::vector<Role>> roles;

    static Workspace init(std::string id, std::string name, std::optional<std::vector<Role>> roles)
    {
        return Workspace{std::move(id), std::move(name), std::move(roles)};
    }

    nlohmann::json toJSON() const;
    static std::expected<Workspace, DecodingError> fromJSON(const nlohmann::json& json);

    friend bool operator==(const Workspace&, const Workspace&) = default;
};

// Whether one of the roles has privileges holding every flag of the argument.
bool can(const std::vector<Role>& roles, Privileges privileges);

// The checks look at the first workspace with the id only.
bool canManageThing(const std::vector<Workspace>& workspaces, std::string_view on);
bool canUnpair(const std::vector<Workspace>& workspaces, std::string_view on);
bool canManageThingShape(const std::vector<Workspace>& workspaces, std::string_view on);

// Lists as JSON arrays; one element that does not decode fails the list.
nlohmann::json toJSON(const std::vector<Role>& roles);
nlohmann::json toJSON(const std::vector<Workspace>& workspaces);
std::expected<std::vector<Role>, DecodingError> rolesFromJSON(const nlohmann::json& json);
std::expected<std::vector<Workspace>, DecodingError> workspacesFromJSON(const nlohmann::json& json);

} // namespace plexa
