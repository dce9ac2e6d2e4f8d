#include "TestSupport.h"
#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/BoundedJSON.h"
#include "platform/foundation/SystemLog.h"
#include "platform/foundation/UserDefaults.h"

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <gtest/gtest.h>
#include <limits>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace platform {
namespace {

using nlohmann::json;

const Bytes kBytes{0x00, 0xFF, 0x10, 0x80, 0x7F};

json sampleDictionary() {
  return json{{"name", "Ada"}, {"$bytes", "not bytes"}, {"$$odd", 1}, {"list", json::array({1, "two", json::binary({1, 2})})}};
}

void writeAllTypes(UserDefaults& defaults) {
  defaults.setString("text", "héllo");
  defaults.setBool("flag", true);
  defaults.setInteger("negative", std::numeric_limits<std::int64_t>::min());
  defaults.setInteger("positive", 42);
  defaults.setUnsignedInteger("huge", std::numeric_limits<std::uint64_t>::max());
  defaults.setDouble("ratio", 0.1);
  defaults.setData("bytes", kBytes);
  defaults.setObject("array", json::array({"a", 1, false}));
  defaults.setObject("dictionary", sampleDictionary());
}

// Checks every value written by writeAllTypes; returns the number of mismatches.
int countMismatches(const UserDefaults& defaults) {
  int mismatches = 0;
  auto check = [&](bool ok, const char* what) {
    if (!ok) {
      ADD_FAILURE() << what;
      ++mismatches;
    }
  };
  check(defaults.string("text") == "héllo", "text");
  check(defaults.boolean("flag") == true, "flag");
  check(defaults.integer("negative") == std::numeric_limits<std::int64_t>::min(), "negative");
  check(defaults.integer("positive") == 42 && defaults.unsignedInteger("positive") == 42u, "positive");
  check(defaults.unsignedInteger("huge") == std::numeric_limits<std::uint64_t>::max(), "huge");
  check(!defaults.integer("huge"), "huge does not fit a signed integer");
  check(defaults.doubleValue("ratio") == 0.1, "ratio");
  check(defaults.data("bytes") == kBytes, "bytes");
  check(defaults.array("array") == json::array({"a", 1, false}), "array");
  check(defaults.dictionary("dictionary") == sampleDictionary(), "dictionary");
  return mismatches;
}

std::filesystem::path storeFile() { return std::filesystem::path(std::getenv("HALVANE_HOME")) / "defaults.json"; }

test::ChildAction readBack("user-defaults-read", [] {
  UserDefaults defaults(storeFile());
  return countMismatches(defaults) == 0 ? 0 : 1;
});

TEST(UserDefaultsTest, EveryTypeSurvivesANewProcess) {
  test::TempHome home;
  UserDefaults defaults(storeFile());
  writeAllTypes(defaults);
  EXPECT_EQ(countMismatches(defaults), 0);
  ASSERT_TRUE(defaults.synchronize());
  EXPECT_EQ(test::runInChildProcess("user-defaults-read"), 0);
}

TEST(UserDefaultsTest, TypedReadsOfOtherTypesGiveNothing) {
  test::TempHome home;
  UserDefaults defaults(storeFile());
  defaults.setString("text", "1");
  defaults.setInteger("number", -1);
  EXPECT_FALSE(defaults.integer("text"));
  EXPECT_FALSE(defaults.boolean("text"));
  EXPECT_FALSE(defaults.data("text"));
  EXPECT_FALSE(defaults.unsignedInteger("number"));
  EXPECT_FALSE(defaults.string("number"));
  EXPECT_EQ(defaults.doubleValue("number"), -1.0);
  EXPECT_FALSE(defaults.object("missing"));
  defaults.removeObject("text");
  EXPECT_FALSE(defaults.object("text"));
}

TEST(UserDefaultsTest, UnsavedChangesAreWrittenWhenTheStoreCloses) {
  test::TempHome home;
  { UserDefaults(storeFile()).setString("PellamInstallationId", "ID"); }
  EXPECT_EQ(UserDefaults(storeFile()).string("PellamInstallationId"), "ID");
}

// Values nested `levels` deep: {"a": {"a": ... 1 ...}}.
std::string nestedText(std::size_t levels) {
  std::string text;
  for (std::size_t i = 0; i < levels; ++i) text += "{\"a\":";
  return text + "1" + std::string(levels, '}');
}

// Content that is not a store is set aside and the store starts empty; each
// later such file is set aside beside the earlier ones, never over them. A
// file nested deeper than any the store writes (20,000 levels, 120 KB) is
// one of them: reading it used to exhaust the stack. So is one whose whole
// content is one stored binary value (whatever its bytes read as), which is
// no object of settings, and one with bytes after its value, a NUL among
// them, which used to read as its first value alone and lose the rest at
// the next write.
TEST(UserDefaultsTest, CorruptFileStartsEmptyAndIsSetAside) {
  test::TempHome home;
  const std::vector<std::string> contents{"{\"a\": ",
                                          "[1, 2]",
                                          "{\"b\": {\"$bytes\": \"@@@@\"}}",
                                          "{\"c\": {\"$x\": 1}}",
                                          "\xff\xfe",
                                          nestedText(20'000),
                                          "{\"$bytes\": \"QUJD\"}",
                                          "{\"$bytes\": \"W10=\"}",
                                          "{\"$bytes\": \"e30=\"}",
                                          "{\"$bytes\": \"\"}",
                                          std::string("{\"a\": 1}") + '\0' + "{\"b\": 2}",
                                          std::string("{\"a\": 1} ") + '\0'};
  for (const auto& content : contents) {
    std::ofstream(storeFile(), std::ios::trunc | std::ios::binary) << content;
    UserDefaults defaults(storeFile());
    EXPECT_FALSE(defaults.object("a") || defaults.object("b") || defaults.object("c")) << content;

    defaults.setBool("fresh", true);
    ASSERT_TRUE(defaults.synchronize());
    EXPECT_EQ(UserDefaults(storeFile()).boolean("fresh"), true);
  }
  std::multiset<std::string> setAside;
  for (const auto& entry : std::filesystem::directory_iterator(storeFile().parent_path())) {
    if (entry.path().filename().string().starts_with(storeFile().filename().string() + ".corrupt")) {
      setAside.insert(readWholeFile(entry.path()).value());
    }
  }
  EXPECT_EQ(setAside, std::multiset<std::string>(contents.begin(), contents.end())) << "every copy is kept";
  auto first = storeFile();
  first += ".corrupt";
  EXPECT_EQ(readWholeFile(first).value(), contents.front()) << "the first keeps its name";
}

// A store rewrites its file from what it read. What that cannot keep (a key
// named twice, of which only the last is read; a number no double holds
// exactly, read as the nearest double) is kept by setting the file as read
// aside, its bytes kept, before the first write. A store that writes nothing
// makes no copy, nor does a file whose every value is written back as it
// was read; and no write happens without that copy.
TEST(UserDefaultsTest, WhatARewriteWouldLoseIsSetAsideFirst) {
  struct Case {
    std::string content;
    json values;  // what the store reads, and writes back
    bool setAside;
  };
  const std::vector<Case> cases = {
      {R"({"a":1,"a":2,"big":123456789012345678901234567890})", {{"a", 2}, {"big", 123456789012345678901234567890.0}}, true},
      {R"({"d": {"k": [1, {"x": true, "x": false}]}})", {{"d", {{"k", {1, {{"x", false}}}}}}}, true},
      {R"({"ratio": 0.30000000000000001})", {{"ratio", 0.3}}, true},
      {R"({"huge": 18446744073709551616})", {{"huge", 18446744073709551616.0}}, true},
      {R"({"tiny": 1e-400})", {{"tiny", 0.0}}, true},
      {R"({"a": 1, "b": "x", "ratio": 0.1, "e": 1.5E+2, "n": -0.0, "min": -9223372036854775808, "max": 18446744073709551615})",
       {{"a", 1}, {"b", "x"}, {"ratio", 0.1}, {"e", 150.0}, {"n", -0.0}, {"min", std::numeric_limits<std::int64_t>::min()},
        {"max", std::numeric_limits<std::uint64_t>::max()}},
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.content);
    test::TempHome home;
    auto copy = storeFile();
    copy += ".corrupt";
    std::ofstream(storeFile(), std::ios::trunc | std::ios::binary) << c.content;
    { UserDefaults unchanged(storeFile()); }
    EXPECT_EQ(readWholeFile(storeFile()).value(), c.content) << "nothing written, nothing set aside";
    EXPECT_FALSE(std::filesystem::exists(copy));
    {
      UserDefaults defaults(storeFile());
      for (const auto& [key, value] : c.values.items()) EXPECT_EQ(defaults.object(key), value) << key;
      defaults.setBool("fresh", true);
      ASSERT_TRUE(defaults.synchronize());
      defaults.setBool("fresh", false);
    }
    EXPECT_EQ(std::filesystem::exists(copy), c.setAside);
    if (c.setAside) {
      EXPECT_EQ(readWholeFile(copy).value_or(""), c.content) << "its bytes are kept";
    }
    auto second = copy;
    second += ".1";
    EXPECT_FALSE(std::filesystem::exists(second)) << "one copy, before the first write";
    json expected = c.values;
    expected["fresh"] = false;
    EXPECT_EQ(json::parse(readWholeFile(storeFile()).value()), expected);
  }

  // No copy, no write: the file stays as it was until one can be made.
  test::TempHome home;
  const std::string twice = R"({"a": 1, "a": 2})";
  std::ofstream(storeFile(), std::ios::trunc | std::ios::binary) << twice;
  UserDefaults defaults(storeFile());
  defaults.setBool("fresh", true);
  setSetAsideFailureForTesting(storeFile(), EPERM);
  EXPECT_FALSE(defaults.synchronize());
  setSetAsideFailureForTesting(std::nullopt, 0);
  setWriteFailureForTesting(storeFile(), ENOSPC);
  EXPECT_FALSE(defaults.synchronize());
  setWriteFailureForTesting(std::nullopt, 0);
  EXPECT_EQ(readWholeFile(storeFile()).value(), twice);
  auto copy = storeFile();
  copy += ".corrupt";
  EXPECT_FALSE(std::filesystem::exists(copy)) << "no copy of a file left as it was";
  ASSERT_TRUE(defaults.synchronize());
  EXPECT_EQ(readWholeFile(copy).value_or(""), twice);
}

// A value as deep as the store may be given (one kept from a server's
// answer, some levels down) is written and read back.
TEST(UserDefaultsTest, DeepValuesTheStoreWritesAreReadBack) {
  test::TempHome home;
  const json deep = json::parse(nestedText(kMaxStoredJSONDepth - 2));
  {
    UserDefaults defaults(storeFile());
    defaults.setObject("deep", json::array({deep}));
  }
  EXPECT_EQ(UserDefaults(storeFile()).array("deep"), json::array({deep}));
}

// A file that cannot be used and cannot be moved out of the way is kept: the
// store goes on without it for its life, logs why, and never writes over it.
// Rows: an I/O error on read (the tests run as root, whom no mode keeps out),
// which a later store reads again; content that is not a store on a file
// system that refuses both the rename and the link that would set it aside,
// which a later store sets aside once it can; and in the file's place what a
// store file never is (a FIFO, a link out of the home, a file too large),
// never waited on, followed or read to its end.
TEST(UserDefaultsTest, AFileThatCannotBeReadIsKeptAndNeverWrittenOver) {
  struct Case {
    std::string name;
    std::optional<std::string> content;  // written over the store first
    void (*fail)(std::optional<std::filesystem::path>, int);
    int error;
    std::string logged;
    std::optional<std::string> afterwards;
    void (*place)(const std::filesystem::path&, const std::filesystem::path&) = nullptr;
  };
  std::vector<Case> cases = {
      {"a read error", std::nullopt, setReadFailureForTesting, EIO, "cannot read", "kept"},
      {"not a store, and it cannot be set aside", "{\"session\": ", setSetAsideFailureForTesting, EPERM,
       "cannot set aside", std::nullopt},
  };
  for (const auto& hostile : test::hostileFiles())
    cases.push_back({hostile.name, std::nullopt, nullptr, 0, hostile.logged, std::nullopt, hostile.place});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempHome outside;
    test::TempHome home;
    {
      UserDefaults defaults(storeFile());
      defaults.setString("session", "kept");
      ASSERT_TRUE(defaults.synchronize());
    }
    if (c.content) std::ofstream(storeFile(), std::ios::trunc) << *c.content;
    if (c.place) c.place(storeFile(), outside.path());
    const auto before = test::fileState(storeFile());
    std::vector<std::string> logged;
    SystemLog::setCapture([&](LogPriority, std::string_view line) { logged.emplace_back(line); });
    if (c.fail) c.fail(storeFile(), c.error);
    {
      UserDefaults defaults(storeFile());
      if (c.fail) c.fail(std::nullopt, 0);
      EXPECT_FALSE(defaults.string("session"));
      defaults.setString("other", "value");
      EXPECT_FALSE(defaults.synchronize()) << "a write would lose what the file holds";
    }  // nor when it is destroyed with changes
    SystemLog::setCapture(nullptr);
    EXPECT_EQ(test::fileState(storeFile()), before) << "the file is kept as it was";
    for (const auto& entry : std::filesystem::directory_iterator(storeFile().parent_path())) {
      EXPECT_EQ(entry.path().filename().string().find("corrupt"), std::string::npos) << entry.path();
    }
    EXPECT_TRUE(std::ranges::any_of(logged, [&](const std::string& line) {
      return line.find(storeFile().string()) != std::string::npos && line.find(c.logged) != std::string::npos;
    })) << "the failure is logged";

    EXPECT_EQ(UserDefaults(storeFile()).string("session"), c.afterwards);
  }
}

TEST(UserDefaultsTest, StandardStoreLivesInTheSandbox) {
  test::TempHome home;
  UserDefaults::setStandard(nullptr);
  auto standard = UserDefaults::standard();
  EXPECT_EQ(standard->file(), home.path() / "Library" / "Preferences" / "com.halvane.app.json");
  EXPECT_EQ(standard, UserDefaults::standard());
  UserDefaults::setStandard(nullptr);
}

// Two programs on one settings file, each with its store read before the
// other writes (the second one a child process): each write changes only
// the keys its store changed, over the file as it is then, so that neither
// brings back what it read before the other's write; a refresh shows the
// other's writes under this store's unwritten changes.
test::ChildAction signsInB("user-defaults-signs-in-b", [] {
  UserDefaults other(storeFile());
  const UserDefaults::Change person[] = {{"person", "B"}, {"mark", "mark-b"}};
  return other.update(person) ? 0 : 1;
});

TEST(UserDefaultsTest, TwoProgramsOnOneFileKeepEachOthersChanges) {
  test::TempHome home;
  {
    UserDefaults first(storeFile());
    first.setString("person", "A");
    first.setString("mark", "mark-a");
    ASSERT_TRUE(first.synchronize());
  }
  UserDefaults app(storeFile());  // read with A signed in
  ASSERT_EQ(test::runInChildProcess("user-defaults-signs-in-b"), 0);
  UserDefaults tool(storeFile());
  tool.setBool("photoModeUsed", true);
  app.setBool("vibration", false);  // not written yet
  ASSERT_TRUE(tool.synchronize());
  ASSERT_TRUE(app.synchronize());

  const auto stored = UserDefaults(storeFile());
  EXPECT_EQ(stored.string("person"), "B") << "a program wrote back the person it read before";
  EXPECT_EQ(stored.string("mark"), "mark-b");
  EXPECT_EQ(stored.boolean("photoModeUsed"), true);
  EXPECT_EQ(stored.boolean("vibration"), false);

  // Before a refresh a store gives what it read; after it, the file's.
  UserDefaults stale(storeFile());
  ASSERT_EQ(test::runInChildProcess("user-defaults-signs-in-b"), 0);
  const UserDefaults::Change signedOut[] = {{"person", std::nullopt}};
  ASSERT_TRUE(UserDefaults(storeFile()).update(signedOut));
  stale.setString("unwritten", "kept");
  EXPECT_EQ(stale.string("person"), "B");
  ASSERT_TRUE(stale.refresh());
  EXPECT_EQ(stale.string("person"), std::nullopt);
  EXPECT_EQ(stale.string("unwritten"), "kept");

  // A file that cannot be read now is not written over, and a refresh
  // keeps the values it had.
  setReadFailureForTesting(storeFile(), EIO);
  EXPECT_FALSE(stale.refresh());
  EXPECT_FALSE(stale.synchronize());
  setReadFailureForTesting(std::nullopt, 0);
  EXPECT_EQ(stale.string("unwritten"), "kept");
  EXPECT_EQ(stale.string("mark"), "mark-b");
  ASSERT_TRUE(stale.synchronize());
  EXPECT_EQ(UserDefaults(storeFile()).string("unwritten"), "kept");
}

// Two programs changing different keys of one settings file many times at
// once: every write is made under the file's lock over what the file holds
// then, so that no program's write loses a change of the other's.
constexpr int kChangesEach = 150;
int changeKeysOneByOne(const std::string& prefix) {
  UserDefaults store(storeFile());
  for (int i = 0; i < kChangesEach; ++i) {
    const UserDefaults::Change change[] = {{prefix + std::to_string(i), i}};
    if (!store.update(change)) return 1;
  }
  return 0;
}
test::ChildAction changesItsKeys("user-defaults-changes-its-keys", [] { return changeKeysOneByOne("child-"); });

TEST(UserDefaultsTest, TwoProgramsChangingKeysAtOnceKeepEveryChange) {
  test::TempHome home;
  int child = -1;
  std::thread other([&] { child = test::runInChildProcess("user-defaults-changes-its-keys"); });
  const int parent = changeKeysOneByOne("parent-");
  other.join();
  ASSERT_EQ(parent, 0);
  ASSERT_EQ(child, 0);
  const UserDefaults stored(storeFile());
  int lost = 0;
  for (const char* prefix : {"parent-", "child-"})
    for (int i = 0; i < kChangesEach; ++i) lost += stored.integer(prefix + std::to_string(i)) != i;
  EXPECT_EQ(lost, 0) << "changes lost between the two programs";
}

}  // namespace
}  // namespace platform
