#include "TestSupport.h"
#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/UserDefaults.h"

#include <fstream>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace platform {
namespace {

TEST(BundleTest, MainBundleReadsTheGeneratedInfoFile) {
  auto bundle = Bundle::main();
  EXPECT_EQ(bundle->bundleIdentifier(), "com.halvane.app");
  EXPECT_TRUE(bundle->shortVersion());
  EXPECT_TRUE(bundle->build());
  EXPECT_FALSE(bundle->infoValue("NoSuchKey"));
}

TEST(BundleTest, InfoFileKeepsTextValuesAndRejectsNonObjects) {
  test::TempHome home;
  auto info = home.path() / "Info.json";
  std::ofstream(info) << R"({"CFBundleIdentifier": "com.example", "Count": 3})";
  auto bundle = Bundle::fromInfoFile(info, home.path());
  ASSERT_TRUE(bundle);
  EXPECT_EQ(bundle->bundleIdentifier(), "com.example");
  EXPECT_FALSE(bundle->infoValue("Count"));
  EXPECT_FALSE(bundle->build());

  std::ofstream(info) << "[1, 2";
  EXPECT_FALSE(Bundle::fromInfoFile(info, home.path()));
  EXPECT_FALSE(Bundle::fromInfoFile(home.path() / "missing.json", home.path()));
}

// The identifier names the settings file, in its folder: one that would
// name a file elsewhere (a path separator, a "." or ".." part) makes the
// Info file malformed, and the error names the key, showing a NUL escaped.
// So does one that names no file: empty, not a text, or too long for the
// settings file's name and the names made beside it as it is written (with
// it no setting could ever be written). The longest taken is that long.
TEST(BundleTest, AnIdentifierThatIsNoPlainFileNameIsRefused) {
  test::TempHome home;
  const auto info = home.path() / "Info.json";
  const std::size_t longest = longestWritableFileName() - std::string_view(".json").size();
  const struct {
    nlohmann::json identifier;
    bool taken;
  } cases[] = {
      {"com.example.app", true}, {"com..example", true},     {"...", true},
      {"../../../../x", false},  {"/tmp/victim", false},     {"com/example", false},
      {"com.example/", false},   {".", false},               {"..", false},
      {std::string("com\0x", 5), false},
      {std::string(longest, 'a'), true},
      {std::string(longest + 1, 'a'), false},
      {std::string(251, 'a'), false},
      {"", false},               {1, false},                 {nullptr, false},
      {nlohmann::json::array({"com.example"}), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.identifier.dump().substr(0, 40));
    std::ofstream(info, std::ios::trunc) << nlohmann::json{{"CFBundleIdentifier", c.identifier}}.dump();
    const auto bundle = Bundle::fromInfoFile(info, home.path());
    if (c.taken) {
      ASSERT_TRUE(bundle) << bundle.error();
      EXPECT_EQ(bundle->bundleIdentifier(), c.identifier.get<std::string>());
      // Its settings can be written, and set aside when unreadable.
      const auto settings = home.path() / UserDefaults::standardFileName(c.identifier.get<std::string>());
      ASSERT_TRUE(writeFileAtomically(settings, "{", std::filesystem::perms::owner_read | std::filesystem::perms::owner_write));
      EXPECT_FALSE(UserDefaults(settings).object("a"));
      EXPECT_TRUE(std::filesystem::exists(settings.string() + ".corrupt"));
    } else {
      ASSERT_FALSE(bundle);
      EXPECT_NE(bundle.error().find("CFBundleIdentifier"), std::string::npos) << bundle.error();
      EXPECT_EQ(bundle.error().find('\0'), std::string::npos) << "a NUL is shown escaped";
    }
  }
  std::ofstream(info, std::ios::trunc) << nlohmann::json{{"CFBundleIdentifier", std::string("com\0x", 5)}}.dump();
  EXPECT_NE(Bundle::fromInfoFile(info, home.path()).error().find("\"com\\u0000x\""), std::string::npos);
}

TEST(BundleTest, ResourcesAreFoundOnlyInsideTheResourcesFolder) {
  test::TempHome home;
  auto resources = home.path() / "resources";
  std::filesystem::create_directories(resources / "strings");
  std::ofstream(resources / "cover.html") << "<html/>";
  std::ofstream(resources / "strings" / "en.json") << "{}";
  std::ofstream(home.path() / "secret.txt") << "x";
  Bundle bundle({}, resources);

  EXPECT_EQ(bundle.pathForResource("cover", "html"), resources / "cover.html");
  EXPECT_EQ(bundle.pathForResource("cover.html"), resources / "cover.html");
  EXPECT_EQ(bundle.pathForResource("en", "json", "strings"), resources / "strings" / "en.json");
  EXPECT_FALSE(bundle.pathForResource("cover", "png"));
  EXPECT_FALSE(bundle.pathForResource("strings"));  // a folder is no resource
  EXPECT_FALSE(bundle.pathForResource("../secret", "txt"));
  EXPECT_FALSE(bundle.pathForResource("secret", "txt", ".."));
  EXPECT_FALSE(bundle.pathForResource((home.path() / "secret").string(), "txt"));
  EXPECT_FALSE(bundle.pathForResource("en", "json", "/etc"));
}

// A function of this test program, whose folder the lookup finds.
void bundleTestSymbol() {}

TEST(BundleTest, FolderBundlesAreFoundInAFolderOrBesideTheCode) {
  const auto* symbol = reinterpret_cast<const void*>(&bundleTestSymbol);
  const auto folder = Bundle::libraryFolder(symbol);
  ASSERT_TRUE(folder);
  EXPECT_EQ(*folder, std::filesystem::canonical("/proc/self/exe").parent_path());
  EXPECT_EQ(Bundle::besideLibrary(symbol, "NoSuch.bundle"), nullptr);

  test::TempHome home;
  std::filesystem::create_directories(home.path() / "Kit.bundle");
  std::ofstream(home.path() / "File.bundle") << "x";
  const auto bundle = Bundle::inFolder(home.path(), "Kit.bundle");
  ASSERT_NE(bundle, nullptr);
  EXPECT_EQ(bundle->resourcePath(), home.path() / "Kit.bundle");
  EXPECT_FALSE(bundle->bundleIdentifier());
  EXPECT_EQ(Bundle::inFolder(home.path(), "File.bundle"), nullptr);
  EXPECT_EQ(Bundle::inFolder(home.path(), "Missing.bundle"), nullptr);
}

}  // namespace
}  // namespace platform
