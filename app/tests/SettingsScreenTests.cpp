// The settings screen made through the container: the vibration switch
// from the history to the scan page, its rows and their segues, and the
// debugging section with file logging and the shared log file.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include <nlohmann/json.hpp>

#include "Application/Account/AccountTexts.h"
#include "Application/History/HistoryViewController.h"
#include "Application/Scan/ScanViewController.h"
#include "Application/Settings/SettingSwitchTableViewCell.h"
#include "Application/Settings/Settings.h"
#include "Application/Settings/SettingsViewController.h"
#include "Components/SwipeNavigation/SwipeNavigationViewController.h"
#include "HVAboutViewController.h"
#include "HVSettingsViewController.h"
#include "modules/common/ErrorTexts.h"
#include "modules/common/WebViewViewController.h"
#include "ombrix/StateMachine.h"
#include "platform/foundation/TextCase.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/Journal.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ScreenDescriber.h"
#include "services/common/Log.h"
#include "storyboards/MainStoryboard.h"
#include "tests/ScanScreensFixture.h"

namespace settings_screen_tests {

using namespace halvane;

class SettingsScreenTest : public test::ScanScreensTest {
 protected:
  // File logging is a shared default configuration, so it is switched off before the base teardown
  // to keep it from reaching other tests.
  void TearDown() override {
    plexa::LogConfig::default_()->setWriteToFile(false);
    ScanScreensTest::TearDown();
  }

  // The settings screen of "Main" alone in a navigation screen, on screen.
  std::shared_ptr<HVSettingsViewController> showSettings() {
    // A failed cast returns null before `navigation` is replaced. On success the new stack becomes
    // the one tapBar taps.
    auto settings = std::dynamic_pointer_cast<HVSettingsViewController>(screens.storyboard("Main")->instantiateViewController(settingsScene));
    if (!settings) return nullptr;
    navigation = std::make_shared<platform::NavigationController>(settings);
    screens.show(navigation);
    settle();
    return settings;
  }
  // Taps the navigation bar `count` times (its five-tap recognizer).
  void tapBar(int count) {
    // Every tap recognizer on the bar receives `count` taps, and the screen settles only once all
    // of them are in.
    for (const auto& recognizer : navigation->navigationBar().gestureRecognizers())
      if (auto* taps = dynamic_cast<platform::TapGestureRecognizer*>(recognizer.get()))
        for (int i = 0; i < count; ++i) taps->tap();
    settle();
  }
  static std::vector<std::string> headers(SettingsViewController& screen) {
    std::vector<std::string> out;
    // Settings that have not loaded yet count as no sections.
    for (const auto& section : screen.settings.value_or(std::vector<SettingSection>{})) out.push_back(section.header);
    return out;
  }
  std::shared_ptr<SettingSwitchTableViewCell> row(SettingsViewController& screen, platform::IndexPath path) {
    // The window lays itself out first so the table has built the cell at that path.
    screens.window()->layoutIfNeeded();
    return std::dynamic_pointer_cast<SettingSwitchTableViewCell>(screen.tableView->cellForRow(path));
  }
  platform::ViewController* top() const { return platform::topOfWindow(*screens.window()).content; }
  // Rows show their titles uppercased, so lookups by title use the same form.
  static std::string rowTitle(std::string_view key) { return platform::uppercased(localized(key)); }

