/*
 * Drives the application delegate end to end over a loopback peer and a manual clock. Covered are
 * the launch steps, push registration, an expired or unauthorized session, update prompts, links,
 * the container's injection into scenes, root switching, and following a session another process
 * wrote to the same home. Two wrappers forward the facade's application and user service calls and
 * count answers and logouts, so tests pump the main run loop until a running total is reached.
 * SetUp replaces global state (clock, bundle, defaults, facade services, feature config, URL
 * opener) and TearDown restores it. launch() discards the delegate and builds a new one, as a
 * fresh process would.
 */
#include <gtest/gtest.h>

#include <functional>

#include <nlohmann/json.hpp>

#include "Components/Features/FeatureConfig.h"
#include "Halvane/AppDelegate.h"
#include "Halvane/Dependencies.h"
#include "Halvane/ViewSwitching.h"
#include "HVChangePasswordViewController.h"
#include "HVForgotPasswordViewController.h"
#include "HVHistoryViewController.h"
#include "HVHomeSignInViewController.h"
#include "HVProfilViewController.h"
#include "HVSignInViewController.h"
#include "app/tests/StandInStoryboards.h"
#include "modules/servicebook/ServiceBookTableViewController.h"
#include "platform/dispatch/Clock.h"
#include "platform/dispatch/PerformRequests.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/foundation/FileLock.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Locale.h"
#include "platform/foundation/NotificationCenter.h"
#include "services/common/User.h"
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/security/AppKeychains.h"
#include "platform/security/SessionLock.h"
#include "platform/testing/LockHeldElsewhere.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Journal.h"
#include "platform/ui/PushNotifications.h"
#include "platform/ui/ScreenDriver.h"
#include "platform/ui/Window.h"
#include "services/auth/AuthService.h"
#include "services/auth/AuthStatus.h"
#include "services/auth/TokenRefreshService.h"
#include "services/common/Keychain.h"
#include "services/common/Plexa.h"
#include "services/common/tests/NetworkFixture.h"
#include "services/messaging/services/Application.h"
#include "services/messaging/services/ApplicationService.h"
#include "services/messaging/services/ApplicationServiceImpl.h"
#include "services/messaging/services/MessagingServiceImpl.h"
#include "services/user/UserServiceImpl.h"

namespace halvane {
namespace {

using nlohmann::json;
using platform::AlertController;
using plexa::Plexa;

// Passes every call to the real service and counts the answers that came
// back (after the caller's completion ran).
class ObservedApplicationService final : public plexa::ApplicationService {
 public:
  explicit ObservedApplicationService(std::shared_ptr<plexa::ApplicationService> real) : real_(std::move(real)) {}
  std::shared_ptr<plexa::Cancellable> fetchApplication(Completion completion) override {
    // The count rises only after the caller's completion returns, so a test that waited for it
    // also sees what the completion did. The callback holds this, so the wrapper must outlive
    // pending fetches; the fixture keeps it alive.
    return real_->fetchApplication([this, completion](auto result) {
      completion(result);
      ++answers;
    });
  }
  int answers = 0;

 private:
  std::shared_ptr<plexa::ApplicationService> real_;
};

// The real service is built at its first use, with the options the facade
// holds then, as the facade's own user service is.
class ObservedUserService final : public plexa::UserService {
 public:
  // SetUp empties the facade's response options and the delegate sets them at launch. Only a build
  // deferred to the first call therefore passes the launch's options to the real service.
  explicit ObservedUserService(std::function<std::shared_ptr<plexa::UserService>()> build) : build_(std::move(build)) {}
  void authenticate(const std::string& email, const std::string& password, const plexa::Tenant& tenant, bool save,
                    UserCompletion completion) override {
    real()->authenticate(email, password, tenant, save, std::move(completion));
  }
  void register_(const std::shared_ptr<plexa::User>& user, const std::string& password, const plexa::Tenant& tenant,
                 UserCompletion completion) override {
    real()->register_(user, password, tenant, std::move(completion));
  }
  std::shared_ptr<plexa::Cancellable> assign(const plexa::Workspace& to, UserCompletion completion) override {
    return real()->assign(to, std::move(completion));
  }
  std::shared_ptr<plexa::Cancellable> assign(const std::shared_ptr<plexa::User>& user, const plexa::Workspace& to,
                                             UserCompletion completion) override {
    return real()->assign(user, to, std::move(completion));
  }
  std::shared_ptr<plexa::Cancellable> me(const plexa::Tenant& tenant, UserCompletion completion) override {
    // Only this overload is counted; the one taking an access token forwards uncounted, so answers
    // tracks calls of this form alone.
    return real()->me(tenant, [this, completion](auto result) {
      completion(result);
      ++answers;
    });
  }
  std::shared_ptr<plexa::Cancellable> me(const plexa::Tenant& tenant, const std::string& accessToken,
                                         UserCompletion completion) override {
    return real()->me(tenant, accessToken, std::move(completion));
  }
  void update(const std::shared_ptr<plexa::User>& user, UserCompletion completion) override { real()->update(user, std::move(completion)); }
  void update(std::shared_ptr<const platform::Image> avatar, const std::shared_ptr<plexa::User>& for_,
              ServerCompletion completion) override {
    real()->update(std::move(avatar), for_, std::move(completion));
  }
  void resetForgottenPassword(const std::string& email, const plexa::Tenant& tenant, ServerCompletion completion) override {
    real()->resetForgottenPassword(email, tenant, std::move(completion));
  }
  void changePassword(const std::string& newPassword, const std::string& oldPassword, AuthCompletion completion) override {
    real()->changePassword(newPassword, oldPassword, std::move(completion));
  }
  void changeEmail(const std::string& email, AuthCompletion completion) override { real()->changeEmail(email, std::move(completion)); }
  void logout() override {
    // Counted before forwarding, so every call is counted whatever the real service then does.
    ++logouts;
    real()->logout();
  }
  int answers = 0;
  int logouts = 0;

