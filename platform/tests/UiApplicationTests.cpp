// The application's life cycle, links, push registration and delayed work.

#include "TestSupport.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/dispatch/PerformRequests.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/foundation/Locale.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/testing/ScreenFixture.h"
#include "platform/ui/Application.h"
#include "platform/ui/Journal.h"
#include "platform/ui/PushNotifications.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <csignal>
#include <unistd.h>

namespace platform {
namespace {

using ::testing::ElementsAre;
using Log = std::vector<std::string>;

// Logs each delegate callback as one line. The launch callbacks answer true, and open answers with
// accepts.
class RecordingAppDelegate : public ApplicationDelegate {
 public:
  explicit RecordingAppDelegate(Log& log) : log_(log) {}
  bool willFinishLaunchingWithOptions(Application&, const LaunchOptions&) override { return note("willFinishLaunching"); }
  bool didFinishLaunchingWithOptions(Application&, const LaunchOptions& options) override {
    auto link = options.find(Application::launchOptionsURLKey);
    // The launch link, when there is one, is logged with the line, so a test can tell that it came
    // through the launch options.
    return note(link == options.end() ? "didFinishLaunching" : "didFinishLaunching " + link->second);
  }
  void applicationDidBecomeActive(Application&) override { note("didBecomeActive"); }
  void applicationWillResignActive(Application&) override { note("willResignActive"); }
  void applicationDidEnterBackground(Application&) override { note("didEnterBackground"); }
  void applicationWillEnterForeground(Application&) override { note("willEnterForeground"); }
  void applicationWillTerminate(Application&) override { note("willTerminate"); }
  bool open(Application&, const std::string& url, const OpenURLOptions&) override { return note("open " + url) && accepts; }
  void didRegisterForRemoteNotificationsWithDeviceToken(Application&, const std::vector<std::uint8_t>& token) override {
    note("token " + hexadecimalToken(token));
  }
  void didFailToRegisterForRemoteNotificationsWithError(Application&, const std::string& error) override {
    note("push failed: " + error);
  }
  bool accepts = true;

