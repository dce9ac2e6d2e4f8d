/*
 * Decodes and encodes the signed-in user's roles and workspaces as JSON, and answers whether the
 * user may act on a given workspace. Each permission check finds the first workspace with the
 * given id and asks whether any of its roles carries every flag of one privilege. A workspace
 * without roles, or an id not in the list, grants nothing. Lists decode through one template that
 * stops at the first element that fails.
 */
#include "services/common/Workspace.h"

#include <algorithm>
#include <charconv>

namespace plexa {

std::optional<Privileges> Privileges::fromMask(std::string_view mask)
{
    // One leading '+' is allowed, and the rest must be hexadecimal with nothing after it. So "+1F"
    // gives 31, while "0x1F", "-1", "" and "+" give nothing, as does a value past 64 bits.
    if (mask.starts_with('+')) mask.remove_prefix(1);
    if (mask.empty()) return std::nullopt;
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(mask.data(), mask.data() + mask.size(), value, 16);
    if (error != std::errc() || end != mask.data() + mask.size()) return std::nullopt;
    return Privileges(value);
}

nlohmann::json Role::toJSON() const
{
    nlohmann::json json = {{"name", name}};
    if (privileges) json["privileges"] = privileges->rawValue;
    return json;
}

std::expected<Role, DecodingError> Role::fromJSON(const nlohmann::json& json)
{
    if (!json.is_object()) return std::unexpected(DecodingError::typeMismatch("role", "object"));
    auto name = json.find("name");
    if (name == json.end()) return std::unexpected(DecodingError::keyNotFound("name"));
    if (!name->is_string()) return std::unexpected(DecodingError::typeMismatch("name", "text"));
    Role role{name->get<std::string>(), std::nullopt};
    auto privileges = json.find("privileges");
    // A null "privileges" is read like a missing one, giving a role without privileges rather than
    // an error.
    if (privileges != json.end() && !privileges->is_null()) {
        // Only a number the JSON library holds as unsigned passes; negative and fractional numbers
        // are refused.
        if (!privileges->is_number_unsigned()) return std::unexpected(DecodingError::typeMismatch("privileges", "unsigned number"));
        role.privileges = Privileges(privileges->get<std::uint64_t>());
    }
    return role;
}

nlohmann::json Workspace::toJSON() const
{
    nlohmann::json json = {{"id", id}, {"name", name}};
    if (roles) json["roles"] = plexa::toJSON(*roles);
    return json;
}

std::expected<Workspace, DecodingError> Workspace::fromJSON(const nlohmann::json& json)
{
    if (!json.is_object()) return std::unexpected(DecodingError::typeMismatch("workspace", "object"));
    Workspace workspace;
    // "id" is checked before "name", so when both are missing the error names "id".
    for (auto [key, field] : {std::pair{"id", &workspace.id}, std::pair{"name", &workspace.name}}) {
        auto it = json.find(key);
        if (it == json.end()) return std::unexpected(DecodingError::keyNotFound(key));
        if (!it->is_string()) return std::unexpected(DecodingError::typeMismatch(key, "text"));
        *field = it->get<std::string>();
    }
    auto roles = json.find("roles");
    if (roles != json.end() && !roles->is_null()) {
        auto decoded = rolesFromJSON(*roles);
        // One role that does not decode fails the whole workspace with that role's error.
        if (!decoded) return std::unexpected(decoded.error());
        workspace.roles = std::move(*decoded);
    }
    return workspace;
}

bool can(const std::vector<Role>& roles, Privileges privileges)
{
    // A role whose privileges are absent matches nothing, and an empty list of roles gives false.
    return std::ranges::any_of(roles, [&](const Role& role) { return role.privileges && role.privileges->contains(privileges); });
}

namespace {

bool grants(const std::vector<Workspace>& workspaces, std::string_view on, Privileges flag)
{
    // The projection compares each workspace's id with `on`, so only the first match is looked at,
    // even when ids repeat.
    auto workspace = std::ranges::find(workspaces, on, &Workspace::id);
    return workspace != workspaces.end() && workspace->roles && can(*workspace->roles, flag);
}

template <class T>
nlohmann::json listToJSON(const std::vector<T>& items)
{
    auto json = nlohmann::json::array();
    for (const auto& item : items) json.push_back(item.toJSON());
    return json;
}

template <class T>
std::expected<std::vector<T>, DecodingError> listFromJSON(const nlohmann::json& json)
{
    if (!json.is_array()) return std::unexpected(DecodingError::typeMismatch("list", "array"));
    std::vector<T> items;
    for (const auto& element : json) {
        auto item = T::fromJSON(element);
        // The first element that fails ends the decoding with its error, and the elements decoded
        // before it are dropped.
        if (!item) return std::unexpected(item.error());
        items.push_back(std::move(*item));
    }
    return items;
}

} // namespace

bool canManageThing(const std::vector<Workspace>& workspaces, std::string_view on)
{
    return grants(workspaces, on, Privileges::manage_ws_things);
}

bool canUnpair(const std::vector<Workspace>& workspaces, std::string_view on)
{
    return grants(workspaces, on, Privileges::manage_ws_unpairing);
}

bool canManageThingShape(const std::vector<Workspace>& workspaces, std::string_view on)
{
    return grants(workspaces, on, Privileges::manage_shapes);
}

nlohmann::json toJSON(const std::vector<Role>& roles) { return listToJSON(roles); }
nlohmann::json toJSON(const std::vector<Workspace>& workspaces) { return listToJSON(workspaces); }
std::expected<std::vector<Role>, DecodingError> rolesFromJSON(const nlohmann::json& json) { return listFromJSON<Role>(json); }
std::expected<std::vector<Workspace>, DecodingError> workspacesFromJSON(const nlohmann::json& json)
{
    return listFromJSON<Workspace>(json);
}

} // namespace plexa
