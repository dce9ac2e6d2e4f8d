/*
 * Tests UUID text, system information and the Sandbox folders. The home is taken from
 * HALVANE_HOME, else XDG_DATA_HOME plus "halvane", else HOME plus ".local/share/halvane", and a
 * run with none of them stops the program. Folders the app asks for become owner-only, together
 * with each folder between them and the home. Environment changes go through ScopedEnv or
 * TempHome, which restore the earlier values when they leave scope, so the cases do not leak into
 * one another.
 */
#include "TestSupport.h"
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/SystemInfo.h"
#include "platform/foundation/UUID.h"

#include <fstream>
#include <gtest/gtest.h>
#include <regex>
#include <set>
#include <sys/utsname.h>

namespace platform {
namespace {

TEST(UUIDTest, RandomIdentifiersAreVersion4InUpperCaseCanonicalForm) {
  std::set<std::string> seen;
  for (int i = 0; i < 100; ++i) {
    std::string text = UUID().uuidString();
    // The fixed 4 is the version digit, and 8, 9, A or B starts the variant group.
    EXPECT_TRUE(std::regex_match(text, std::regex("[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}")))
        << text;
    seen.insert(text);
  }
  // 100 distinct strings, so no repeats.
  EXPECT_EQ(seen.size(), 100u);
}

TEST(UUIDTest, ParsesCanonicalTextOnly) {
  auto parsed = UUID::fromString("e621e1f8-c36c-495a-93fc-0c247a3e6e5f");
  ASSERT_TRUE(parsed);
  // Lower-case input is accepted, and the text comes back upper-case.
  EXPECT_EQ(parsed->uuidString(), "E621E1F8-C36C-495A-93FC-0C247A3E6E5F");
  // Rejected: empty, no hyphens, one digit short, a non-hex G, one digit extra, a plus in place of
  // a hyphen.
  for (const char* bad : {"", "E621E1F8C36C495A93FC0C247A3E6E5F", "E621E1F8-C36C-495A-93FC-0C247A3E6E5", "G621E1F8-C36C-495A-93FC-0C247A3E6E5F",
                          "E621E1F8-C36C-495A-93FC-0C247A3E6E5F0", "E621E1F8+C36C-495A-93FC-0C247A3E6E5F"})
    EXPECT_FALSE(UUID::fromString(bad)) << bad;
}

TEST(SystemInfoTest, HardwareModelAndVersionComeFromUname) {
  utsname name{};
  ASSERT_EQ(::uname(&name), 0);
  // Machine and release are the fields of the same uname call.
  EXPECT_EQ(SystemInfo::hardwareModel(), name.machine);
  EXPECT_EQ(SystemInfo::systemVersion(), name.release);
}

TEST(SystemInfoTest, PreferredLanguagesFollowTheLocaleVariables) {
  struct Case {
    std::optional<std::string> language, lcAll, lcMessages, lang;
    std::vector<std::string> expected;
  };
  // Columns are LANGUAGE, LC_ALL, LC_MESSAGES, LANG. A LANGUAGE list comes first, in order and
  // without repeats, and then the LANG tag is added. A non-empty LC_ALL wins over the rest; an
  // empty one is skipped. "_" becomes "-", and ".UTF-8" and "@euro" are dropped. C, POSIX or
  // nothing at all gives "en", though POSIX adds nothing after a LANGUAGE list.
  const std::vector<Case> cases = {
      {std::nullopt, std::nullopt, std::nullopt, "fr_CA.UTF-8", {"fr-CA"}},
      {"de_DE:en_GB:de_DE", std::nullopt, std::nullopt, "fr_FR.UTF-8", {"de-DE", "en-GB", "fr-FR"}},
      {std::nullopt, "it_IT@euro", "es_ES", "fr_FR", {"it-IT"}},
      {std::nullopt, "", "es_ES.UTF-8", "fr_FR", {"es-ES"}},
      {std::nullopt, std::nullopt, std::nullopt, "C.UTF-8", {"en"}},
      {std::nullopt, std::nullopt, std::nullopt, std::nullopt, {"en"}},
      {"x", std::nullopt, std::nullopt, "POSIX", {"x"}},
  };
  for (const auto& c : cases) {
    // nullopt unsets a variable; all four are restored at the end of each iteration.
    test::ScopedEnv language("LANGUAGE", c.language), lcAll("LC_ALL", c.lcAll), lcMessages("LC_MESSAGES", c.lcMessages),
        lang("LANG", c.lang);
    EXPECT_EQ(SystemInfo::preferredLanguages(), c.expected) << c.lang.value_or("-");
  }
}

TEST(SandboxTest, FoldersLiveUnderTheHomeAndAreCreated) {
  // TempHome points HALVANE_HOME at a new empty folder, so the folders checked below exist only if
  // the calls above made them.
  test::TempHome home;
  EXPECT_EQ(Sandbox::home(), home.path());
  EXPECT_EQ(Sandbox::documents(), home.path() / "Documents");
  EXPECT_EQ(Sandbox::caches(), home.path() / "Library" / "Caches");
  EXPECT_EQ(Sandbox::temporary(), home.path() / "tmp");
  for (const auto& folder : {"Documents", "Library/Caches", "tmp"})
    EXPECT_TRUE(std::filesystem::is_directory(home.path() / folder)) << folder;
}

// A home made by an earlier version keeps folders open to others. Rows: each
// folder the app asks for becomes its owner's only, with every folder between
// it and the home, whether new or not; at launch, the home and every folder
// the app makes in it (Documents, Library, tmp and all below them) do, used
// this run or not. Nothing else changes: neither the home's parent, nor what
// a link inside the home points at, nor a folder of the home the app never
// made (with its sticky and setgid bits); files keep their modes.
TEST(SandboxTest, FoldersAskedForBecomePrivateWhetherNewOrNot) {
  struct Case {
    const char* name;
    void (*use)(const std::filesystem::path& home);
    std::vector<const char*> madePrivate;
  };
  const Case cases[] = {
      {"each folder asked for",
       [](const std::filesystem::path& home) {
         EXPECT_FALSE(Sandbox::createPrivateFolders(home / "Library/Preferences"));
         EXPECT_FALSE(Sandbox::createPrivateFolders(home / "Documents/form/attachments"));
         EXPECT_FALSE(Sandbox::createPrivateFolders(home / "Documents/covers/new"));
         (void)Sandbox::createPrivateFolders(home / "Documents/linked");
         (void)Sandbox::createPrivateFolders(home / "Documents/linked/below");
         (void)Sandbox::createPrivateFolders(home.parent_path().parent_path() / "elsewhere/target");
       },
       {"", "Library", "Library/Preferences", "Documents", "Documents/form", "Documents/form/attachments",
        "Documents/covers", "Documents/covers/new"}},
      {"the whole home at launch", [](const std::filesystem::path&) { Sandbox::makeHomePrivate(); },
       {"", "Library", "Library/Preferences", "Documents", "Documents/form", "Documents/form/attachments",
        "Documents/covers"}},
  };
  // Mode 0755, readable and searchable by everyone.
  const auto open = std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                    std::filesystem::perms::group_exec | std::filesystem::perms::others_read |
                    std::filesystem::perms::others_exec;
  const auto mode = [](const std::filesystem::path& path) {
    // symlink_status reads a link's own mode, not its target's.
    return std::filesystem::symlink_status(path).permissions() & std::filesystem::perms::all;
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempHome outside;
    const auto parent = outside.path() / "parent";
    const auto elsewhere = outside.path() / "elsewhere";
    const auto homePath = parent / "home";
    for (const auto& folder : {homePath / "Library/Preferences", homePath / "Documents/form/attachments",
                               homePath / "Documents/covers", elsewhere / "target"}) {
      std::filesystem::create_directories(folder);
    }
    const auto picture = homePath / "Documents/form/attachments/picture";
    std::ofstream(picture) << "jpeg";
    // Documents/linked points outside the home, at elsewhere/target.
    std::filesystem::create_directory_symlink(elsewhere / "target", homePath / "Documents/linked");
    // Folders someone else put in the home.
    std::filesystem::create_directories(homePath / "foreign/below");
    std::filesystem::create_directory(homePath / "shared");
    std::filesystem::create_directory(homePath / "group");
    // Links are skipped because setting permissions on them would change their targets.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(outside.path())) {
      if (!entry.is_symlink()) std::filesystem::permissions(entry.path(), open);
    }
    using enum std::filesystem::perms;
    // Folders the app never made; shared is 1777 with sticky bit and group is 2775 with setgid.
    const std::pair<std::filesystem::path, std::filesystem::perms> foreign[] = {
        {homePath / "foreign", open},
        {homePath / "foreign/below", open},
        {homePath / "shared", all | sticky_bit},
        {homePath / "group", owner_all | group_all | others_read | others_exec | set_gid},
    };
    for (const auto& [folder, bits] : foreign) std::filesystem::permissions(folder, bits);
    // Takes over from the HALVANE_HOME that TempHome set; the destructors restore both in reverse
    // order.
    test::ScopedEnv halvane("HALVANE_HOME", homePath.string());

    c.use(homePath);
    // The empty entry is the home itself. The second row has no "Documents/covers/new" because
    // each case starts with a fresh tree, and only the first row makes that folder.
    for (const char* folder : c.madePrivate) {
      EXPECT_EQ(mode(homePath / folder), std::filesystem::perms::owner_all) << folder;
    }
    for (const auto& path : {parent, elsewhere, elsewhere / "target", picture}) {
      EXPECT_EQ(mode(path), open) << path << " keeps its mode";
    }
    for (const auto& [folder, bits] : foreign) {
      // The comparison keeps the sticky and setgid bits, so clearing them would fail the check.
      EXPECT_EQ(static_cast<int>(std::filesystem::symlink_status(folder).permissions() & mask), static_cast<int>(bits))
          << folder << " keeps its mode";
    }
  }
}

// Without HOME, only HALVANE_HOME or XDG_DATA_HOME name a home: there is no
// shared fallback folder, and a program without a home refuses to go on.
TEST(SandboxTest, WithoutAnyHomeVariableThereIsNoHome) {
  struct Case {
    std::optional<std::string> halvane, xdg, home;
    std::optional<std::filesystem::path> expected;
  };
  // HALVANE_HOME wins over XDG_DATA_HOME, which wins over HOME; the last row shows that empty
  // values count as unset.
  const Case cases[] = {
      {"/h", std::nullopt, std::nullopt, "/h"},
      {std::nullopt, "/x", std::nullopt, "/x/halvane"},
      {std::nullopt, std::nullopt, "/u", "/u/.local/share/halvane"},
      {std::nullopt, std::nullopt, std::nullopt, std::nullopt},
      {"", "", "", std::nullopt},
  };
  for (const auto& c : cases) {
    test::ScopedEnv halvane("HALVANE_HOME", c.halvane), xdg("XDG_DATA_HOME", c.xdg), user("HOME", c.home);
    const auto located = Sandbox::locateHome();
    EXPECT_EQ(located ? std::optional(*located) : std::nullopt, c.expected);
    if (!located) {
      EXPECT_EQ(located.error(), "no home folder for the app's data: set HALVANE_HOME (or XDG_DATA_HOME or HOME)");
    }
  }
  // The child must exit with status 1, so documents() ends the process before the action's return
  // 0.
  EXPECT_EQ(test::runInChildProcess("sandbox-without-home"), 1);
}

// Registered at static initialization, so main finds it when started with --child.
const test::ChildAction sandboxWithoutHome("sandbox-without-home", [] {
  ::unsetenv("HALVANE_HOME");
  ::unsetenv("XDG_DATA_HOME");
  ::unsetenv("HOME");
  Sandbox::documents();
  return 0;  // not reached: the program stops for want of a home
});

// The inner scope restores XDG_DATA_HOME, which is then unset again so that only HOME is left to
// decide.
TEST(SandboxTest, HomeFallsBackToTheDataHome) {
  test::ScopedEnv halvane("HALVANE_HOME", std::nullopt);
  {
    test::ScopedEnv xdg("XDG_DATA_HOME", "/data/home");
    EXPECT_EQ(Sandbox::home(), std::filesystem::path("/data/home/halvane"));
  }
  test::ScopedEnv xdg("XDG_DATA_HOME", std::nullopt);
  test::ScopedEnv user("HOME", "/home/someone");
  EXPECT_EQ(Sandbox::home(), std::filesystem::path("/home/someone/.local/share/halvane"));
}

}  // namespace
}  // namespace platform
