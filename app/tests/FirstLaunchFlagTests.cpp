/*
 * Checks that firstLaunchFlag answers true only on the first call for each suffix, and that the
 * answer is persisted in the standard user defaults. The test points the defaults at a fresh temp
 * file, reopens it to act as a new launch, and restores the previous defaults at the end.
 */
#include "Halvane/FirstLaunchFlag.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "platform/foundation/UserDefaults.h"

namespace {

TEST(FirstLaunchFlag, TrueOncePerSuffixAndKeptAcrossLaunches) {
  const auto file = std::filesystem::path(::testing::TempDir()) / "first-launch-defaults.json";
  std::filesystem::remove(file);
  auto previous = platform::UserDefaults::standard();
  platform::UserDefaults::setStandard(std::make_shared<platform::UserDefaults>(file));

  EXPECT_TRUE(halvane::firstLaunchFlag("launch"));
  EXPECT_FALSE(halvane::firstLaunchFlag("launch"));
  EXPECT_TRUE(halvane::firstLaunchFlag("other"));
  // A new process reads what the first one wrote.
  platform::UserDefaults::setStandard(std::make_shared<platform::UserDefaults>(file));
  EXPECT_FALSE(halvane::firstLaunchFlag("launch"));
  // The flag is stored as a boolean under a fixed prefix followed by the suffix.
  EXPECT_EQ(platform::UserDefaults::standard()->boolean("hasBeenLaunchedBeforeFlaglaunch"), true);

  platform::UserDefaults::setStandard(previous);
}

}  // namespace