 private:
  std::shared_ptr<plexa::UserService> real() {
    // Built on the first call and reused after.
    if (!real_) real_ = build_();
    return real_;
  }
  std::function<std::shared_ptr<plexa::UserService>()> build_;
  std::shared_ptr<plexa::UserService> real_;
};

class AppDelegateTest : public plexa::testing::NetworkFixture {
 protected:
  void SetUp() override {
    // The base fixture runs first, because the network, peer and home used below come from it.
    NetworkFixture::SetUp();
    enableLogging();
    // The manual clock holds timed work, such as the delayed push registration, until a test
    // advances it.
    platform::Clock::setCurrent(clock);
    // A null standard makes the defaults read their file again at the next use, as a new process
    // would.
    platform::UserDefaults::setStandard(nullptr);
    previousBundle = platform::Bundle::main();
    // The main bundle is replaced with one whose API base URL is the peer's address. The previous
    // resource path is kept, so localized strings still resolve.
    platform::Bundle::setMain(std::make_shared<const platform::Bundle>(
        platform::Bundle::Info{{"CFBundleIdentifier", "com.halvane.app"},
                               {"CFBundleShortVersionString", "1.0.0"},
                               {"CFBundleVersion", "1"},
                               {"PLEXA_API_BASE_URL", peer.baseURL()}},
        previousBundle->resourcePath()));
    auto messaging = std::make_shared<plexa::MessagingServiceImpl>(network, Plexa::deviceService(), Plexa::locationService());
    Plexa::setMessagingService(messaging);
    // The facade's response options are saved and emptied, so the test observes exactly the
    // options the launch sets.
    previousUserOptions = Plexa::userResponseOptions();
    Plexa::setUserResponseOptions({});
    users = std::make_shared<ObservedUserService>(
        [this, messaging] { return std::make_shared<plexa::UserServiceImpl>(network, messaging, Plexa::userResponseOptions()); });
    Plexa::setUserService(users);
    applications = std::make_shared<ObservedApplicationService>(std::make_shared<plexa::ApplicationServiceImpl>(network));
    Plexa::setApplicationService(applications);
    FeatureConfig::setShared(nullptr);
    // External URLs are recorded instead of opened, and the opener reports success.
    platform::Application::setSystemOpener([this](const std::string& url) {
      opened.push_back(url);
      return true;
    });
    // By default the application record has neither a minimum nor a latest version, so no update
    // alert appears.
    versions(nullptr, nullptr);
    platform::Journal::clear();
  }

  void TearDown() override {
    // Delayed performs aimed at the delegate are cancelled before it is dropped, so none fires
    // into a later test. The run loop then drains queued work while the fixture's services still
    // exist.
    if (delegate) platform::cancelPreviousPerformRequests(delegate.get());
    platform::Application::shared().setDelegate(nullptr);
    if (delegate && delegate->window()) delegate->window()->setRootViewController(nullptr);
    delegate.reset();
    platform::RunLoop::main().runUntilIdle();
    platform::Application::setSystemOpener(nullptr);
    // The push provider returns to its unavailable failure and the other globals are restored,
    // with the base fixture torn down last.
    platform::PushProvider::setFailure(platform::PushProvider::unavailableError);
    FeatureConfig::setShared(nullptr);
    platform::Bundle::setMain(previousBundle);
    platform::UserDefaults::setStandard(nullptr);
    Plexa::setUserResponseOptions(previousUserOptions);
    NetworkFixture::TearDown();
  }

  // A new process's delegate, launched.
  void launch() {
    // The previous delegate's pending performs are cancelled and its root cleared, so the old
    // screens do not react to what the new delegate does.
    if (delegate) {
      platform::cancelPreviousPerformRequests(delegate.get());
      delegate->window()->setRootViewController(nullptr);
    }
    delegate = std::make_shared<AppDelegate>();
    // The application is launched with a one-element argument list and the new delegate, which
    // runs the launch sequence.
    platform::Application::shared().launch({"halvane"}, delegate);
  }
  // The application record the platform answers.
  void versions(json minVersion, json latestVersion) {
    // The record carries the current application's id; a null json for a version leaves that
    // version null in the answer.
    peer.fixtures("lumbo", {{"application",
                             {{"id", plexa::Application::current()->id()}, {"minVersion", minVersion}, {"latestVersion", latestVersion}}}});
  }
  void waitForVersionChecks(int count) {
    // answers is a running total across launches and foregrounds, so callers pass 1, 2, 3 and so
    // on.
    EXPECT_TRUE(plexa::testing::runMainUntil([&] { return applications->answers >= count; }));
  }
  // The operation names the platform received, in order.
  std::vector<std::string> operations() {
    std::vector<std::string> names;
    for (const auto& request : peer.requests()) {
      // A request without a body yields an empty string; its failed parse is not an object, so the
      // request is skipped.
      auto body = json::parse(request.value("body", std::string()), nullptr, false);
      if (body.is_object() && body.contains("operationName")) names.push_back(body["operationName"].get<std::string>());
    }
    return names;
  }
  json variablesOf(const std::string& operation) {
    // Returns the first match, unlike AccountScreenTest::variablesOf, which keeps the last. With
    // no request naming the operation it returns a null json, which tests compare with nullptr.
    for (const auto& request : peer.requests()) {
      auto body = json::parse(request.value("body", std::string()), nullptr, false);
      if (body.is_object() && body.value("operationName", "") == operation) return body["variables"];
    }
    return nullptr;
  }
  std::shared_ptr<platform::ViewController> root() const { return delegate->window()->rootViewController(); }
  // Null when nothing is presented or when the presented controller is not an alert.
  AlertController* shownAlert() const { return dynamic_cast<AlertController*>(root()->presentedViewController()); }
  static std::vector<std::string> titles(const AlertController& alert) {
    std::vector<std::string> titles;
    for (const auto& action : alert.actions()) titles.push_back(action->title());
    return titles;
  }
  // Expected texts come from the bundle, so they follow its localized strings.
  static std::string text(const char* key) { return platform::Bundle::main()->localizedString(key); }

