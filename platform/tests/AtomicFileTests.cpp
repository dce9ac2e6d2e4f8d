#include "TestSupport.h"
#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/SystemLog.h"

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace platform {
namespace {

constexpr auto kMode = std::filesystem::perms::owner_read | std::filesystem::perms::owner_write;

// A file renamed into place, or out of the way, has its folder synced too:
// otherwise after a power loss the change (a sign-out's removal written over
// the keychain) could come back. A folder that cannot be synced is logged,
// each time, and the change, made, stays made.
TEST(AtomicFileTest, RenamesAreFollowedByASyncOfTheirFolder) {
  test::TempHome home;
  const auto file = home.path() / "settings.json";
  std::vector<std::string> logged;
  SystemLog::setCapture([&](LogPriority, std::string_view line) { logged.emplace_back(line); });
  setFolderSyncFailureForTesting(home.path(), EIO);
  const auto written = writeFileAtomically(file, "one", kMode);
  const auto aside = setAside(file);
  const auto copy = setAsideCopy(file, "two", kMode);
  setFolderSyncFailureForTesting(std::nullopt);
  SystemLog::setCapture(nullptr);
  ASSERT_TRUE(written) << written.error();
  ASSERT_TRUE(aside) << aside.error();
  ASSERT_TRUE(copy) << copy.error();
  EXPECT_EQ(readWholeFile(*aside).value(), "one");
  EXPECT_EQ(readWholeFile(*copy).value(), "two");
  EXPECT_EQ(std::ranges::count_if(logged, [&](const std::string& line) {
              return line.find("cannot sync folder " + home.path().string()) != std::string::npos;
            }),
            3);
}

// The longest name these work on is the longest for which every name they
// make beside it can exist: a file of that name is written and set aside
// under the last set-aside name there is; one a byte longer cannot be.
TEST(AtomicFileTest, TheLongestWritableNameFitsEveryNameMadeBesideIt) {
  for (const std::size_t length : {longestWritableFileName(), longestWritableFileName() + 1}) {
    SCOPED_TRACE(length);
    test::TempHome home;
    const auto file = home.path() / std::string(length, 'n');
    // Every set-aside name before the last is taken.
    std::ofstream(file.string() + ".corrupt") << "taken";
    for (int number = 1; number < 999; ++number) std::ofstream(file.string() + ".corrupt." + std::to_string(number)) << "taken";
    const auto written = writeFileAtomically(file, "content", kMode);
    ASSERT_TRUE(written) << written.error();
    const auto aside = setAside(file);
    if (length == longestWritableFileName()) {
      ASSERT_TRUE(aside) << aside.error();
      EXPECT_EQ(readWholeFile(*aside).value(), "content");
    } else {
      EXPECT_FALSE(aside);
      EXPECT_EQ(readWholeFile(file).value(), "content") << "kept where it was";
    }
  }
}

}  // namespace
}  // namespace platform
