// Strings tables, plural rules and the format filler.

#include "TestSupport.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Locale.h"
#include "platform/foundation/PluralRules.h"
#include "platform/foundation/StringFormat.h"
#include "platform/foundation/SystemLog.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>

namespace platform {
namespace {

using ::testing::HasSubstr;

// Creates the parent folders first, so any nested table path can be written in one call.
void write(const std::filesystem::path& file, const std::string& text) {
  std::filesystem::create_directories(file.parent_path());
  std::ofstream(file) << text;
}

class StringsTables : public ::testing::Test {
 protected:
  // English has every key. French lacks ONLY_EN and adds a Halvane table. German holds a non-text
  // value. Corvane.bundle carries its own English table.
  StringsTables() : resources_(home_.path() / "resources") {
    write(resources_ / "strings/en/Localizable.json",
          R"({"HELLO": "Hello", "ONLY_EN": "English only", "ITEMS": {"one": "%d item", "other": "%d items"}})");
    write(resources_ / "strings/fr/Localizable.json", R"({"HELLO": "Bonjour", "ITEMS": {"one": "%d élément", "other": "%d éléments"}})");
    write(resources_ / "strings/fr/Halvane.json", R"({"HELLO": "Salut"})");
    write(resources_ / "strings/de/Localizable.json", R"({"HELLO": ["not", "a", "text"]})");
    write(resources_ / "Corvane.bundle/strings/en/Localizable.json", R"({"HELLO": "Hello from the library"})");
    // The preferred languages are global, so they are saved here and restored in the destructor
    // for later tests.
    languages_ = Locale::preferredLanguages();
  }
  ~StringsTables() override { Locale::setPreferredLanguages(languages_); }