  // Another program on the same home signs B (#77) in, or signs out, under
  // the session's lock, as the user model does.
  static void anotherProgram(bool signsIn) {
    // The session lock is taken first and held until the function returns. The person's fields are
    // written through a second defaults object over the same file, as a separate process would. A
    // nullopt value removes a key, so signing out removes every field and token.
    const auto session = platform::SessionLock::take();
    ASSERT_TRUE(session);
    platform::UserDefaults settings(platform::UserDefaults::standard()->file());
    std::vector<platform::UserDefaults::Change> person;
    const std::pair<const char*, nlohmann::json> fields[] = {
        {"PXData_id", "rq:user:halvane#77"}, {"PXData_email", "other@halvane.test"}, {"PXData_verified", true},
        {"PXData_disabled", false}, {"PXData_organizationName", "Halvane"}, {"PXData_session", "mark-of-b"}};
    for (const auto& [key, value] : fields) person.emplace_back(key, signsIn ? std::optional(value) : std::nullopt);
    ASSERT_TRUE(settings.update(person));
    std::vector<platform::KeychainChange> items;
    const std::pair<std::string_view, const char*> tokens[] = {
        {"Authorization", "access-b"}, {"Authorization-refresh", "refresh-b"}, {platform::kSessionMarkKey, "mark-of-b"}};
    for (const auto& [key, text] : tokens)
      items.push_back({key, signsIn ? std::optional<std::string>(text) : std::nullopt, platform::Accessibility::afterFirstUnlock});
    // A session's every other item goes: B's token has no expiry.
    for (const std::string_view key : {"Authorization-expire", "Authorization-refresh-expire", "Authorization-realm"})
      items.push_back({key, std::nullopt, platform::Accessibility::afterFirstUnlock});
    // An ASSERT here ends only this helper; the calling test goes on.
    ASSERT_TRUE(platform::standardAppKeychain().update(items));
  }

