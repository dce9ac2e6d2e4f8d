#include "TestSupport.h"
#include "platform/foundation/Bundle.h"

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
// Info file malformed, and the error names the key.
TEST(BundleTest, AnIdentifierThatIsNoPlainFileNameIsRefused) {
  test::TempHome home;
  const auto info = home.path() / "Info.json";
  const struct {
    std::string identifier;
    bool taken;
  } cases[] = {
      {"com.example.app", true}, {"com..example", true},     {"...", true},
      {"../../../../x", false},  {"/tmp/victim", false},     {"com/example", false},
      {"com.example/", false},   {".", false},               {"..", false},
      {std::string("com\0x", 5), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.identifier);
    std::ofstream(info, std::ios::trunc) << nlohmann::json{{"CFBundleIdentifier", c.identifier}}.dump();
    const auto bundle = Bundle::fromInfoFile(info, home.path());
    if (c.taken) {
      ASSERT_TRUE(bundle) << bundle.error();
      EXPECT_EQ(bundle->bundleIdentifier(), c.identifier);
    } else {
      ASSERT_FALSE(bundle);
      EXPECT_NE(bundle.error().find("CFBundleIdentifier"), std::string::npos) << bundle.error();
    }
  }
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