  test::TempHome home_;
  std::filesystem::path resources_;
  std::vector<std::string> languages_;
};

// One lookup: the preferred languages, the key, the default value, the table name, and the text
// expected back.
struct Lookup {
  std::vector<std::string> languages;
  const char* key;
  const char* value;
  const char* table;
  const char* expected;
};

TEST_F(StringsTables, FallBackFromLanguageToEnglishToTheKey) {
  // Empty value and table mean no default and the Localizable table. A key missing everywhere
  // comes back as itself unless a default is given. An unknown language is skipped for the next
  // one or English. "fr-CA" falls to "fr". A table name with ".." is refused, so the key comes
  // back.
  const Lookup cases[] = {
      {{"fr"}, "HELLO", "", "", "Bonjour"},
      {{"fr"}, "ONLY_EN", "", "", "English only"},
      {{"fr"}, "MISSING", "", "", "MISSING"},
      {{"fr"}, "MISSING", "Fallback", "", "Fallback"},
      {{"fr"}, "HELLO", "", "Halvane", "Salut"},
      {{"en"}, "HELLO", "", "Halvane", "HELLO"},
      {{"es", "fr"}, "HELLO", "", "", "Bonjour"},
      {{"fr-CA"}, "HELLO", "", "", "Bonjour"},
      {{"es"}, "HELLO", "", "", "Hello"},
      {{"fr"}, "HELLO", "", "../fr/Localizable", "HELLO"},
  };
  Bundle bundle({}, resources_);
  for (const auto& c : cases) {
    Locale::setPreferredLanguages(c.languages);
    EXPECT_EQ(bundle.localizedString(c.key, c.value, c.table), c.expected) << c.key << " in " << c.languages.front();
  }
}

// Rows: a table of other values than texts, and one with bytes after its
// object (a NUL among them), which is no JSON text either.
TEST_F(StringsTables, AMalformedTableIsLoggedAndSkipped) {
  // This table has a NUL and further bytes after its object, so it is no JSON text either.
  write(resources_ / "strings/it/Localizable.json", std::string(R"({"HELLO": "Ciao"})") + '\0' + "{}");
  for (const std::string language : {"de", "it"}) {
    SCOPED_TRACE(language);
    std::vector<std::string> logged;
    SystemLog::setCapture([&](LogPriority, std::string_view line) { logged.emplace_back(line); });
    Locale::setPreferredLanguages({language});
    Bundle bundle({}, resources_);
    // Both languages fall back to the English text. The second lookup adds no log line, so a bad
    // table is reported once per bundle.
    EXPECT_EQ(bundle.localizedString("HELLO"), "Hello");
    EXPECT_EQ(bundle.localizedString("HELLO"), "Hello");
    SystemLog::setCapture({});
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_THAT(logged.front(), HasSubstr(language + "/Localizable.json"));
  }
}

TEST_F(StringsTables, ResourceBundlesHaveTheirOwnTables) {
  Locale::setPreferredLanguages({"en"});
  // The resource bundle lives under "Corvane.bundle" and reports the identifier of the bundle it
  // came from.
  Bundle bundle({{"CFBundleIdentifier", "com.halvane.app"}}, resources_);
  auto corvane = bundle.resourceBundle("Corvane");
  ASSERT_TRUE(corvane);
  EXPECT_EQ(corvane->localizedString("HELLO"), "Hello from the library");
  EXPECT_EQ(corvane->bundleIdentifier(), "com.halvane.app");
  EXPECT_FALSE(bundle.resourceBundle("Tindra"));
  // A name that climbs out of the resources folder is refused like an absent one.
  EXPECT_FALSE(bundle.resourceBundle("../resources/Corvane"));
}

TEST_F(StringsTables, PluralEntriesFollowTheLanguageOfTheirTable) {
  Bundle bundle({}, resources_);
  Locale::setPreferredLanguages({"fr"});
  // The French table answers with French rules: 0 selects "one", while English selects "other" for
  // 0.
  EXPECT_EQ(bundle.localizedPluralString("ITEMS", 0), "%d élément");  // zero is singular in French
  EXPECT_EQ(bundle.localizedPluralString("ITEMS", 2), "%d éléments");
  Locale::setPreferredLanguages({"en"});
  EXPECT_EQ(bundle.localizedPluralString("ITEMS", 0), "%d items");
  EXPECT_EQ(bundle.localizedPluralString("ITEMS", 1), "%d item");
  // A plural entry is not a text, so a plain lookup returns the key.
  EXPECT_EQ(bundle.localizedString("ITEMS"), "ITEMS");
  EXPECT_EQ(PluralRules("ru").select(2), "few");
  EXPECT_EQ(PluralRules("ru").select(5), "many");
  // An unknown locale falls back to "other" for every count.
  EXPECT_EQ(PluralRules("not a locale").select(1), "other");
}

struct FormatCase {
  const char* format;
  std::vector<FormatArgument> arguments;
  const char* expected;
};

TEST(StringFormat, FillsKnownDirectivesAndLeavesTheRestAsWritten) {
  // Positional "%n$@" picks arguments by 1-based index, and "l"/"ll" only mark 64-bit integers. A
  // directive with no argument, an index out of range or zero, an unsupported conversion, a
  // precision or a stray trailing "%" stays as written. The unconsumed directives do not use up an
  // argument. Inserted text is not scanned again.
  const FormatCase cases[] = {
      {"%2$@ %1$@", {std::string("world"), std::string("hello")}, "hello world"},
      {"%@ has %d items", {std::string("Box"), std::int64_t{3}}, "Box has 3 items"},
      {"%ld of %lld", {std::int64_t{-2}, std::int64_t{9000000000}}, "-2 of 9000000000"},
      {"%@ and %@", {std::string("one")}, "one and %@"},
      {"%3$@", {std::string("a")}, "%3$@"},
      {"%0$@ %@", {std::string("a")}, "%0$@ a"},
      {"%s %n %x %@", {std::string("a")}, "%s %n %x a"},
      {"100%% %@", {std::string("sure")}, "100% sure"},
      {"%@", {std::string("%d %@ %n")}, "%d %@ %n"},
      {"%.2f", {1.5}, "%.2f"},
      {"%f", {1.5}, "1.500000"},
      {"ends with %", {}, "ends with %"},
      {"%lll@", {std::string("a")}, "%lll@"},
  };
  for (const auto& c : cases) EXPECT_EQ(formatString(c.format, c.arguments), c.expected) << c.format;
}

}  // namespace
}  // namespace platform