  std::shared_ptr<platform::ManualClock> clock = std::make_shared<platform::ManualClock>();
  std::shared_ptr<const platform::Bundle> previousBundle;
  plexa::UserResponseOptions previousUserOptions;
  std::shared_ptr<ObservedUserService> users;
  std::shared_ptr<ObservedApplicationService> applications;
  std::vector<std::string> opened;
  test::StandInStoryboards storyboards;
  std::shared_ptr<AppDelegate> delegate;
};

TEST_F(AppDelegateTest, LaunchRunsItsStepsInOrder) {
  signIn();
  // me answers with null, and the peer answers with an installation so the later registration
  // succeeds.
  peer.fixtures("user", {{"me", nullptr}});
  // Two token bytes whose lowercase hex, "0aff", is expected below.
  platform::PushProvider::setDeviceToken({0x0A, 0xFF});
  peer.fixtures("vop", {{"registerInstallation", {{"installation", {{"id", "rq:installation#1"}}}}}});
  // What a killed run's downloads left beside their destinations (with no
  // permission bits, as a download marks its partial file), and a file of
  // the store named alike.
  const std::vector<std::filesystem::path> leftovers = {
      platform::Sandbox::documents() / "covers" / "a" / "abc.html.download-Ab12Cd",
      platform::Sandbox::caches() / "form-pictures" / "p.jpg.download-XXXXXX", platform::Sandbox::temporary() / "t.download-9zZ9zZ"};
  const auto kept = platform::Sandbox::documents() / "covers" / "a" / "abc.html";
  const auto alike = platform::Sandbox::caches() / "store" / "Setup.download-v2beta";
  std::filesystem::create_directories(kept.parent_path());
  std::filesystem::create_directories(platform::Sandbox::caches() / "form-pictures");
  std::filesystem::create_directories(alike.parent_path());
  for (const auto& path : leftovers) {
    std::ofstream(path) << "partial";
    // Permissions are removed after writing, so the launch's cleanup has to delete files it cannot
    // read.
    std::filesystem::permissions(path, std::filesystem::perms::none);
  }
  std::ofstream(kept) << "cover";
  std::ofstream(alike) << "setup";
  launch();

  // Only the partial downloads go. The finished cover beside them stays, and so does the store
  // file whose name also contains ".download-".
  for (const auto& path : leftovers) EXPECT_FALSE(std::filesystem::exists(path)) << path;
  EXPECT_TRUE(std::filesystem::exists(kept));
  EXPECT_TRUE(std::filesystem::exists(alike));
  EXPECT_TRUE(platform::CrashRecorder::shared().isConfigured());
  EXPECT_EQ(Plexa::apiUrl(), peer.baseURL());
  EXPECT_EQ(Plexa::defaultTenant(), "halvane");
  EXPECT_TRUE(Plexa::showFallbackCover());
  EXPECT_TRUE(Plexa::isHistoryUniqueByUser());
  EXPECT_EQ(Plexa::formDefaultReportName(), "report:vextra-form.pdf");
  ASSERT_TRUE(delegate->window());
  EXPECT_TRUE(delegate->window()->isKeyWindow());
  EXPECT_EQ(root()->title(), "Welcome");
  // The launch flag is stored under this exact key.
  EXPECT_EQ(platform::UserDefaults::standard()->boolean("hasBeenLaunchedBeforeFlagapplication(_:didFinishLaunchingWithOptions:)"), true);

  waitForVersionChecks(1);
  EXPECT_TRUE(plexa::testing::runMainUntil([&] { return users->answers == 1; }));
  // Exactly these two operations, in this order, by the time both have answered: the launch's me
  // comes before the version check.
  EXPECT_EQ(operations(), (std::vector<std::string>{"Me", "GetApplicationById"}));
  // The user is asked for with the workspaces and roles the screens' rights
  // are read from, and without the additional properties.
  EXPECT_EQ(Plexa::userResponseOptions(),
            (plexa::UserResponseOptions{plexa::UserResponseOptions::withWorkspaces, plexa::UserResponseOptions::withRoles}));
  EXPECT_EQ(variablesOf("Me")["withWorkspaces"], true);
  EXPECT_EQ(variablesOf("Me")["withRoles"], true);
  EXPECT_EQ(variablesOf("Me")["withAdditionalProperties"], false);

  // The push registration waits fifteen seconds.
  clock->advance(std::chrono::seconds(14));
  platform::RunLoop::main().runUntilIdle();
  EXPECT_EQ(variablesOf("RegisterInstallation"), nullptr);
  clock->advance(std::chrono::seconds(1));
  EXPECT_TRUE(plexa::testing::runMainUntil([&] { return variablesOf("RegisterInstallation") != nullptr; }));
  EXPECT_EQ(variablesOf("RegisterInstallation")["token"], "0aff");
  EXPECT_EQ(variablesOf("RegisterInstallation")["tokenType"], "APNS");
  EXPECT_EQ(platform::UserNotificationCenter::current().delegate(), delegate);
}

TEST_F(AppDelegateTest, AnEmptyDeviceTokenIsRegisteredAsTheEmptyText) {
  // Each byte becomes two lowercase hex digits. Handed straight to the delegate, an empty token is
  // registered at once, as the empty text, with no clock advance.
  EXPECT_EQ(deviceTokenHexStrings({0x0A, 0xFF}), "0aff");
  EXPECT_EQ(deviceTokenHexStrings({}), "");
  peer.fixtures("vop", {{"registerInstallation", {{"installation", {{"id", "rq:installation#1"}}}}}});
  launch();
  delegate->didRegisterForRemoteNotificationsWithDeviceToken(platform::Application::shared(), {});
  EXPECT_TRUE(plexa::testing::runMainUntil([&] { return variablesOf("RegisterInstallation") != nullptr; }));
  EXPECT_EQ(variablesOf("RegisterInstallation")["token"], "");
}

TEST_F(AppDelegateTest, AFailedPushRegistrationIsLoggedAndTheTokenRemoved) {
  // The provider fails, so after the 15-second delay the delegate logs the error, then looks up
  // this device's installation and removes its token, in that order.
  platform::PushProvider::setFailure("no push service here");
  peer.fixtures("vop", {{"installation", {{"id", "rq:installation#7"}}},
                        {"removeTokenFromInstallation", {{"installation", {{"id", "rq:installation#7"}}}}}});
  launch();
  clock->advance(std::chrono::seconds(15));
  EXPECT_TRUE(plexa::testing::runMainUntil([&] { return variablesOf("RemoveTokenFromInstallation") != nullptr; }));
  EXPECT_TRUE(logged("application(_:didFailToRegisterForRemoteNotificationsWithError:)] - "
                     "Failed register to remote notification with error: no push service here."));
  const auto sent = operations();
  EXPECT_LT(std::find(sent.begin(), sent.end(), "GetInstallationByDeviceAndApp"),
            std::find(sent.begin(), sent.end(), "RemoveTokenFromInstallation"));
  EXPECT_EQ(variablesOf("RemoveTokenFromInstallation")["installationId"], "rq:installation#7");
  EXPECT_EQ(variablesOf("RemoveTokenFromInstallation")["tokenType"], "APNS");
}

TEST_F(AppDelegateTest, AnUnauthorizedSessionSignsOutAndOffersTheLogin) {
  signIn();
  // Every user GraphQL request now fails with an access-denied error, so the launch's me fails.
  peer.script("/user/graphql/",
              {{"json", {{"errors", json::array({{{"message", "denied"},
                                                  {"extensions", {{"type", "rq:type#access-denied-exception"}}}}})}}}});
  bool loggedOut = false;
  auto token = platform::NotificationCenter::defaultCenter().addObserver(plexa::Notifications::userLoggedOut,
                                                                       [&](const platform::Notification&) { loggedOut = true; });
  launch();
  ASSERT_TRUE(plexa::testing::runMainUntil([&] { return users->answers == 1; }));
  // The observer is removed right after the wait, since its callback writes a local captured by
  // reference.
  platform::NotificationCenter::defaultCenter().removeObserver(token);
  // An unauthorized me gives exactly one logout through the user service and one posted
  // notification. Then comes an alert whose first action, OK, is the cancel-styled one.
  EXPECT_EQ(users->logouts, 1);
  EXPECT_TRUE(loggedOut);
  platform::RunLoop::main().runUntilIdle();
  auto* alert = shownAlert();
  ASSERT_TRUE(alert);
  EXPECT_EQ(alert->title(), text("ERROR_SESSION_EXPIRED_TITLE"));
  EXPECT_EQ(alert->message(), text("ERROR_SESSION_EXPIRED_MESSAGE"));
  EXPECT_EQ(titles(*alert), (std::vector{text("COMMON_DIALOG_OK_BUTTON"), text("SIGNIN_TITLE")}));
  EXPECT_EQ(alert->actions()[0]->style(), platform::AlertActionStyle::cancel);

  platform::ScreenDriver driver(delegate->window());
  // Tapping sign-in presents a navigation controller whose first screen is the login screen.
  ASSERT_TRUE(driver.tap(text("SIGNIN_TITLE")));
  auto* login = dynamic_cast<platform::NavigationController*>(root()->presentedViewController());
  ASSERT_TRUE(login);
  auto screen = std::dynamic_pointer_cast<HVLoginViewController>(login->viewControllers().front());
  ASSERT_TRUE(screen);
  // Made through the delegate's container: its hook ran.
  EXPECT_EQ(screen->userService, Plexa::userService());
  EXPECT_EQ(screen->authService, Plexa::authService());
}

TEST_F(AppDelegateTest, AnExpiredSessionShowsNoAlert) {
  // The stored session's token is already stale and its renewal is refused. Yet once me has
  // answered, the delegate neither logs out nor shows an alert.
  signIn("halvane", "token-1", -60);
  peer.identity({{"refreshError", "Session not active"}});
  launch();
  ASSERT_TRUE(plexa::testing::runMainUntil([&] { return users->answers == 1; }));
  waitForVersionChecks(1);
  platform::RunLoop::main().runUntilIdle();
  EXPECT_EQ(users->logouts, 0);
  EXPECT_EQ(root()->presentedViewController(), nullptr);
}

TEST_F(AppDelegateTest, AnObsoleteVersionAsksForTheUpdateAgainAndAgain) {
  // Both versions are far above the app's own, so the update is required and the alert offers a
  // single button.
  versions("999.0.0", "999.0.0");
  launch();
  waitForVersionChecks(1);
  platform::RunLoop::main().runUntilIdle();
  auto* alert = shownAlert();
  ASSERT_TRUE(alert);
  EXPECT_EQ(alert->title(), text("APPLICATION_UPDATE_REQUIRED_TITLE"));
  EXPECT_EQ(titles(*alert), std::vector{text("APPLICATION_UPDATE_ACCEPT_BUTTON")});
  // tapAction counts from 1. Accepting opens the store page, and a new required alert replaces the
  // old one.
  ASSERT_TRUE(alert->tapAction(1));
  platform::RunLoop::main().runUntilIdle();
  EXPECT_EQ(opened, std::vector<std::string>{AppDelegate::storePageAddress});
  ASSERT_TRUE(shownAlert());
  EXPECT_NE(shownAlert(), alert);
  EXPECT_EQ(shownAlert()->title(), text("APPLICATION_UPDATE_REQUIRED_TITLE"));
}

TEST_F(AppDelegateTest, TheOptionalUpdateIsOfferedOncePerProcessUntilDenied) {
  // The buttons are accept, cancel and deny, so tapAction(2) cancels and tapAction(3) denies.
  // Cancelling silences the offer for the rest of the process, foregrounds included, but a new
  // launch asks again. Denying writes a flag that a later process reads back from the defaults
  // file.
  versions(nullptr, "999.0.0");
  launch();
  waitForVersionChecks(1);
  platform::RunLoop::main().runUntilIdle();
  ASSERT_TRUE(shownAlert());
  EXPECT_EQ(shownAlert()->title(), text("APPLICATION_UPDATE_AVAILABLE_TITLE"));
  EXPECT_EQ(titles(*shownAlert()), (std::vector{text("APPLICATION_UPDATE_ACCEPT_BUTTON"), text("COMMON_DIALOG_CANCEL_BUTTON"),
                                                text("APPLICATION_UPDATE_DENY_BUTTON")}));
  EXPECT_TRUE(delegate->updateAsked());
  // Cancelled: not again in this process, even back from the background...
  ASSERT_TRUE(shownAlert()->tapAction(2));
  platform::RunLoop::main().runUntilIdle();
  platform::Application::shared().enterBackground();
  platform::Application::shared().enterForeground();
  // The foreground triggers a second version check, which shows nothing.
  waitForVersionChecks(2);
  platform::RunLoop::main().runUntilIdle();
  EXPECT_EQ(root()->presentedViewController(), nullptr);

  // ...but at the next launch; denied, never again.
  launch();
  waitForVersionChecks(3);
  platform::RunLoop::main().runUntilIdle();
  ASSERT_TRUE(shownAlert());
  ASSERT_TRUE(shownAlert()->tapAction(3));
  platform::RunLoop::main().runUntilIdle();
  EXPECT_EQ(platform::UserDefaults::standard()->boolean(AppDelegate::doNotAskAgainForUpdateKey), true);
  platform::UserDefaults::setStandard(nullptr);  // a new process reads the file again
  launch();
  waitForVersionChecks(4);
  platform::RunLoop::main().runUntilIdle();
  EXPECT_EQ(root()->presentedViewController(), nullptr);
  // Neither cancelling nor denying opened anything.
  EXPECT_TRUE(opened.empty());
}

TEST_F(AppDelegateTest, NoAlertWithoutALatestVersionAndARecheckInTheForeground) {
  // A low minimum and no latest version mean no alert and no question asked. The foreground
  // recheck then reads the newly served record and offers the update.
  versions("0.0.1", nullptr);
  launch();
  waitForVersionChecks(1);
  platform::RunLoop::main().runUntilIdle();
  EXPECT_EQ(root()->presentedViewController(), nullptr);
  EXPECT_FALSE(delegate->updateAsked());

  versions(nullptr, "999.0.0");
  platform::Application::shared().enterBackground();
  platform::Application::shared().enterForeground();
  waitForVersionChecks(2);
  platform::RunLoop::main().runUntilIdle();
  ASSERT_TRUE(shownAlert());
  EXPECT_EQ(shownAlert()->title(), text("APPLICATION_UPDATE_AVAILABLE_TITLE"));
}

TEST_F(AppDelegateTest, LinksOpenTheirScreensOnTheRoot) {
  launch();
  auto& application = platform::Application::shared();
  // A link of another scheme is refused, and the failure is logged.
  EXPECT_FALSE(delegate->open(application, "corvane://form?id=f1&thingId=t1&tenant=halvane", {}));
  EXPECT_TRUE(logged("application(_:open:options:)] - Failed fetch plexa uri. Error : wrong"));

  // The pairing query splits at the comma into the pairing code and the workspace of the things
  // picker.
  EXPECT_TRUE(delegate->open(application, "halvane://pairing?q=abc,w1", {}));
  platform::RunLoop::main().runUntilIdle();
  auto* pairing = dynamic_cast<platform::NavigationController*>(root()->presentedViewController());
  ASSERT_TRUE(pairing);
  auto picker = std::dynamic_pointer_cast<ThingsTableViewController>(pairing->viewControllers().back());
  ASSERT_TRUE(picker);
  EXPECT_EQ(picker->pairingVxcode, "abc");
  EXPECT_EQ(picker->workspace, "w1");

  // A locale change rebuilds the root: the link's screen is gone.
  platform::Locale::setCurrent("fr_FR");
  platform::RunLoop::main().runUntilIdle();
  EXPECT_EQ(root()->title(), "Welcome");
  EXPECT_EQ(root()->presentedViewController(), nullptr);
  platform::Locale::setCurrent("en_US");
  platform::RunLoop::main().runUntilIdle();

  // The list link's title becomes the screen title and its values become attributes, split at '='.
  // The screen gets the facade's history service.
  EXPECT_TRUE(delegate->open(application, "halvane://list?title=Manuals&values=a=1", {}));
  platform::RunLoop::main().runUntilIdle();
  auto* list = dynamic_cast<platform::NavigationController*>(root()->presentedViewController());
  ASSERT_TRUE(list);
  auto documents = std::dynamic_pointer_cast<DocumentListTableViewController>(list->viewControllers().front());
  ASSERT_TRUE(documents);
  EXPECT_EQ(documents->title(), "Manuals");
  EXPECT_EQ(documents->attributes, (std::map<std::string, std::string>{{"a", "1"}}));
  EXPECT_EQ(documents->historyService, Plexa::historyService());
  list->dismiss(false);
  platform::RunLoop::main().runUntilIdle();

  // Without a form storyboard the link is accepted and shows nothing.
  storyboards.remove("Form");
  // With the "Form" storyboard removed, the link is still accepted and nothing is presented.
  EXPECT_TRUE(delegate->open(application, "halvane://form?id=f1&thingId=t1&tenant=halvane", {}));
  platform::RunLoop::main().runUntilIdle();
  EXPECT_EQ(root()->presentedViewController(), nullptr);

  // A document list storyboard without the list refuses its links.
  storyboards.navigationOf<test::TitledScreen>("DocumentList");
  EXPECT_FALSE(delegate->open(application, "halvane://list?title=Manuals&values=a=1", {}));
  storyboards.remove("DocumentList");
  EXPECT_FALSE(delegate->open(application, "halvane://list?title=Manuals&values=a=1", {}));

  // Without a root screen a feature link is accepted and builds no screen.
  int built = 0;
  // A builder is registered for the form feature, yet with no root the link never reaches it.
  FeatureConfig::shared()->register_(Feature::Form{}, [&built](const Feature&) {
    ++built;
    return std::make_shared<platform::ViewController>();
  });
  delegate->window()->setRootViewController(nullptr);
  EXPECT_TRUE(delegate->open(application, "halvane://form?id=f1&thingId=t1&tenant=halvane", {}));
  EXPECT_EQ(built, 0);
}

// Each hook runs on a screen of exactly its class built by a storyboard made
// through the delegate's container.
TEST_F(AppDelegateTest, TheContainerHandsTheFacadesServicesToItsScreens) {
  // Built by the same storyboard, so a subclass of the scan screen can be checked for receiving
  // nothing.
  class ScanSubclass final : public HVScanViewController {};
  platform::StoryboardDefinition hooks;
  hooks.initialScene = "HVLoginViewController";
  const auto add = [&](const std::string& name, platform::Scene scene) { hooks.scenes[name] = std::move(scene); };
  using S = test::StandInStoryboards;
  add("HVLoginViewController", S::screen<HVLoginViewController>());
  add("HVScanViewController", S::screen<HVScanViewController>());
  add("HVHistoryViewController", S::screen<HVHistoryViewController>());
  add("HVProfilViewController", S::screen<HVProfilViewController>());
  add("DocumentViewController", S::screen<DocumentViewController>());
  add("FolderTableViewController", S::screen<FolderTableViewController>());
  add("HVChangePasswordViewController", S::screen<HVChangePasswordViewController>());
  add("HVForgotPasswordViewController", S::screen<HVForgotPasswordViewController>());
  add("ServiceBookTableViewController", S::screen<ServiceBookTableViewController>());
  add("DocumentListTableViewController", S::screen<DocumentListTableViewController>());
  add("HVHomeSignInViewController", S::screen<HVHomeSignInViewController>());
  add("HVSignInViewController", S::screen<HVSignInViewController>());
  add("ScanSubclass", S::screen<ScanSubclass>());
  storyboards.add("Hooks", std::move(hooks));

  // made is built through a container filled by registerDependencies and plain without any
  // container, both from the same "Hooks" definition.
  auto container = std::make_shared<platform::Container>(registerDependencies);
  auto made = platform::Storyboard::named("Hooks", container);
  auto plain = platform::Storyboard::named("Hooks");
  const auto user = Plexa::userService();
  const auto from = [&](platform::Storyboard& storyboard, const char* scene) { return storyboard.instantiateViewController(scene); };
  // as casts a screen to the pointee type of a typed null pointer, which only carries the type.
  const auto as = [](auto screen, auto* type) { return std::dynamic_pointer_cast<std::remove_pointer_t<decltype(type)>>(screen); };

  auto login = as(from(*made, "HVLoginViewController"), (HVLoginViewController*)nullptr);
  EXPECT_EQ(login->userService, user);
  EXPECT_EQ(login->authService, Plexa::authService());
  auto scan = as(from(*made, "HVScanViewController"), (HVScanViewController*)nullptr);
  EXPECT_EQ(scan->resolver, Plexa::scanService());
  EXPECT_EQ(scan->locationService, Plexa::locationService());
  EXPECT_EQ(as(from(*made, "HVHistoryViewController"), (HVHistoryViewController*)nullptr)->historyService, Plexa::historyService());
  EXPECT_EQ(as(from(*made, "HVProfilViewController"), (HVProfilViewController*)nullptr)->userService, user);
  auto document = as(from(*made, "DocumentViewController"), (DocumentViewController*)nullptr);
  EXPECT_EQ(document->storeService, Plexa::storeService());
  EXPECT_EQ(document->downloadService, Plexa::downloadService());
  EXPECT_EQ(as(from(*made, "FolderTableViewController"), (FolderTableViewController*)nullptr)->storeService, Plexa::storeService());
  EXPECT_EQ(as(from(*made, "HVChangePasswordViewController"), (HVChangePasswordViewController*)nullptr)->userService, user);
  EXPECT_EQ(as(from(*made, "HVForgotPasswordViewController"), (HVForgotPasswordViewController*)nullptr)->userService, user);
  auto book = as(from(*made, "ServiceBookTableViewController"), (ServiceBookTableViewController*)nullptr);
  EXPECT_EQ(book->formService, Plexa::formService());
  EXPECT_EQ(book->thingService, Plexa::thingService());
  EXPECT_EQ(as(from(*made, "DocumentListTableViewController"), (DocumentListTableViewController*)nullptr)->historyService,
            Plexa::historyService());
  EXPECT_EQ(as(from(*made, "HVHomeSignInViewController"), (HVHomeSignInViewController*)nullptr)->userService, user);
  EXPECT_EQ(as(from(*made, "HVSignInViewController"), (HVSignInViewController*)nullptr)->userService, user);

  // Another class, or a storyboard made without the container: nothing.
  EXPECT_EQ(as(from(*made, "ScanSubclass"), (ScanSubclass*)nullptr)->resolver, nullptr);
  EXPECT_EQ(as(from(*plain, "HVScanViewController"), (HVScanViewController*)nullptr)->resolver, nullptr);
  EXPECT_EQ(as(from(*plain, "HVLoginViewController"), (HVLoginViewController*)nullptr)->userService, nullptr);
}

// Records whether view animations were on when it arrived.
class AnimationProbe final : public platform::ViewController {
 public:
  // Records the global animation setting at the moment the screen is about to appear.
  void viewWillAppear(bool) override { animationsOnArrival = platform::View::areAnimationsEnabled(); }
  std::optional<bool> animationsOnArrival;
};

TEST_F(AppDelegateTest, ViewSwitchingReplacesTheRootAndRestoresTheAnimationsSetting) {
  launch();
  // For either starting setting, the new root arrives with animations off and the setting is put
  // back afterwards. The switch uses a cross-dissolve.
  for (const bool enabled : {true, false}) {
    platform::View::setAnimationsEnabled(enabled);
    auto probe = std::make_shared<AnimationProbe>();
    ViewSwitching::setRootViewController(probe);
    EXPECT_EQ(root(), probe);
    EXPECT_EQ(probe->animationsOnArrival, false);
    EXPECT_EQ(platform::View::areAnimationsEnabled(), enabled);
    EXPECT_EQ(delegate->window()->lastTransitionOptions(), platform::AnimationOptions::transitionCrossDissolve);
  }
  platform::View::setAnimationsEnabled(true);
  // The scan screen is built with the facade's scan service; showMainScreen then returns to the
  // welcome screen.
  ViewSwitching::showScanScreen();
  auto* scan = dynamic_cast<platform::NavigationController*>(root().get());
  ASSERT_TRUE(scan);
  auto screen = std::dynamic_pointer_cast<HVScanViewController>(scan->viewControllers().front());
  ASSERT_TRUE(screen);
  EXPECT_EQ(screen->resolver, Plexa::scanService());
  ViewSwitching::showMainScreen();
  EXPECT_EQ(root()->title(), "Welcome");
}

// Another program signed in or out on the same home and who is signed in
// here was decided anew: the screens follow, the scan screen for a person,
// the welcome screen for nobody.
// Another program on the same home signs a person in, or out, as the user
// model does: its own settings store over the same file and the keychain
// file, under the session's lock. A request of this program then finds the
// keychain holding another session, and the screens follow the home.
TEST_F(AppDelegateTest, TheScreensFollowASessionAnotherProgramChanged) {
  // Requests ask the user model who is signed in, as in the app.
  plexa::setSignedInUserLookup([]() -> std::optional<plexa::SignedInUser> {
    const auto user = plexa::User::current();
    return user ? std::optional(plexa::SignedInUser{user->tenant(), user->sessionMark()}) : std::nullopt;
  });
  auto person = plexa::User::init(std::string("rq:user:halvane#42"), "user@halvane.test",
                                  std::make_shared<plexa::Organization>("Halvane"));
  ASSERT_TRUE(plexa::User::signIn(person, "access-1", 300, std::string("refresh-1"), 1800, true));
  // A new process on that home.
  plexa::detail::forgetCurrentUser();
  plexa::detail::forgetCurrentAuthStatus();
  launch();
  platform::RunLoop::main().runUntilIdle();
  ASSERT_TRUE(plexa::User::current());

  // What a request sent now carries finds the home changed.
  const auto aRequest = [] {
    (void)platform::sessionBearer();
    platform::RunLoop::main().runUntilIdle();
  };

  anotherProgram(true);
  aRequest();
  ASSERT_TRUE(plexa::User::current());
  EXPECT_EQ(plexa::User::current()->id(), "rq:user:halvane#77");
  auto* scan = dynamic_cast<platform::NavigationController*>(root().get());
  ASSERT_TRUE(scan);
  EXPECT_TRUE(std::dynamic_pointer_cast<HVScanViewController>(scan->viewControllers().front()));
  EXPECT_EQ(platform::sessionBearer().value(), "Bearer access-b");

  // After the other program signs out, the next request finds nobody, and the welcome screen
  // returns.
  anotherProgram(false);
  aRequest();
  EXPECT_EQ(plexa::User::current(), nullptr);
  EXPECT_EQ(root()->title(), "Welcome");
}

// Whoever the app showed, or nobody, it follows the session the home holds
// once another program signed B in: at once where its own work finds the
// change (a renewal or an answer of the session it showed), at the latest
// when it comes to the foreground. Late work of the session it showed
// shows nothing and ends nothing: no sign-out, no alert, B's session whole
// and untold. A foreground that finds the home holding the session shown
// changes nothing on the screen.
TEST_F(AppDelegateTest, TheScreensFollowTheHomeWhateverTheyShowed) {
  plexa::setSignedInUserLookup([]() -> std::optional<plexa::SignedInUser> {
    const auto user = plexa::User::current();
    return user ? std::optional(plexa::SignedInUser{user->tenant(), user->sessionMark()}) : std::nullopt;
  });
  // The app's own renewals, as the facade makes them.
  const auto authService = std::make_shared<plexa::AuthServiceImpl>(network, users);
  const auto previousAuth = Plexa::authService();
  Plexa::setAuthService(authService);
  plexa::setTokenRefreshServiceLookup([authService] { return authService; });
  int loggedOut = 0;
  const auto observer = platform::NotificationCenter::defaultCenter().addObserver(
      plexa::Notifications::userLoggedOut, [&](const platform::Notification&) { ++loggedOut; });
  const std::string tokenPath = "/auth/realms/halvane/protocol/openid-connect/token";
  const std::string userPath = "/user/graphql/";
  // Counts requests whose path ends with the given one, optionally only those whose form carries
  // that refresh token.
  const auto requestsTo = [&](const std::string& path, const std::string& refreshToken = {}) {
    int count = 0;
    for (const auto& request : peer.requests()) {
      if (!request["path"].get<std::string>().ends_with(path)) continue;
      if (refreshToken.empty() || request["form"].value("refresh_token", "") == refreshToken) ++count;
    }
    return count;
  };
  // An expiresIn of -60 leaves the token stale at launch; 300 leaves it fresh.
  const auto signInA = [](std::int64_t expiresIn) {
    auto person = plexa::User::init(std::string("rq:user:halvane#42"), "a@halvane.test",
                                    std::make_shared<plexa::Organization>("Halvane"));
    return plexa::User::signIn(person, "access-a", expiresIn, std::string("refresh-a"), 1800, true).has_value();
  };

  enum class Before { nobodyShown, aRestoreRefused, aGrantedRenewal, aRefusedRenewal, aRefusedMe };
  // Five starting points: nothing shown; A signed in here after a launch whose restore could not
  // take the lock; and A's launch work held at the peer, then answered late with a granted
  // renewal, a refused renewal or an unauthorized me.
  const std::pair<Before, const char*> cases[] = {
      {Before::nobodyShown, "nobody shown"},
      {Before::aRestoreRefused, "A signed in here after a restore refused at launch"},
      {Before::aGrantedRenewal, "A's launch renewal, granted late"},
      {Before::aRefusedRenewal, "A's launch renewal, refused late"},
      {Before::aRefusedMe, "A's launch me, answered 401 late"},
  };
  int number = 0;
  for (const auto& [before, name] : cases) {
    SCOPED_TRACE(name);
    // A home of its own, and a new process on it.
    const auto caseHome = home / ("case-" + std::to_string(++number));
    std::filesystem::create_directories(caseHome);
    setenv("HALVANE_HOME", caseHome.c_str(), 1);
    platform::UserDefaults::setStandard(nullptr);
    plexa::detail::forgetCurrentUser();
    plexa::detail::forgetCurrentAuthStatus();
    const bool renewal = before == Before::aGrantedRenewal || before == Before::aRefusedRenewal;
    if (renewal || before == Before::aRefusedMe) {
      // Signed in by an earlier run; for a renewal, its token gone stale.
      ASSERT_TRUE(signInA(renewal ? -60 : 300));
      plexa::detail::forgetCurrentUser();
      plexa::detail::forgetCurrentAuthStatus();
    }
    // Running totals before this case; the waits below add to them.
    const int answers = users->answers;
    const int logouts = users->logouts;
    const int checks = applications->answers;
    // The launch request held at the peer: the token renewal for a stale token, the user me
    // otherwise.
    const auto held = renewal ? tokenPath : userPath;
    const int heldBefore = requestsTo(held);
    // Depending on the case, the peer grants renewals with new tokens, refuses them, or answers a
    // single me with access denied.
    if (before == Before::aGrantedRenewal)
      peer.identity({{"refreshTokens", {{"access_token", "access-a2"}, {"refresh_token", "refresh-a2"}}}});
    if (before == Before::aRefusedRenewal) peer.identity({{"refreshError", "Session not active"}});
    if (before == Before::aRefusedMe) {
      peer.script(userPath, {{"times", 1},
                             {"json", {{"errors", json::array({{{"message", "denied"},
                                                                 {"extensions", {{"type", "rq:type#access-denied-exception"}}}}})}}}});
    }

    if (before == Before::aRestoreRefused) {
      // Another program holds the session's lock at launch: undecided,
      // with a retry to come.
      platform::FileLock::setWaitLimitForTesting(std::chrono::milliseconds(50));
      {
        platform::test::LockHeldElsewhere other(platform::Sandbox::library() / "session.lock");
        ASSERT_TRUE(other.held());
        launch();
        platform::RunLoop::main().runUntilIdle();
        // The restore could not decide, so nobody is current.
        EXPECT_EQ(plexa::User::current(), nullptr);
      }
      platform::FileLock::setWaitLimitForTesting(std::nullopt);
      // The person signs A in here; then the retry runs, as its timer would.
      ASSERT_TRUE(signInA(300));
      (void)plexa::detail::restoreStoredSession(true);
      ASSERT_TRUE(plexa::User::current());
      EXPECT_EQ(plexa::User::current()->id(), "rq:user:halvane#42");
    } else if (before == Before::nobodyShown) {
      launch();
    } else {
      // The launch's me (and for a stale token its renewal) waits at the platform.
      peer.hold(held);
      launch();
      // For a stale token, the version check's renewal waits too.
      ASSERT_TRUE(plexa::testing::runMainUntil([&] { return requestsTo(held) == heldBefore + (renewal ? 2 : 1); }));
    }

    // The other program signs B in while the launch's work is still pending.
    anotherProgram(true);
    if (before != Before::nobodyShown && before != Before::aRestoreRefused) {
      // Releasing lets the late answers arrive after the home changed.
      peer.release(held);
      ASSERT_TRUE(plexa::testing::runMainUntil([&] { return users->answers == answers + 1; }));
      waitForVersionChecks(checks + 1);
      // The late grants end where they were made.
      if (before == Before::aGrantedRenewal) {
        EXPECT_TRUE(plexa::testing::runMainUntil(
            [&] { return requestsTo("/logout", "refresh-a2") == requestsTo(held) - heldBefore; }));
      }
      platform::RunLoop::main().runUntilIdle();
      // Found by the app's own work: followed at once.
      const auto now = plexa::User::current();
      EXPECT_EQ(now ? now->id() : std::nullopt, "rq:user:halvane#77") << "not followed at once";
    } else {
      // With nothing pending, the version check is awaited and a bearer read then finds the
      // change.
      waitForVersionChecks(checks + 1);
      // A request finds the change where someone is shown.
      (void)platform::sessionBearer();
      platform::RunLoop::main().runUntilIdle();
    }
    // A foreground is the latest point for following the home; every check below applies to all
    // five cases.
    platform::Application::shared().enterBackground();
    platform::Application::shared().enterForeground();
    waitForVersionChecks(checks + 2);
    platform::RunLoop::main().runUntilIdle();

    const auto followed = plexa::User::current();
    EXPECT_EQ(followed ? followed->id() : std::nullopt, "rq:user:halvane#77") << "the app does not follow the home";
    // The bearer and the keychain hold B's tokens.
    EXPECT_EQ(platform::sessionBearer().value(), "Bearer access-b");
    auto* scan = dynamic_cast<platform::NavigationController*>(root().get());
    EXPECT_TRUE(scan && std::dynamic_pointer_cast<HVScanViewController>(scan->viewControllers().front()))
        << "the scan page is not shown";
    EXPECT_EQ(shownAlert(), nullptr);
    // A's late failures must not sign out, post a logout or log out B's refresh token.
    EXPECT_EQ(users->logouts, logouts) << "an end of a session the home no longer holds signs out";
    EXPECT_EQ(loggedOut, 0) << "an end of a session the home no longer holds is posted";
    EXPECT_EQ(plexa::standardKeychain()->string("Authorization").value(), "access-b");
    EXPECT_EQ(plexa::standardKeychain()->string("Authorization-refresh").value(), "refresh-b");
    EXPECT_EQ(requestsTo("/logout", "refresh-b"), 0) << "B's end was told";

    // The home holds the session shown: a foreground changes nothing.
    const auto shown = root();
    const auto person = plexa::User::current();
    platform::Application::shared().enterBackground();
    platform::Application::shared().enterForeground();
    waitForVersionChecks(checks + 3);
    platform::RunLoop::main().runUntilIdle();
    EXPECT_EQ(root(), shown);
    EXPECT_EQ(plexa::User::current(), person);
    // Reset so the next case starts its count from zero.
    loggedOut = 0;
  }
  // The observer, the previous auth service and the home variable are restored after the last
  // case.
  platform::NotificationCenter::defaultCenter().removeObserver(observer);
  Plexa::setAuthService(previousAuth);
  setenv("HALVANE_HOME", home.c_str(), 1);
}

}  // namespace
}  // namespace halvane
