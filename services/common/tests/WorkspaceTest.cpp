/*
 * Tests the Privileges bit set read from hexadecimal masks, privilege checks over workspace and
 * role lists, and the JSON form of workspaces and roles. A role's privileges are optional, so a
 * mask that does not parse leaves that role with none rather than refusing the workspace.
 */
#include <gtest/gtest.h>

#include "services/common/Workspace.h"

namespace plexa {
namespace {

TEST(PrivilegesTest, MaskTexts)
{
    // Masks are hexadecimal in either case with at most one leading "+" and at most 16 digits.
    // There is no 0x prefix, minus sign, space or non-hex digit.
    const std::vector<std::pair<std::string, std::optional<std::uint64_t>>> table = {
        {"ff", 0xff},
        {"FF", 0xff},
        {"+ff", 0xff},
        {"40", 0x40},
        {"8000000000000000", 0x8000000000000000},
        {"ffffffffffffffff", 0xffffffffffffffff},
        {"", std::nullopt},
        {"+", std::nullopt},
        {"0x10", std::nullopt},
        {"10000000000000000", std::nullopt}, // 17 digits: more than 64 bits
        {"-1", std::nullopt},
        {"++ff", std::nullopt},
        {" ff", std::nullopt},
        {"fg", std::nullopt},
    };
    for (const auto& [mask, expected] : table) {
        auto privileges = Privileges::fromMask(mask);
        EXPECT_EQ(privileges ? std::optional(privileges->rawValue) : std::nullopt, expected) << '"' << mask << '"';
    }
    // 400000 is bit 22, 800000 is bit 23 and 8000000000000000 is bit 63.
    EXPECT_EQ(*Privileges::fromMask("8000000000000000"), Privileges::menu_orga_client_account);
    EXPECT_EQ(*Privileges::fromMask("400000"), Privileges::manage_ws_unpairing);
    EXPECT_EQ(*Privileges::fromMask("800000"), Privileges::manage_shapes);
}

TEST(PrivilegesTest, SetOperations)
{
    Privileges set{Privileges::manage_ws, Privileges::offline};
    EXPECT_EQ(set.rawValue, (1u << 0) | (1u << 24));
    // insert returns false when the flag is already there.
    EXPECT_FALSE(set.insert(Privileges::offline));
    EXPECT_TRUE(set.insert(Privileges::free_43));
    // remove returns only the flags it took out; manage_users was never set.
    EXPECT_EQ(set.remove(Privileges{Privileges::manage_ws, Privileges::manage_users}), Privileges::manage_ws);
    // Any set contains the empty set.
    EXPECT_TRUE(set.contains(Privileges{}));
    EXPECT_TRUE(Privileges::offline.isSubset(set));
    // manage_ws was removed above, so the set no longer shares it.
    EXPECT_TRUE(set.isDisjoint(Privileges::manage_ws));
    EXPECT_TRUE(Privileges().isEmpty());
}

// A role whose mask is absent or does not parse gets no privileges.
Role role(std::string name, std::optional<std::string> mask)
{
    return Role{std::move(name), mask ? Privileges::fromMask(*mask) : std::nullopt};
}

TEST(WorkspaceTest, Checks)
{
    // c00000 is 400000 | 800000, so role r holds both the unpair and the shape flags.
    const std::vector<Workspace> workspaces = {
        {"ws:1", "Twice", std::nullopt},
        {"ws:1", "Twice", std::vector{role("admin", "ffffffffffffffff")}},
        {"ws:2", "Things", std::vector{role("bad", "zz"), role("things", "40")}},
        {"ws:3", "Unpair and shapes", std::vector{role("r", "c00000")}},
        {"ws:4", "No privileges", std::vector<Role>{}},
    };
    struct Row {
        std::string id;
        bool manage, unpair, shape;
    };
    // In ws:2 the "zz" role has no privileges, and mask 40 grants managing things. ws:3 allows
    // unpairing and shapes but not managing. An empty role list and an unknown id allow nothing.
    const std::vector<Row> table = {
        {"ws:1", false, false, false}, // the first entry with the id decides
        {"ws:2", true, false, false},
        {"ws:3", false, true, true},
        {"ws:4", false, false, false},
        {"ws:9", false, false, false},
    };
    for (const auto& row : table) {
        EXPECT_EQ(canManageThing(workspaces, row.id), row.manage) << row.id;
        EXPECT_EQ(canUnpair(workspaces, row.id), row.unpair) << row.id;
        EXPECT_EQ(canManageThingShape(workspaces, row.id), row.shape) << row.id;
    }
}

TEST(WorkspaceTest, RoleChecks)
{
    // Even an empty request needs one role with parsed privileges: no roles, or only unparsed
    // ones, give false, while mask 0 gives true.
    EXPECT_FALSE(can({}, Privileges{}));
    EXPECT_FALSE(can({role("unparsed", "")}, Privileges{}));
    EXPECT_TRUE(can({role("unparsed", ""), role("none", "0")}, Privileges{}));
    const std::vector<Role> roles = {role("a", "1"), role("b", "2")};
    // Mask 2 of role b holds manage_ws_quotas, and mask 1 of role a holds manage_ws.
    EXPECT_TRUE(can(roles, Privileges::manage_ws_quotas));
    // Every flag in one role.
    EXPECT_FALSE(can(roles, Privileges{Privileges::manage_ws, Privileges::manage_ws_quotas}));
}

TEST(WorkspaceTest, JSONForm)
{
    const std::vector<Workspace> workspaces = {
        {"ws:1", "One", std::vector{role("top", "8000000000000000"), role("unparsed", "x")}},
        {"ws:2", "Two", std::nullopt},
    };
    // Privileges are written as the unsigned mask value, so 0x8000000000000000 gives
    // 9223372036854775808. Absent privileges and absent roles leave out their key.
    const auto json = toJSON(workspaces);
    EXPECT_EQ(json, nlohmann::json::parse(R"([
        {"id": "ws:1", "name": "One", "roles": [{"name": "top", "privileges": 9223372036854775808}, {"name": "unparsed"}]},
        {"id": "ws:2", "name": "Two"}])"));
    // A round trip through dumped text gives equal workspaces.
    EXPECT_EQ(workspacesFromJSON(nlohmann::json::parse(json.dump())), workspaces);

    // A null privileges value and unknown keys are accepted.
    EXPECT_EQ(rolesFromJSON(nlohmann::json::parse(R"([{"name": "n", "privileges": null, "other": 1}])")),
              (std::vector{Role{"n", std::nullopt}}));
    // A non-string name, a missing name, a list that is not an array, a negative mask or a
    // non-object element each reject the whole list.
    for (const auto* bad : {R"([{"name": 1}])", R"([{"privileges": 1}])", R"({"name": "n"})",
                            R"([{"name": "n", "privileges": -1}])", R"([{"name": "n"}, 3])"}) {
        EXPECT_FALSE(rolesFromJSON(nlohmann::json::parse(bad))) << bad;
    }
    // A workspace needs a name, and each of its roles needs a name.
    EXPECT_FALSE(workspacesFromJSON(nlohmann::json::parse(R"([{"id": "w"}])")));
    EXPECT_FALSE(workspacesFromJSON(nlohmann::json::parse(R"([{"id": "w", "name": "n", "roles": [{}]}])")));
}

} // namespace
} // namespace plexa