 private:
  // Answers true so the bool callbacks can return its result.
  bool note(std::string line) {
    log_.push_back(std::move(line));
    return true;
  }
  Log& log_;
};

TEST(ApplicationLifeCycle, LaunchThenTerminationInOrderWithTheDefaultsWritten) {
  Log log;
  test::ScreenFixture fixture;
  auto delegate = std::make_shared<RecordingAppDelegate>(log);
  Application& application = Application::shared();
  // Launching calls both finish-launching callbacks and becomes active synchronously. The link
  // after --open reaches the delegate's open only on a later settle.
  application.launch({"halvane", "--open", "halvane://pairing?workspace=w"}, delegate);
  EXPECT_THAT(application.launchArguments(), ElementsAre("halvane", "--open", "halvane://pairing?workspace=w"));
  EXPECT_THAT(log, ElementsAre("willFinishLaunching", "didFinishLaunching halvane://pairing?workspace=w", "didBecomeActive"));
  fixture.settle();
  EXPECT_EQ(log.back(), "open halvane://pairing?workspace=w");

  log.clear();
  application.enterBackground();
  application.enterForeground();
  EXPECT_THAT(log, ElementsAre("willResignActive", "didEnterBackground", "willEnterForeground", "didBecomeActive"));

  log.clear();
  UserDefaults::standard()->setBool("kept", true);
  application.terminate();
  // The second terminate adds no lines, so the callbacks of termination run once.
  application.terminate();
  EXPECT_THAT(log, ElementsAre("willResignActive", "didEnterBackground", "willTerminate"));
  EXPECT_TRUE(application.isTerminated());
  EXPECT_EQ(Journal::lines().back(), "terminated");
  // A fresh reader of the same file sees the value, so termination has written the defaults to
  // disk.
  UserDefaults reread(UserDefaults::standard()->file());
  EXPECT_EQ(reread.boolean("kept"), true);
}

// In a child process: the application runs its loop until SIGTERM arrives.
class SignalledDelegate : public ApplicationDelegate {
 public:
  // Sends SIGTERM to its own process during launch, so the signal arrives while the loop of
  // ApplicationMain is starting. The "terminated" flag in the file shows that the signal went
  // through applicationWillTerminate.
  bool didFinishLaunchingWithOptions(Application&, const LaunchOptions&) override {
    UserDefaults::standard()->setBool("launched", true);
    ::kill(::getpid(), SIGTERM);
    return true;
  }
  void applicationWillTerminate(Application&) override { UserDefaults::standard()->setBool("terminated", true); }
};

// Registered at static initialisation under the name that runInChildProcess is given below.
const test::ChildAction sigtermChild("ui-sigterm", [] {
  char name[] = "halvane";
  char* argv[] = {name, nullptr};
  return ApplicationMain(1, argv, [] { return std::make_shared<SignalledDelegate>(); });
});

TEST(ApplicationLifeCycle, SigtermEndsTheLoopCleanlyWithTheDefaultsWritten) {
  test::TempHome home;
  UserDefaults::setStandard(nullptr);
  // A status of 0 means ApplicationMain returned normally; a killed child would give -1.
  EXPECT_EQ(test::runInChildProcess("ui-sigterm"), 0);
  // The child ran with the same environment and so wrote under this TempHome; reading that file
  // here shows both flags were saved.
  UserDefaults reread(UserDefaults::standard()->file());
  EXPECT_EQ(reread.boolean("launched"), true);
  EXPECT_EQ(reread.boolean("terminated"), true);
  UserDefaults::setStandard(nullptr);
}

// One link to open. journal is the single line the open leaves, and reachesDelegate tells whether
// the delegate's open is called.
struct LinkCase {
  const char* url;
  bool opened;
  const char* journal;    // the line the open leaves
  bool reachesDelegate;
};

class LinkOpening : public ::testing::TestWithParam<LinkCase> {};

// The answer comes on a later loop turn, canOpenURL gives the same answer, and each open leaves
// exactly one journal line. The app's own scheme, in any case, goes to the delegate. http, https,
// mailto and tel go to the system opener, and anything else is refused.
TEST_P(LinkOpening, EachSchemeGoesWhereItBelongs) {
  const LinkCase& c = GetParam();
  Log log;
  test::ScreenFixture fixture;
  Application& application = Application::shared();
  application.launch({"halvane"}, std::make_shared<RecordingAppDelegate>(log));
  log.clear();
  Journal::clear();
  std::optional<bool> answer;
  application.open(c.url, {}, [&](bool opened) { answer = opened; });
  EXPECT_FALSE(answer.has_value()) << "answers on a later loop turn";
  fixture.settle();
  EXPECT_EQ(answer, c.opened);
  EXPECT_EQ(application.canOpenURL(c.url), c.opened);
  EXPECT_THAT(Journal::lines(), ElementsAre(c.journal));
  EXPECT_EQ(!log.empty(), c.reachesDelegate);
}

INSTANTIATE_TEST_SUITE_P(
    Links, LinkOpening,
    ::testing::Values(LinkCase{"halvane://pairing?vxcode=abc", true, "opened halvane://pairing?vxcode=abc", true},
                      LinkCase{"HALVANE://list?a=b", true, "opened HALVANE://list?a=b", true},
                      LinkCase{"https://example.com/a?b=c", true, "system open https://example.com/a?b=c", false},
                      LinkCase{"HTTP://EXAMPLE.COM", true, "system open HTTP://EXAMPLE.COM", false},
                      LinkCase{"mailto:support@example.com", true, "system open mailto:support@example.com", false},
                      LinkCase{"Tel:+33123456789", true, "system open Tel:+33123456789", false},
                      LinkCase{"javascript:alert(1)", false, "refused open javascript:alert(1)", false},
                      LinkCase{"file:///etc/passwd", false, "refused open file:///etc/passwd", false},
                      LinkCase{"ftp://example.com", false, "refused open ftp://example.com", false},
                      LinkCase{"https\n://x; rm -rf /", false, "refused open https\\n://x; rm -rf /", false},
                      LinkCase{"", false, "refused open ", false}));

TEST(ApplicationLinks, AReplacedSystemOpenerDecides) {
  test::ScreenFixture fixture;
  std::vector<std::string> seen;
  // The replaced opener's false becomes the answer of open, even for a tel link the default
  // handling would accept.
  Application::setSystemOpener([&](const std::string& url) {
    seen.push_back(url);
    return false;
  });
  std::optional<bool> answer;
  Application::shared().open("tel:112", {}, [&](bool opened) { answer = opened; });
  fixture.settle();
  // Restoring with nullptr keeps this opener out of the tests that follow.
  Application::setSystemOpener(nullptr);
  EXPECT_THAT(seen, ElementsAre("tel:112"));
  EXPECT_EQ(answer, false);
}

TEST(ApplicationPush, TheProviderGivesTheSetTokenOrAClearError) {
  Log log;
  test::ScreenFixture fixture;
  Application& application = Application::shared();
  application.launch({"halvane"}, std::make_shared<RecordingAppDelegate>(log));
  log.clear();
  // With no token set, registering fails with unavailableError.
  application.registerForRemoteNotifications();
  fixture.settle();
  // Two bytes are logged as lower-case hex, "0aff". An empty token still counts as a success,
  // logged with an empty text.
  PushProvider::setDeviceToken({0x0A, 0xFF});
  application.registerForRemoteNotifications();
  fixture.settle();
  PushProvider::setDeviceToken({});
  application.registerForRemoteNotifications();
  fixture.settle();
  PushProvider::setFailure({});
  EXPECT_THAT(log, ElementsAre(std::string("push failed: ") + PushProvider::unavailableError, "token 0aff", "token "));
  EXPECT_EQ(Journal::lines().at(1), "push token 0aff");

  std::optional<bool> granted;
  UserNotificationCenter::current().requestAuthorization(7, [&](bool ok, std::optional<std::string>) { granted = ok; });
  fixture.settle();
  // The request answers false, and only after a settle.
  EXPECT_EQ(granted, false);
}

TEST(ApplicationTiming, DelayedWorkFollowsTheClockAndCancelsPerTarget) {
  test::ScreenFixture fixture;
  int kept = 0, cancelled = 0, other = 0;
  // Each request is filed under its target pointer, so cancelling &cancelled leaves &kept alone.
  performAfterDelay(&kept, std::chrono::seconds(15), [&] { ++kept; });
  performAfterDelay(&cancelled, std::chrono::seconds(15), [&] { ++cancelled; });
  performAfterDelay(&other, std::chrono::seconds(1), [&] { ++other; });
  cancelPreviousPerformRequests(&cancelled);
  // At 14 s only the 1 s request has run; the 15 s one runs once the clock reaches 15 s.
  fixture.clock().advance(std::chrono::seconds(14));
  fixture.settle();
  EXPECT_EQ(kept, 0);
  EXPECT_EQ(other, 1);
  fixture.clock().advance(std::chrono::seconds(1));
  fixture.settle();
  EXPECT_EQ(kept, 1);
  EXPECT_EQ(cancelled, 0);
}

TEST(ApplicationLocale, ALocaleChangeReachesMainQueueObservers) {
  test::ScreenFixture fixture;
  const auto before = Locale::currentIdentifier();
  std::vector<std::string> seen;
  auto token = NotificationCenter::defaultCenter().addObserver(Locale::currentLocaleDidChangeNotification, nullptr, DispatchQueue::main(),
                                                               [&](const Notification&) { seen.push_back(Locale::currentIdentifier()); });
  Locale::setCurrent("fr_FR");
  // The observer is on the main queue, so setCurrent does not call it at once; it runs on the next
  // settle.
  EXPECT_TRUE(seen.empty());
  fixture.settle();
  NotificationCenter::defaultCenter().removeObserver(token);
  // The observer is removed before the old locale comes back, so seen holds only the change to
  // "fr_FR".
  Locale::setCurrent(before);
  EXPECT_THAT(seen, ElementsAre("fr_FR"));
}

}  // namespace
}  // namespace platform
