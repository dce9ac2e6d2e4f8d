/*
 * Tests the user session: storing a User in the settings file and the keychain, restoring it
 * through User::current() after the process forgets its state, clearing it, signing in, updating
 * it from user-service answers, and deriving its tenant from its id. The fixture gives each test
 * its own settings file in the test home. It forgets the current user and auth status on both
 * sides of every test, so each test starts signed out. savedUser stores a whole session. relaunch
 * drops what is held in memory, so the next User::current() has to read back what was stored.
 * warnings picks the restore messages out of the captured log lines.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/security/AppKeychains.h"
#include "services/common/Keychain.h"
#include "services/common/User.h"
#include "services/common/tests/TestHome.h"

namespace plexa {
namespace {

using json = nlohmann::json;

// A user answer's fields, as the user service hands them over.
struct Fragment : ResultView {
    // Wraps the JSON in a ResultMap, so User::init and update read it as they would read a service
    // answer.
    explicit Fragment(json fields) : ResultView(ResultMap(std::move(fields))) {}
};

// A complete, valid answer. Tests copy it and change one field, so each case differs from a good
// answer by a single change.
json userFields()
{
    return json::parse(R"({"__typename": "User", "id": "rq:user:halvane#42", "externalId": "ext-1",
        "firstName": "Ada", "lastName": "Lovelace", "email": "ada@halvane.test", "phone": "+33 1", "country": "FR",
        "disabled": false, "verified": true,
        "organization": {"__typename": "Organization", "name": "Halvane", "avatar": null},
        "avatar": {"__typename": "Link", "href": "https://cdn.test/a.png"}, "labels": ["x", "y"]})");
}

// Valid only between SetUp, which installs the standard settings, and TearDown, which sets them to
// null.
platform::UserDefaults& defaults() { return *platform::UserDefaults::standard(); }

class UserTest : public testing::LoggingHome {
protected:
    void SetUp() override
    {
        LoggingHome::SetUp();
        // The log is also written to a file, so AccessTokenIsNeverLogged can search the file as
        // well as the captured lines.
        LogConfig::default_()->setWriteToFile(true);
        // A settings file under this test's home, so stored keys cannot carry over from one test
        // to another.
        platform::UserDefaults::setStandard(std::make_shared<platform::UserDefaults>(home / "defaults.json"));
        // Without this, a session restored or created by an earlier test could answer
        // User::current().
        detail::forgetCurrentAuthStatus();
        detail::forgetCurrentUser();
    }
    void TearDown() override
    {
        // Undoes SetUp in reverse order: session state first, then the settings a restore would
        // read, then the home.
        detail::forgetCurrentUser();
        detail::forgetCurrentAuthStatus();
        platform::UserDefaults::setStandard(nullptr);
        LoggingHome::TearDown();
    }

    std::shared_ptr<User> savedUser()
    {
        // Set before the user is made, so the user takes this status; SaveAndRestore expects a
        // non-null authStatus() after the restore.
        AuthStatus::init("secret-access-token", 300, std::string("refresh"), 1800);
        auto user = *User::init(Fragment(userFields()));
        user->save();
        return user;
    }

    // Forget what this process knows, as a new launch would.
    void relaunch()
    {
        detail::forgetCurrentUser();
        detail::forgetCurrentAuthStatus();
        // A new settings object on the same file drops cached values and rereads only what reached
        // the file.
        platform::UserDefaults::setStandard(std::make_shared<platform::UserDefaults>(home / "defaults.json"));
        // Leaves only the lines logged after the relaunch, so warnings() sees the restore alone.
        systemLines.clear();
    }

    // Keeps the text after the first " - " of each restore warning; for example, "X - The user has
    // no email" gives "The user has no email".
    std::vector<std::string> warnings() const
    {
        std::vector<std::string> found;
        for (const auto& line : systemLines) {
            if (line.find(" - The user has") != std::string::npos) found.push_back(line.substr(line.find(" - ") + 3));
        }
        return found;
    }

};


TEST_F(UserTest, RestoreWarnings)
{
    struct Row {
        std::string name;
        std::function<void()> damage;
        std::vector<std::string> warnings;
    };
    // Each row stores a whole session, relaunches, then removes or spoils one stored item. A
    // missing organization name gives no warning, so the fresh-install row gets only the
    // identifier warning. A "disabled" stored as a string counts as absent.
    const std::vector<Row> table = {
        {"fresh install", [] { defaults().removeObject("PXData_id"); defaults().removeObject("PXData_organizationName"); },
         {"The user has no identifer"}},
        {"no verified", [] { defaults().removeObject("PXData_verified"); }, {"The user has no status verified"}},
        {"no disabled", [] { defaults().setString("PXData_disabled", "no"); }, {"The user has no status disabled"}},
        {"no email", [] { defaults().removeObject("PXData_email"); }, {"The user has no email"}},
        {"no organization name", [] { defaults().removeObject("PXData_organizationName"); }, {}},
        {"no token", [] { standardKeychain()->remove("Authorization"); }, {"The user has no accessToken..."}},
    };
    for (const auto& row : table) {
        savedUser();
        relaunch();
        row.damage();
        // This first call runs the restore and logs its warnings.
        EXPECT_EQ(User::current(), nullptr) << row.name;
        EXPECT_EQ(warnings(), row.warnings) << row.name;
        EXPECT_EQ(User::current(), nullptr) << row.name; // the restore runs once
        // The second call logs nothing more: the count of matching lines is unchanged.
        EXPECT_EQ(warnings().size(), row.warnings.size()) << row.name;
    }
}

TEST_F(UserTest, SaveAndRestore)
{
    auto user = savedUser();
    user->setFirstName(std::nullopt);
    user->setLanguage("fr");
    // The top bit of 64. After the round trip it must compare equal to menu_orga_client_account.
    user->setRoles(std::vector{Role{"top", Privileges::fromMask("8000000000000000")}});
    // Stored under the given key, so the restored properties are {"nested": {"k": 1}}.
    user->setAdditionalProperty(json{{"k", 1}}, "nested");
    user->save();
    relaunch();

    auto restored = User::current();
    ASSERT_NE(restored, nullptr);
    EXPECT_EQ(restored->id(), "rq:user:halvane#42");
    EXPECT_EQ(restored->email(), "ada@halvane.test");
    EXPECT_EQ(restored->firstName(), ""); // an absent first name is stored as ""
    EXPECT_EQ(restored->lastName(), "Lovelace");
    EXPECT_EQ(restored->externalId(), "ext-1");
    EXPECT_TRUE(restored->verified());
    EXPECT_EQ(restored->avatar(), "https://cdn.test/a.png");
    EXPECT_EQ(restored->organization()->name, "Halvane");
    EXPECT_EQ(restored->phoneNumber(), "+33 1");
    EXPECT_EQ(restored->language(), "fr");
    EXPECT_EQ(restored->labels(), (std::vector<std::string>{"x", "y"}));
    EXPECT_EQ(restored->additionalProperties(), (json{{"nested", {{"k", 1}}}}));
    // Workspaces were never set, so none are stored and nullopt comes back, unlike the empty list
    // set below.
    EXPECT_EQ(restored->workspaces(), std::nullopt);
    ASSERT_TRUE(restored->roles());
    EXPECT_EQ(restored->roles()->front().privileges, Privileges::menu_orga_client_account);
    EXPECT_NE(restored->authStatus(), nullptr);

    // An empty workspace list stays empty; a text that is no link is no avatar.
    restored->setWorkspaces(std::vector<Workspace>{});
    restored->save();
    // Written straight into the settings after save, so the restore meets an avatar that is not a
    // link.
    defaults().setString("PXData_avatar", "not a link");
    // Written to the file, so the new settings object made by relaunch reads it.
    defaults().synchronize();
    relaunch();
    ASSERT_NE(User::current(), nullptr);
    EXPECT_EQ(User::current()->workspaces(), std::vector<Workspace>{});
    EXPECT_EQ(User::current()->avatar(), std::nullopt);
}

TEST_F(UserTest, AccessTokenIsNeverLogged)
{
    savedUser();
    relaunch();
    ASSERT_NE(User::current(), nullptr);
    // The restore logs only whether a token exists, never its text.
    EXPECT_TRUE(std::ranges::any_of(systemLines, [](const std::string& l) { return l.ends_with("Access token: present"); }));
    std::ifstream file(LogConfig::default_()->logPath());
    const std::string logged(std::istreambuf_iterator<char>(file), {});
    EXPECT_NE(logged.find("Access token: present"), std::string::npos);
    // The token given in savedUser must appear nowhere in the file that SetUp enabled.
    EXPECT_EQ(logged.find("secret-access-token"), std::string::npos);
}

TEST_F(UserTest, ClearAlwaysEndsTheTokenState)
{
    // One pass with the status held by the user and one with it dropped. clear must empty the
    // keychain token items in both cases, not only through the user's own status.
    for (bool holdsStatus : {true, false}) {
        auto user = savedUser();
        if (!holdsStatus) user->setAuthStatus(nullptr);
        user->clear();
        EXPECT_EQ(User::current(), nullptr);
        EXPECT_EQ(AuthStatus::current(), nullptr);
        for (auto key : {"Authorization", "Authorization-expire", "Authorization-refresh", "Authorization-refresh-expire"}) {
            // value() unwraps the read; the item itself must be absent.
            EXPECT_EQ(standardKeychain()->string(key).value(), std::nullopt) << key << " " << holdsStatus;
        }
        for (auto key : {"PXData_id", "PXData_email", "PXData_workspaces", "PXData_organizationName"}) {
            EXPECT_EQ(defaults().object(key), std::nullopt) << key;
        }
        EXPECT_EQ(user->email(), "ada@halvane.test"); // the object keeps its fields
        // After a relaunch, nothing is restored either.
        relaunch();
        EXPECT_EQ(User::current(), nullptr);
    }
}

// A sign-in whose person the settings refuse stores nothing: the session
// before stays signed in, whole, in this run and at the next launch.
TEST_F(UserTest, ASignInTheSettingsRefuseLeavesTheSessionBeforeWhole)
{
    const auto before = savedUser();
    const auto token = standardKeychain()->string("Authorization").value();
    // Every write of the settings file fails with ENOSPC, so the sign-in cannot store the new
    // user.
    platform::setWriteFailureForTesting(home / "defaults.json", ENOSPC);
    const auto other = User::init("rq:user:halvane#43", "b@halvane.test", std::make_shared<Organization>("B"));
    // The refused sign-in must leave the current user and the stored token as they were.
    EXPECT_FALSE(User::signIn(other, "access-b", 300, std::string("refresh-b"), 1800, true));
    // Reset before the checks, so that relaunch and later writes succeed.
    platform::setWriteFailureForTesting(std::nullopt);
    EXPECT_EQ(User::current(), before);
    EXPECT_EQ(standardKeychain()->string("Authorization").value(), token);
    relaunch();
    ASSERT_NE(User::current(), nullptr);
    EXPECT_EQ(User::current()->id(), before->id());
    EXPECT_EQ(standardKeychain()->string("Authorization").value(), token);
}

TEST_F(UserTest, UpdateFromFragment)
{
    auto user = savedUser();
    auto fields = userFields();
    // A null externalId clears the value and sets the deletion mark.
    fields["externalId"] = nullptr;
    fields["avatar"]["href"] = "https://cdn.test/a.png?v=2";
    fields["organization"]["name"] = "Renamed";
    ASSERT_TRUE(user->update(Fragment(fields)));
    EXPECT_EQ(user->externalId(), std::nullopt);
    EXPECT_TRUE(user->needDeleteExternalId());
    // An updated link gains download and date parameters, joined with "&" after an existing query
    // (?v=2&downloadMode=...) and with "?" otherwise. init, by contrast, keeps the link as given.
    EXPECT_EQ(user->avatar(), "https://cdn.test/a.png?v=2&downloadMode=DOWNLOAD&date=978307200.0");
    EXPECT_EQ(user->organization()->name, "Renamed");
    // update also writes the new organization name to the settings.
    EXPECT_EQ(defaults().string("PXData_organizationName"), "Renamed");

    fields["externalId"] = "ext-2";
    fields["avatar"]["href"] = "https://cdn.test/b.png";
    ASSERT_TRUE(user->update(Fragment(fields)));
    EXPECT_TRUE(user->needDeleteExternalId()); // never set back
    EXPECT_EQ(user->avatar(), "https://cdn.test/b.png?downloadMode=DOWNLOAD&date=978307200.0");
    // A null avatar object removes the avatar.
    fields["avatar"] = nullptr;
    ASSERT_TRUE(user->update(Fragment(fields)));
    EXPECT_EQ(user->avatar(), std::nullopt);
}

TEST_F(UserTest, MalformedFragmentsChangeNothing)
{
    auto user = savedUser();
    // Each entry breaks one required field or type. Before it is applied, firstName and externalId
    // are changed, so an update applied in part would show.
    const std::vector<std::function<void(json&)>> damage = {
        [](json& f) { f.erase("id"); },
        [](json& f) { f["email"] = nullptr; },
        [](json& f) { f["verified"] = "true"; },
        [](json& f) { f.erase("disabled"); },
        [](json& f) { f["organization"].erase("name"); },
        [](json& f) { f["avatar"].erase("href"); },
        [](json& f) { f["labels"] = json::array({"a", 1}); },
        [](json& f) { f.erase("labels"); },
    };
    for (size_t i = 0; i < damage.size(); ++i) {
        auto fields = userFields();
        fields["firstName"] = "Changed";
        fields["externalId"] = nullptr;
        damage[i](fields);
        // A refused update keeps the old values and leaves the deletion mark unset.
        EXPECT_FALSE(user->update(Fragment(fields))) << i;
        EXPECT_EQ(user->firstName(), "Ada") << i;
        EXPECT_EQ(user->externalId(), "ext-1") << i;
        EXPECT_FALSE(user->needDeleteExternalId()) << i;
        // A refused init makes no user and does not replace the current one.
        EXPECT_FALSE(User::init(Fragment(fields))) << i;
        EXPECT_EQ(User::current(), user) << i;
    }
}

TEST_F(UserTest, InitFromFragmentKeepsTheLink)
{
    auto user = *User::init(Fragment(userFields()));
    // init from an answer makes the user current without storing it.
    EXPECT_EQ(User::current(), user);
    EXPECT_EQ(user->avatar(), "https://cdn.test/a.png");
    EXPECT_EQ(defaults().object("PXData_id"), std::nullopt); // nothing stored
    auto fields = userFields();
    // Labels must be present but may be empty, since erasing them is refused in
    // MalformedFragmentsChangeNothing; the phone may be absent.
    fields["labels"] = json::array();
    fields.erase("phone");
    auto bare = *User::init(Fragment(fields));
    EXPECT_EQ(bare->labels(), std::vector<std::string>{});
    EXPECT_EQ(bare->phoneNumber(), std::nullopt);
}

TEST_F(UserTest, Tenant)
{
    // No id gives "public". A name before or after a single "#" is found, while an id with no
    // third part, or with only "#" marks, gives an empty tenant.
    const std::vector<std::pair<std::optional<std::string>, std::string>> table = {
        {"rq:user:halvane#42", "halvane"},
        {"rq::user:halvane#42", "halvane"},
        {"rq:user:#halvane", "halvane"},
        {"rq:user:halvane", "halvane"},
        {std::nullopt, "public"},
        {"rq:user", ""},
        {"rq:user:##", ""},
    };
    for (const auto& [id, tenant] : table) {
        EXPECT_EQ(User::init(id, "e", std::make_shared<Organization>("o"))->tenant(), tenant) << id.value_or("-");
    }
}

TEST_F(UserTest, SignUpUserAndProperties)
{
    // Set first: the sign-up user takes the current auth status, as checked below.
    AuthStatus::init("a", 300, std::nullopt, std::nullopt);
    auto user = User::init("new@b.c", "N", std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                           std::nullopt, std::nullopt);
    // A sign-up user has no id. Given no organization, it gets one named "Unknown", and it does
    // not become current.
    EXPECT_EQ(user->id(), std::nullopt);
    EXPECT_EQ(user->organization()->name, "Unknown");
    EXPECT_EQ(user->authStatus(), AuthStatus::current());
    EXPECT_EQ(User::current(), nullptr);
    // Setting nullopt under a key leaves an empty object rather than a null value.
    user->setAdditionalProperty(std::nullopt, "k");
    EXPECT_EQ(user->additionalProperties(), json::object());
    user->setAdditionalProperty(json(2), "k");
    EXPECT_EQ(user->additionalProperties(), (json{{"k", 2}}));
    user->setExternalId("x");
    // Clearing an externalId that was set sets the deletion mark.
    user->setExternalId(std::nullopt);
    EXPECT_TRUE(user->needDeleteExternalId());
}

// A session item that can never be read as text (the session's mark
// holding the byte 0xFF) used to fail every sign-in for good, the session
// "not stored". It is set aside with its bytes and the sign-in goes on.
TEST_F(UserTest, ASignInOverASessionItemThatIsNotTextSucceeds)
{
    const auto keychain = platform::Sandbox::library() / "Keychains" / "keychain.json";
    // Each pass puts one non-text byte into one keychain item. The sign-in must still succeed, and
    // both items must read as text afterwards.
    for (const auto* key : {"Authorization-session", "Authorization"}) {
        SCOPED_TRACE(key);
        ASSERT_TRUE(platform::standardAppKeychain().set(key, std::vector<std::uint8_t>{0xFF},
                                                        platform::Accessibility::afterFirstUnlock));
        relaunch();
        const auto user = User::init("rq:user:halvane#43", "b@halvane.test", std::make_shared<Organization>("B"));
        EXPECT_TRUE(User::signIn(user, "access-b", 300, std::string("refresh-b"), 1800, true));
        EXPECT_EQ(User::current(), user);
        EXPECT_EQ(standardKeychain()->string("Authorization").value(), "access-b");
        EXPECT_TRUE(standardKeychain()->string("Authorization-session").value());
        relaunch();
        ASSERT_NE(User::current(), nullptr);
        EXPECT_EQ(User::current()->email(), "b@halvane.test");
        // Ends the session, so the next pass starts signed out.
        user->clear();
    }
    // The file set aside in the first pass stays ".corrupt"; the second pass's file gets
    // ".corrupt.1" rather than replacing it.
    const auto first = platform::readWholeFile(keychain.string() + ".corrupt");
    ASSERT_TRUE(first);
    EXPECT_NE(first->find(R"("account":"Authorization-session")"), std::string::npos) << "its bytes are kept";
    EXPECT_TRUE(std::filesystem::exists(keychain.string() + ".corrupt.1"));
}

// Lists stored as bytes in the settings are read as the settings file is:
// whole, and no deeper than any value the app writes. A list nested deeper
// reads as none, and so does one with bytes after its value (a NUL).
TEST_F(UserTest, StoredListsAreReadWholeAndNoDeeperThanTheAppWrites)
{
    savedUser();
    std::string deep = "1";
    // Wraps 1 in 1000 bracket pairs.
    for (int level = 0; level < 1000; ++level) deep = "[" + deep + "]";
    const std::string role = R"({"name": "top", "privileges": null, "more": )";
    // Three byte forms of the roles list: nesting of one level, the deep value, and a valid list
    // followed by a NUL and more bytes. Only the first reads.
    const struct {
        std::string text;
        bool read;
    } rows[] = {
        {"[" + role + "[1]}]", true},
        {"[" + role + deep + "}]", false},
        {"[" + role + "[1]}]" + '\0' + "[]", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text.substr(0, 60));
        // Stored as binary bytes, not as a JSON value.
        defaults().setObject("PXData_roles", json::binary(Bytes(row.text.begin(), row.text.end())));
        defaults().synchronize();
        relaunch();
        ASSERT_NE(User::current(), nullptr);
        // A list that does not read gives no roles, but the user is still restored.
        EXPECT_EQ(User::current()->roles().has_value(), row.read);
    }
}

} // namespace
} // namespace plexa
