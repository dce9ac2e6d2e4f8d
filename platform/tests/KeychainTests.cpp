#include "TestSupport.h"
#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/FileLock.h"
#include "platform/foundation/SystemLog.h"
#include "platform/security/Keychain.h"
#include "platform/testing/LockHeldElsewhere.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace platform {
namespace {

using nlohmann::json;

constexpr const char* kGroup = "TEAM.com.halvane.shared.keychain";

test::ChildAction readItem("keychain-read", [] {
  Keychain shared("Vextra", kGroup);
  auto value = shared.string("PlexaUniversalDeviceIdentifier", Accessibility::alwaysThisDeviceOnly).value();
  return value == "E621E1F8-C36C-495A-93FC-0C247A3E6E5F" ? 0 : 1;
});

mode_t modeOf(const std::filesystem::path& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 ? info.st_mode & 0777 : 0;
}

TEST(KeychainTest, ItemSurvivesANewProcessInAPrivateFile) {
  test::TempHome home;
  Keychain shared("Vextra", kGroup);
  ASSERT_TRUE(shared.set("PlexaUniversalDeviceIdentifier", "E621E1F8-C36C-495A-93FC-0C247A3E6E5F",
                         Accessibility::alwaysThisDeviceOnly));
  EXPECT_EQ(test::runInChildProcess("keychain-read"), 0);

  auto folder = home.path() / "Library" / "Keychains";
  EXPECT_EQ(modeOf(folder), 0700u);
  EXPECT_EQ(modeOf(folder / "keychain.json"), 0600u);
}

// A read with an accessibility misses an item kept with another one, and a
// write with it never replaces that item: it is refused, the item stays and
// the refusal is logged. Written with its own accessibility, an item is
// replaced; once removed, it may be written with any.
TEST(KeychainTest, AccessibilityFiltersReadsWhenAskedAndKeepsItemsFromOtherWrites) {
  test::TempHome home;
  Keychain standard("com.halvane.app");
  ASSERT_TRUE(standard.set("PlexaUniversalDeviceIdentifier", "ID", Accessibility::afterFirstUnlock));
  EXPECT_FALSE(standard.string("PlexaUniversalDeviceIdentifier", Accessibility::alwaysThisDeviceOnly).value());
  EXPECT_EQ(standard.string("PlexaUniversalDeviceIdentifier", Accessibility::afterFirstUnlock).value(), "ID");
  EXPECT_EQ(standard.string("PlexaUniversalDeviceIdentifier").value(), "ID");

  std::vector<std::string> logged;
  SystemLog::setCapture([&](LogPriority, std::string_view line) { logged.emplace_back(line); });
  EXPECT_FALSE(standard.set("PlexaUniversalDeviceIdentifier", "REFUSED-ID", Accessibility::alwaysThisDeviceOnly));
  SystemLog::setCapture(nullptr);
  EXPECT_EQ(standard.string("PlexaUniversalDeviceIdentifier", Accessibility::afterFirstUnlock).value(), "ID");
  EXPECT_TRUE(std::ranges::any_of(logged, [](const std::string& line) {
    return line.find("another accessibility") != std::string::npos && line.find("REFUSED-ID") == std::string::npos;
  })) << "the refusal is logged, without the value";

  ASSERT_TRUE(standard.set("PlexaUniversalDeviceIdentifier", "ID3", Accessibility::afterFirstUnlock));
  EXPECT_EQ(standard.string("PlexaUniversalDeviceIdentifier").value(), "ID3");
  ASSERT_TRUE(standard.remove("PlexaUniversalDeviceIdentifier"));
  ASSERT_TRUE(standard.set("PlexaUniversalDeviceIdentifier", "ID4", Accessibility::alwaysThisDeviceOnly));
  EXPECT_EQ(standard.string("PlexaUniversalDeviceIdentifier", Accessibility::alwaysThisDeviceOnly).value(), "ID4");
}

TEST(KeychainTest, ServicesAndAccessGroupsKeepSeparateItems) {
  test::TempHome home;
  Keychain standard("com.halvane.app"), shared("Vextra", kGroup), sharedNoGroup("Vextra");
  ASSERT_TRUE(standard.set("Authorization", "token"));
  EXPECT_FALSE(shared.string("Authorization").value());
  EXPECT_FALSE(sharedNoGroup.string("Authorization").value());
  ASSERT_TRUE(shared.set("Authorization", "other"));
  EXPECT_EQ(standard.string("Authorization").value(), "token");
  EXPECT_EQ(shared.string("Authorization").value(), "other");

  // A second store object over the same service sees the items at once.
  EXPECT_EQ(Keychain("com.halvane.app").string("Authorization").value(), "token");

  ASSERT_TRUE(standard.remove("Authorization"));
  ASSERT_TRUE(standard.remove("Authorization"));
  EXPECT_FALSE(standard.string("Authorization").value());
  EXPECT_EQ(shared.string("Authorization").value(), "other");
}

// The changes of an update are made in one write or not at all, and
// strings() reads several items at one moment.
TEST(KeychainTest, AnUpdateIsAllOrNothing) {
  test::TempHome home;
  Keychain keychain("com.halvane.app");
  ASSERT_TRUE(keychain.set("mark", "m1"));
  ASSERT_TRUE(keychain.set("device", "D", Accessibility::alwaysThisDeviceOnly));
  constexpr std::string_view keys[] = {"mark", "token", "device"};
  // The last change meets an item kept with another accessibility.
  const KeychainChange refused[] = {{"mark", "m2"}, {"token", "t2"}, {"device", "X"}};
  EXPECT_FALSE(keychain.update(refused));
  EXPECT_EQ(keychain.strings(keys).value(), (std::vector<std::optional<std::string>>{"m1", std::nullopt, "D"}));
  const KeychainChange taken[] = {{"mark", "m2"}, {"token", "t2"}, {"device", std::nullopt}};
  ASSERT_TRUE(keychain.update(taken));
  EXPECT_EQ(keychain.strings(keys).value(), (std::vector<std::optional<std::string>>{"m2", "t2", std::nullopt}));
}

// A session's mark and its token are written by one update and read by one
// call: a reader running beside sign-ins never pairs one session's mark with
// another's token (two reads, or two writes, would leave that window open).
TEST(KeychainTest, ItemsWrittenTogetherAreReadTogether) {
  test::TempHome home;
  Keychain writer("com.halvane.app");
  Keychain reader("com.halvane.app");
  ASSERT_TRUE(writer.update(std::vector<KeychainChange>{{"mark", "0"}, {"token", "0"}}));
  std::atomic<bool> done = false;
  std::thread signIns([&] {
    for (int session = 1; session <= 150; ++session) {
      const auto name = std::to_string(session);
      EXPECT_TRUE(writer.update(std::vector<KeychainChange>{{"mark", name}, {"token", name}}));
    }
    done = true;
  });
  constexpr std::string_view keys[] = {"mark", "token"};
  int reads = 0;
  int mixed = 0;
  while (!done || reads == 0) {
    const auto pair = reader.strings(keys);
    ASSERT_TRUE(pair) << pair.error().message;
    if ((*pair)[0] != (*pair)[1]) ++mixed;
    ++reads;
  }
  signIns.join();
  EXPECT_EQ(mixed, 0) << "of " << reads << " reads";
  EXPECT_EQ(reader.strings(keys).value(), (std::vector<std::optional<std::string>>{"150", "150"}));
}

std::string fileContent(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Data that is not UTF-8 round-trips as data. Read as text it never can be:
// rather than fail every read for good (a session mark holding 0xFF made
// every sign-in fail), the item is set aside. The file as it was is kept as
// "keychain.json.corrupt", the item is removed and reads as absent, and the
// other items stay. A failed set-aside (no copy could be made, or the rest
// could not be written back) fails the read and leaves the file as it was,
// with no copy beside it.
TEST(KeychainTest, BinaryDataRoundTripsAndReadAsTextIsSetAside) {
  test::TempHome home;
  Keychain keychain("com.halvane.app");
  Keychain shared("Vextra", kGroup);
  const auto file = home.path() / "Library" / "Keychains" / "keychain.json";
  std::vector<std::uint8_t> bytes{0xC3, 0x28, 0x00, 0xFF};
  ASSERT_TRUE(keychain.set("blob", bytes));
  EXPECT_EQ(keychain.data("blob").value(), bytes);
  ASSERT_TRUE(keychain.set("Authorization", "token", Accessibility::afterFirstUnlock));
  ASSERT_TRUE(shared.set("PlexaUniversalDeviceIdentifier", "ID", Accessibility::alwaysThisDeviceOnly));
  ASSERT_TRUE(keychain.set("Authorization-session", std::vector<std::uint8_t>{0xFF}, Accessibility::afterFirstUnlock));
  const std::string before = fileContent(file);

  for (auto fail : {setSetAsideFailureForTesting, setWriteFailureForTesting}) {
    fail(file, EPERM);
    EXPECT_FALSE(keychain.string("blob")) << "the read fails; the item is not absent";
    fail(std::nullopt, 0);
    EXPECT_EQ(fileContent(file), before);
    EXPECT_FALSE(std::filesystem::exists(file.string() + ".corrupt"));
  }

  std::vector<std::string> logged;
  SystemLog::setCapture([&](LogPriority, std::string_view line) { logged.emplace_back(line); });
  constexpr std::string_view keys[] = {"Authorization", "blob", "Authorization-session"};
  EXPECT_EQ(keychain.strings(keys).value(), (std::vector<std::optional<std::string>>{"token", std::nullopt, std::nullopt}));
  SystemLog::setCapture(nullptr);
  EXPECT_EQ(fileContent(file.string() + ".corrupt"), before) << "their bytes are kept";
  EXPECT_FALSE(std::filesystem::exists(file.string() + ".corrupt.1")) << "one copy for the items of one read";
  EXPECT_EQ(modeOf(file.string() + ".corrupt"), 0600u);
  EXPECT_FALSE(keychain.data("blob").value());
  EXPECT_FALSE(keychain.string("Authorization-session").value());
  EXPECT_EQ(keychain.string("Authorization").value(), "token");
  EXPECT_EQ(shared.string("PlexaUniversalDeviceIdentifier").value(), "ID");
  EXPECT_TRUE(std::ranges::any_of(logged, [](const std::string& line) {
    return line.find("\"blob\"") != std::string::npos && line.find("\"Authorization-session\"") != std::string::npos &&
           line.find("keychain.json.corrupt") != std::string::npos && line.find("token") == std::string::npos;
  })) << "said once, naming the items, not their values";

  ASSERT_TRUE(keychain.set("Authorization-session", "mark", Accessibility::afterFirstUnlock));
  EXPECT_EQ(keychain.string("Authorization-session").value(), "mark");
  ASSERT_TRUE(keychain.set("blob", std::vector<std::uint8_t>{0x80}));
  EXPECT_FALSE(keychain.string("blob", Accessibility::alwaysThisDeviceOnly).value()) << "not the item asked for: kept";
  EXPECT_FALSE(keychain.string("blob").value());
  EXPECT_TRUE(std::filesystem::exists(file.string() + ".corrupt.1")) << "a later one beside the first";
}

// A device identifier kept as bytes that are not text can never be read as
// one: findOrAdd used to fail on it for good, every caller then going with
// a random identifier of its own. It is set aside as reads set such items
// aside (the file as it was kept under the set-aside name, the item
// removed), in the same transaction that gives the identifier: the text a
// later store keeps, or else the candidate, kept once and given to every
// later caller. When the item cannot be set aside (no copy made, or the rest
// not written back), nothing is written and the call fails.
TEST(KeychainTest, FindOrAddSetsAsideAnItemThatIsNotTextAndKeepsOneText) {
  constexpr std::string_view key = "PlexaUniversalDeviceIdentifier";
  constexpr auto access = Accessibility::alwaysThisDeviceOnly;
  const std::vector<std::uint8_t> notText{0xFF, 0xFE, 0x00, 'a', 'b', 'c'};
  struct Case {
    std::string name;
    std::optional<std::string> inStandard;  // a text the second store keeps
    std::string given;
    std::optional<std::string> inShared;  // the first store's text afterwards
  };
  const Case cases[] = {
      {"no text kept: the candidate", std::nullopt, "NEW", "NEW"},
      {"a text in the second store", "KEPT", "KEPT", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempHome home;
    Keychain shared("Vextra", kGroup);
    Keychain standard("com.halvane.app");
    const Keychain* stores[] = {&shared, &standard};
    const auto file = home.path() / "Library" / "Keychains" / "keychain.json";
    ASSERT_TRUE(standard.set("Authorization", "token", Accessibility::afterFirstUnlock));
    ASSERT_TRUE(shared.set(key, notText, access));
    if (c.inStandard) {
      ASSERT_TRUE(standard.set(key, *c.inStandard, access));
    }
    const std::string before = fileContent(file);

    for (auto fail : {setSetAsideFailureForTesting, setWriteFailureForTesting}) {
      fail(file, EPERM);
      EXPECT_FALSE(Keychain::findOrAdd(stores, key, "NEW", access));
      fail(std::nullopt, 0);
      EXPECT_EQ(fileContent(file), before);
      EXPECT_FALSE(std::filesystem::exists(file.string() + ".corrupt"));
    }

    EXPECT_EQ(Keychain::findOrAdd(stores, key, "NEW", access).value(), c.given);
    EXPECT_EQ(fileContent(file.string() + ".corrupt"), before) << "the item's bytes are kept";
    EXPECT_EQ(Keychain::findOrAdd(stores, key, "OTHER", access).value(), c.given) << "kept once";
    EXPECT_EQ(shared.string(key, access).value(), c.inShared);
    EXPECT_EQ(standard.string(key, access).value(), c.inStandard);
    EXPECT_EQ(standard.string("Authorization").value(), "token");
    EXPECT_FALSE(std::filesystem::exists(file.string() + ".corrupt.1")) << "one copy";
  }
}

// Content that is not a keychain is set aside and the keychain starts empty;
// a second such file is set aside beside the first, never over it. So is a
// file holding an item that does not decode (its data not strict base64, its
// access group not text), whose bytes a write of its key would otherwise
// lose, one nested far deeper than a keychain, refused as it is read, and
// one with bytes after its value, a NUL among them, which used to read as
// its first value alone and lose the rest at the next write. An item that
// is not text is set aside with the whole file, the other items staying.
TEST(KeychainTest, CorruptFileIsSetAsideAndTheKeychainStartsEmpty) {
  test::TempHome home;
  Keychain keychain("com.halvane.app");
  ASSERT_TRUE(keychain.set("Authorization", "token"));
  auto file = home.path() / "Library" / "Keychains" / "keychain.json";
  const std::string contents[] = {
      "{\"items\": [{\"service\": 1}]}",
      "garbage",
      R"({"items": [{"service": "com.halvane.app", "account": "Authorization", "accessibility": "whenUnlocked",)"
      R"( "data": "dG9rZW4=="}]})",
      R"({"items": [{"service": "com.halvane.app", "accessGroup": 7, "account": "Authorization",)"
      R"( "accessibility": "whenUnlocked", "data": "dG9rZW4="}]})",
      std::string(std::size_t{64} << 20, '['),
      std::string(R"({"items": []})") + '\0' +
          R"({"items": [{"service": "com.halvane.app", "account": "Authorization", "accessibility": "whenUnlocked",)"
          R"( "data": "dG9rZW4="}]})",
      std::string(R"({"items": []} )") + '\0',
      R"({"items": [{"service": "com.halvane.app", "account": "Authorization", "accessibility": "whenUnlocked",)"
      R"( "data": "/w=="}]})",
  };
  for (const auto& content : contents) {
    std::ofstream(file, std::ios::trunc | std::ios::binary) << content;
    EXPECT_FALSE(keychain.string("Authorization").value()) << content.substr(0, 80);
    ASSERT_TRUE(keychain.set("Authorization", "fresh"));
    EXPECT_EQ(keychain.string("Authorization").value(), "fresh");
  }
  std::set<std::string> setAside;
  for (const auto& entry : std::filesystem::directory_iterator(file.parent_path())) {
    if (entry.path().filename().string().starts_with("keychain.json.corrupt")) {
      setAside.insert(fileContent(entry.path()));
    }
  }
  EXPECT_EQ(setAside, std::set<std::string>(std::begin(contents), std::end(contents)));
  std::ifstream first(file.string() + ".corrupt");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(first), {}), contents[0]) << "the first keeps its name";
}

// A file rewritten keeps what this keychain does not know: a field of an item
// and a key beside "items" are written back with the file. What a rewrite
// cannot keep (a key named twice, of which only the last is read; a number
// no double holds exactly) is kept by setting the file as read aside, its
// bytes kept, before the first write (none without it); the file is then
// written from what was read. Reads alone and a file of the keychain's own make no copy, and a file
// of the keychain's own keeps the form it always had.
TEST(KeychainTest, ARewriteKeepsWhatTheKeychainDoesNotKnow) {
  const std::string token =
      R"("service": "com.halvane.app", "account": "Authorization", "accessibility": "whenUnlocked", "data": "dG9rZW4=")";
  const json tokenItem = {{"service", "com.halvane.app"}, {"account", "Authorization"}, {"accessibility", "whenUnlocked"},
                          {"data", "dG9rZW4="}};
  auto with = [](json item, const json& more) {
    item.update(more);
    return item;
  };
  struct Case {
    std::string name;
    std::string content;
    json keptItem;                // the token item as rewritten
    json keptBeside;              // the file's other keys as rewritten
    bool setAside;                // the content kept under a set-aside name
  };
  const std::vector<Case> cases = {
      {"the keychain's own", "{\"items\": [{" + token + "}]}", tokenItem, json::object(), false},
      {"unknown fields", "{\"version\": 2, \"items\": [{" + token + R"(, "comment": "mine", "tags": ["a", {"b": null}]}]})",
       with(tokenItem, {{"comment", "mine"}, {"tags", json::array({"a", {{"b", nullptr}}})}}), {{"version", 2}}, false},
      {"items named twice", R"({"items": [{"service": "com.halvane.app", "account": "Other", "accessibility": "whenUnlocked", "data": "eA=="}], "items": [{)" +
           token + "}]}",
       tokenItem, json::object(), true},
      {"a field named twice", "{\"items\": [{" + token + R"(, "comment": "first", "comment": "second"}]})",
       with(tokenItem, {{"comment", "second"}}), json::object(), true},
      {"a number beyond a double", "{\"version\": 123456789012345678901234567890, \"items\": [{" + token + "}]}", tokenItem,
       {{"version", 123456789012345678901234567890.0}}, true},
      {"a fraction a double rounds", "{\"items\": [{" + token + R"(, "weight": 0.30000000000000001}]})",
       with(tokenItem, {{"weight", 0.3}}), json::object(), true},
      {"numbers a double holds", "{\"items\": [{" + token + R"(, "weight": 1.5e2, "count": -0.25E-1}]})",
       with(tokenItem, {{"weight", 150.0}, {"count", -0.025}}), json::object(), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempHome home;
    Keychain keychain("com.halvane.app");
    const auto file = home.path() / "Library" / "Keychains" / "keychain.json";
    ASSERT_TRUE(keychain.set("Authorization", "placeholder"));
    std::ofstream(file, std::ios::trunc | std::ios::binary) << c.content;
    EXPECT_EQ(keychain.string("Authorization").value(), "token");
    EXPECT_EQ(fileContent(file), c.content) << "a read writes nothing";

    ASSERT_TRUE(keychain.set("Device", "ID"));
    ASSERT_TRUE(keychain.set("Device", "ID2"));
    const json rewritten = json::parse(fileContent(file));
    json expected = c.keptBeside;
    expected["items"] = json::array({c.keptItem, {{"service", "com.halvane.app"}, {"account", "Device"},
                                                  {"accessibility", "whenUnlocked"}, {"data", "SUQy"}}});
    EXPECT_EQ(rewritten, expected);
    EXPECT_EQ(std::filesystem::exists(file.string() + ".corrupt"), c.setAside);
    if (c.setAside) {
      EXPECT_EQ(fileContent(file.string() + ".corrupt"), c.content) << "its bytes are kept";
    }
    EXPECT_FALSE(std::filesystem::exists(file.string() + ".corrupt.1")) << "one copy, before the first write";
  }

  // The form a keychain file has always had, which stored homes hold.
  test::TempHome home;
  Keychain keychain("com.halvane.app");
  const auto file = home.path() / "Library" / "Keychains" / "keychain.json";
  ASSERT_TRUE(keychain.set("Authorization", "token"));
  EXPECT_EQ(fileContent(file),
            R"({"items":[{"accessibility":"whenUnlocked","account":"Authorization","data":"dG9rZW4=","service":"com.halvane.app"}]})");

  // No copy, no write: the file stays as it was until one can be made.
  const std::string twice = R"({"items": [], "items": [{)" + token + "}]}";
  std::ofstream(file, std::ios::trunc | std::ios::binary) << twice;
  setSetAsideFailureForTesting(file, EPERM);
  EXPECT_FALSE(keychain.set("Device", "ID"));
  EXPECT_FALSE(keychain.remove("Authorization"));
  setSetAsideFailureForTesting(std::nullopt, 0);
  EXPECT_EQ(fileContent(file), twice);
  EXPECT_FALSE(std::filesystem::exists(file.string() + ".corrupt"));
  setWriteFailureForTesting(file, ENOSPC);
  EXPECT_FALSE(keychain.set("Device", "ID"));
  setWriteFailureForTesting(std::nullopt, 0);
  EXPECT_FALSE(std::filesystem::exists(file.string() + ".corrupt")) << "no copy of a file left as it was";
  ASSERT_TRUE(keychain.set("Device", "ID"));
  EXPECT_EQ(fileContent(file.string() + ".corrupt"), twice);
}

// A file that cannot be used and cannot be moved out of the way is kept as it
// is: nothing is read from it, nothing is written over it, the failure is
// logged, and once that failure is over the keychain goes on with the file.
// Rows: an I/O error on read (the tests run as root, whom no mode keeps out),
// whose items are back afterwards; content that is not a keychain on a file
// system that refuses both the rename and the link that would set it aside,
// which is set aside once it can be; and in the file's place what a keychain
// file never is (a FIFO, a link out of the home, a file too large), never
// waited on, followed or read to its end.
TEST(KeychainTest, AFileThatCannotBeReadIsKeptAndNeverWrittenOver) {
  struct Case {
    std::string name;
    std::optional<std::string> content;  // written over the keychain first
    void (*fail)(std::optional<std::filesystem::path>, int);
    int error;
    std::string logged;
    std::optional<std::string> afterwards;
    void (*place)(const std::filesystem::path&, const std::filesystem::path&) = nullptr;
  };
  std::vector<Case> cases = {
      {"a read error", std::nullopt, setReadFailureForTesting, EIO, "cannot read", "token"},
      {"not a keychain, and it cannot be set aside", "garbage", setSetAsideFailureForTesting, EPERM,
       "cannot set aside", std::nullopt},
  };
  for (const auto& hostile : test::hostileFiles())
    cases.push_back({hostile.name, std::nullopt, nullptr, 0, hostile.logged, std::nullopt, hostile.place});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempHome outside;
    test::TempHome home;
    Keychain keychain("com.halvane.app");
    ASSERT_TRUE(keychain.set("Authorization", "token"));
    const auto file = home.path() / "Library" / "Keychains" / "keychain.json";
    if (c.content) std::ofstream(file, std::ios::trunc) << *c.content;
    if (c.place) c.place(file, outside.path());
    const auto before = test::fileState(file);
    std::vector<std::string> logged;
    SystemLog::setCapture([&](LogPriority, std::string_view line) { logged.emplace_back(line); });
    if (c.fail) c.fail(file, c.error);

    EXPECT_FALSE(keychain.string("Authorization"));
    EXPECT_FALSE(keychain.set("Authorization", "fresh")) << "a write would lose what the file holds";
    EXPECT_FALSE(keychain.set("Other", "value"));
    EXPECT_FALSE(keychain.remove("Authorization"));
    if (c.fail) c.fail(std::nullopt, 0);
    SystemLog::setCapture(nullptr);
    EXPECT_EQ(test::fileState(file), before) << "the file is kept as it was";
    for (const auto& entry : std::filesystem::directory_iterator(file.parent_path())) {
      EXPECT_FALSE(entry.path().filename().string().find("corrupt") != std::string::npos) << entry.path();
    }
    EXPECT_TRUE(std::ranges::any_of(logged, [&](const std::string& line) {
      return line.find(file.string()) != std::string::npos && line.find(c.logged) != std::string::npos;
    })) << "the failure is logged";
    EXPECT_TRUE(std::ranges::none_of(logged, [](const std::string& line) { return line.find("token") != std::string::npos; }));

    EXPECT_EQ(keychain.string("Authorization").value_or(std::nullopt), c.afterwards);
  }
}

// Another program that keeps the keychain's lock never makes a call wait
// without end: past the wait, reads fail (never an absent item), writes are
// refused, and once the lock is free the items are there as they were.
TEST(KeychainTest, ALockKeptByAnotherProgramRefusesCallsInTime) {
  test::TempHome home;
  Keychain keychain("com.halvane.app");
  ASSERT_TRUE(keychain.set("Authorization", "token"));
  {
    test::LockHeldElsewhere other(home.path() / "Library" / "Keychains" / "keychain.lock");
    ASSERT_TRUE(other.held());
    FileLock::setWaitLimitForTesting(std::chrono::milliseconds(100));
    const auto read = keychain.string("Authorization");
    ASSERT_FALSE(read);
    EXPECT_NE(read.error().message.find("keychain.lock"), std::string::npos) << read.error().message;
    constexpr std::string_view keys[] = {"Authorization", "Other"};
    EXPECT_FALSE(keychain.strings(keys));
    EXPECT_FALSE(keychain.set("Authorization", "fresh"));
    EXPECT_FALSE(keychain.remove("Authorization"));
    const KeychainChange changes[] = {{"Authorization", std::nullopt}};
    EXPECT_FALSE(keychain.update(changes));
  }
  FileLock::setWaitLimitForTesting(std::nullopt);
  EXPECT_EQ(keychain.string("Authorization").value(), "token");
}

// A caller making many steps while another program keeps the lock waits
// out one whole wait, not one per step: past it, each step waits briefly
// until the lock is had again, when whole waits come back.
TEST(KeychainTest, ALockKeptPastOneWholeWaitIsWaitedOnBrieflyUntilHadAgain) {
  test::TempHome home;
  Keychain keychain("com.halvane.app");
  ASSERT_TRUE(keychain.set("Authorization", "token"));
  FileLock::setWaitLimitForTesting(std::chrono::milliseconds(1000));
  const auto waited = [&] {
    const auto read = keychain.string("Authorization");
    EXPECT_FALSE(read);
    return read ? std::string("read") : read.error().message.substr(read.error().message.rfind("after "));
  };
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    std::optional<test::LockHeldElsewhere> other;
    other.emplace(home.path() / "Library" / "Keychains" / "keychain.lock");
    ASSERT_TRUE(other->held());
    EXPECT_EQ(waited(), "after 1000 ms");
    for (int step = 0; step < 5; ++step) EXPECT_EQ(waited(), "after 100 ms");
    EXPECT_FALSE(keychain.set("Authorization", "fresh"));
    other.reset();
    EXPECT_EQ(keychain.string("Authorization").value(), "token");
  }
  FileLock::setWaitLimitForTesting(std::nullopt);
}

TEST(KeychainTest, ALinkInThePlaceOfItsLockIsNotFollowed) {
  test::TempHome home;
  Keychain keychain("com.halvane.app");
  ASSERT_TRUE(keychain.set("Authorization", "token"));
  const auto lock = home.path() / "Library" / "Keychains" / "keychain.lock";
  const auto outside = home.path().parent_path() / (home.path().filename().string() + "-lock-target");
  std::filesystem::remove(lock);
  std::filesystem::create_symlink(outside, lock);
  EXPECT_FALSE(keychain.set("Authorization", "fresh"));
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(outside))) << "nothing is made where it points";
  EXPECT_TRUE(std::filesystem::is_symlink(lock));
  std::filesystem::remove(lock);
  EXPECT_EQ(keychain.string("Authorization").value(), "token");
}

TEST(KeychainTest, ValidUtf8) {
  for (const char* good : {"", "plain", "é", "€", "\xF0\x9F\x98\x80"}) EXPECT_TRUE(isValidUtf8(good)) << good;
  for (const char* bad : {"\xC3", "\xC3\x28", "\xC0\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xFF"})
    EXPECT_FALSE(isValidUtf8(bad));
}

}  // namespace
}  // namespace platform