  std::shared_ptr<platform::NavigationController> navigation;
};

TEST_F(SettingsScreenTest, VibrationOffFromTheHistoryReachesTheScanPage) {
  auto outer = std::dynamic_pointer_cast<platform::NavigationController>(
      screens.storyboard("Main")->instantiateViewController(scanNavigationScene));
  ASSERT_TRUE(outer);
  screens.show(outer);
  settle();
  auto pager = std::dynamic_pointer_cast<SwipeNavigationViewController>(outer->viewControllers().front());
  ASSERT_TRUE(pager);
  auto history = std::dynamic_pointer_cast<HistoryViewController>(pager->leftViewController);
  auto middle = std::dynamic_pointer_cast<platform::NavigationController>(pager->mainViewController);
  ASSERT_TRUE(history && middle);
  auto scan = std::dynamic_pointer_cast<ScanViewController>(middle->viewControllers().front());
  ASSERT_TRUE(scan && scan->stateMachine);
  // Vibration starts enabled in the scan page's state machine.
  EXPECT_TRUE(scan->stateMachine->isVibrationEnabled());

  // Settings opened from the history are pushed onto the outer stack, not the pager's middle one.
  history->openSettings();
  settle();
  auto* settings = dynamic_cast<HVSettingsViewController*>(top());
  ASSERT_NE(settings, nullptr);
  EXPECT_EQ(settings->title(), localized("SETTINGS_TITLE"));
  EXPECT_TRUE(settings->hasOpaqueNavigationBar());
  const auto shown = screens.describe();
  EXPECT_NE(shown.find(rowTitle("SETTINGS_VIBRATION_TITLE")), std::string::npos) << shown;
  EXPECT_NE(shown.find(localized("SETTINGS_ABOUT_SUMMARY")), std::string::npos) << shown;
  // The debugging section stays hidden until the bar is tapped five times.
  EXPECT_EQ(shown.find("Debugging"), std::string::npos) << shown;
  // The five taps are heard on the bar of the stack it was pushed on.
  const auto& recognizers = outer->navigationBar().gestureRecognizers();
  EXPECT_TRUE(std::ranges::any_of(recognizers, [](const auto& recognizer) {
    const auto* taps = dynamic_cast<const platform::TapGestureRecognizer*>(recognizer.get());
    return taps != nullptr && taps->numberOfTapsRequired() == 5;
  }));

  // Turning the switch off updates the shared settings at once.
  ASSERT_TRUE(screens.driver().setSwitch("settings_vibration", false));
  EXPECT_FALSE(Settings::shared().vibration());
  // Stored at once.
  std::ifstream file(platform::UserDefaults::standard()->file());
  const auto stored = nlohmann::json::parse(file, nullptr, false);
  ASSERT_TRUE(stored.is_object());
  // The stored file is read straight after the switch; the fallback of true makes a missing key
  // fail the check.
  EXPECT_EQ(stored.value("settings_vibration", true), false);

  ASSERT_TRUE(screens.driver().back());
  // Going back is enough for the scan page's state machine to read vibration as off.
  EXPECT_FALSE(scan->stateMachine->isVibrationEnabled());
}

TEST_F(SettingsScreenTest, VibrationReadsTrueUnlessFalseIsStored) {
  struct Case {
    const char* name;
    std::optional<nlohmann::json> stored;
    bool on;
  };
  // Only a stored JSON false turns vibration off. A missing key, the text "false" and the number 0
  // all read as on.
  const std::vector<Case> cases{{"absent", std::nullopt, true}, {"false", false, false}, {"true", true, true},
                                {"a text", "false", true}, {"a number", 0, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto defaults = platform::UserDefaults::standard();
    // The key is removed first so each case starts without the value stored by the one before it.
    defaults->removeObject(Settings::vibrationKey);
    if (c.stored) defaults->setObject(Settings::vibrationKey, *c.stored);
    EXPECT_EQ(Settings::shared().vibration(), c.on);
    auto screen = showSettings();
    ASSERT_TRUE(screen);
    auto vibration = row(*screen, {0, 0});
    ASSERT_TRUE(vibration);
    EXPECT_EQ(vibration->settingTitle->text(), rowTitle("SETTINGS_VIBRATION_TITLE"));
    EXPECT_FALSE(vibration->settingSwitch->isHidden());
    EXPECT_EQ(vibration->settingSwitch->isOn(), c.on);
    EXPECT_EQ(vibration->selectionStyle(), platform::TableViewCellSelectionStyle::none);
    // The tutorial row in the second section hides its switch and shows a disclosure indicator.
    auto tutorial = row(*screen, {1, 0});
    ASSERT_TRUE(tutorial);
    EXPECT_TRUE(tutorial->settingSwitch->isHidden());
    EXPECT_EQ(tutorial->accessoryType(), platform::TableViewCellAccessoryType::disclosureIndicator);
  }
}

TEST_F(SettingsScreenTest, RowsOpenTheTutorialDocumentAndTheAboutScreenAndTheVibrationRowOnlyDeselects) {
  auto screen = showSettings();
  ASSERT_TRUE(screen);
  // Tapping the vibration row neither leaves the screen nor leaves a row selected.
  ASSERT_TRUE(screens.driver().tap(rowTitle("SETTINGS_VIBRATION_TITLE")));
  EXPECT_EQ(top(), screen.get());
  EXPECT_EQ(screen->tableView->indexPathForSelectedRow(), std::nullopt);

  ASSERT_TRUE(screens.driver().tap(rowTitle("SETTINGS_TUTORIAL_TITLE")));
  auto* web = dynamic_cast<WebViewViewController*>(top());
  ASSERT_NE(web, nullptr);
  // The tutorial opens a web view whose URL is the text stored under "PDF_TUTORIAL".
  EXPECT_EQ(web->url(), halvaneText("PDF_TUTORIAL"));
  ASSERT_TRUE(screens.driver().back());
  EXPECT_EQ(screen->tableView->indexPathForSelectedRow(), std::nullopt);

  ASSERT_TRUE(screens.driver().tap(rowTitle("SETTINGS_ABOUT_TITLE")));
  EXPECT_NE(dynamic_cast<HVAboutViewController*>(top()), nullptr);
}

TEST_F(SettingsScreenTest, FiveTapsRevealTheDebuggingSectionOnce) {
  auto screen = showSettings();
  ASSERT_TRUE(screen);
  const std::vector<std::string> base{localized("SETTINGS_CATEGORY_GENERAL"), localized("SETTINGS_CATEGORY_SUPPORT")};
  // Four taps do not reveal the section.
  tapBar(4);
  EXPECT_EQ(headers(*screen), base);
  screens.clock().advance(std::chrono::seconds(1));
  // A switch turned before the section comes keeps its state through the reload.
  ASSERT_TRUE(screens.driver().setSwitch("settings_vibration", false));
  tapBar(5);
  auto withDebugging = base;
  withDebugging.push_back("Debugging");
  // The debugging section is appended after the general and support sections.
  EXPECT_EQ(headers(*screen), withDebugging);
  EXPECT_EQ(screen->tableView->numberOfSections(), 3);
  EXPECT_FALSE(Settings::shared().vibration());
  // The vibration switch turned off before the reload is still off afterwards.
  EXPECT_FALSE(row(*screen, {0, 0})->settingSwitch->isOn());
  // Five more taps: still one section.
  screens.clock().advance(std::chrono::seconds(1));
  // Another five taps do not add a second debugging section.
  tapBar(5);
  EXPECT_EQ(headers(*screen), withDebugging);
  auto debug = row(*screen, {2, 0});
  ASSERT_TRUE(debug);
  // The title is shown uppercased, while the description keeps its case.
  EXPECT_EQ(debug->settingTitle->text(), "DEBUG");
  EXPECT_EQ(debug->settingDescription->text(), "Activate debugging mode");
  EXPECT_FALSE(debug->settingSwitch->isOn());

  // The switch turns file logging on; the report shares the log file.
  // Before anything is logged there is no file to share.
  ASSERT_TRUE(screens.driver().tap("REPORT"));
  // Before any line has been logged to a file, tapping the report row presents nothing to share.
  EXPECT_FALSE(screen->documentInteractionController);
  ASSERT_TRUE(screens.driver().setSwitch("DEBUG_ACTIVATE", true));
  EXPECT_TRUE(plexa::LogConfig::default_()->writeToFile());
  plexa::Log("A line for the report.", plexa::LogLevel::info);
  // The log file lives at Documents/Logs/logfile.log.
  const auto logFile = plexa::LogConfig::default_()->logPath();
  EXPECT_EQ(logFile.filename(), "logfile.log");
  EXPECT_EQ(logFile.parent_path().filename(), "Logs");
  EXPECT_EQ(logFile.parent_path().parent_path().filename(), "Documents");
  // The journal is cleared so the check below sees only the lines written by this tap.
  platform::Journal::clear();
  ASSERT_TRUE(screens.driver().tap("REPORT"));
  ASSERT_TRUE(screen->documentInteractionController);
  EXPECT_EQ(screen->documentInteractionController->url(), logFile);
  EXPECT_TRUE(screen->documentInteractionController->isShowingOptionsMenu());
  const auto lines = platform::Journal::lines();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "options menu logfile.log"), lines.end());
  // Sharing the log also leaves no row selected.
  EXPECT_EQ(screen->tableView->indexPathForSelectedRow(), std::nullopt);

  ASSERT_TRUE(screens.driver().setSwitch("DEBUG_ACTIVATE", false));
  EXPECT_FALSE(plexa::LogConfig::default_()->writeToFile());
}

TEST_F(SettingsScreenTest, OpensWithTheDebuggingSectionWhileLoggingToAFile) {
  // File logging is turned on before the screen opens, so the screen shows the debugging section
  // from the start with its switch on.
  plexa::LogConfig::default_()->setWriteToFile(true);
  auto screen = showSettings();
  ASSERT_TRUE(screen);
  ASSERT_EQ(screen->settings->size(), 3u);
  EXPECT_EQ(screen->settings->back().header, "Debugging");
  auto debug = row(*screen, {2, 0});
  ASSERT_TRUE(debug);
  EXPECT_TRUE(debug->settingSwitch->isOn());
  // Activating again keeps one section.
  tapBar(5);
  EXPECT_EQ(screen->settings->size(), 3u);
  std::ifstream log(plexa::LogConfig::default_()->logPath());
  const std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
  // While logging to a file, the log holds the line "Debug mode is enabled.".
  EXPECT_NE(text.find("Debug mode is enabled."), std::string::npos);
}

}  // namespace settings_screen_tests
