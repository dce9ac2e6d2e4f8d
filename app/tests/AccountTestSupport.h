/*
 * Provides AccountScreenTest, a gtest base class whose SetUp rebuilds the global state the account
 * screen tests rely on and whose TearDown undoes it. SetUp resets the defaults and the cached
 * user, then installs on the facade a user service and an auth service over one network aimed at
 * the loopback peer. It also loads the peer's canned user answers, registers the storyboard and
 * installs a delegate on the fixture's window; every helper relies on that order having run. The
 * helpers build scenes through the delegate's container, sign in through the auth service, pump
 * the main loop until a condition holds, and read back the requests the peer recorded.
 */
#pragma once
// What the account screen tests stand on: a screen fixture, a fresh session
// of the loopback platform behind the services facade, the application
// delegate with its container and window, and a storyboard "Main" made of
// the account scenes plus a stand-in scan page.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Application/Account/AccountScenes.h"
#include "Halvane/AppDelegate.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/testing/ScreenFixture.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Application.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/ScreenDescriber.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/Window.h"
#include "services/auth/AuthService.h"
#include "services/auth/AuthStatus.h"
#include "services/common/Network.h"
#include "services/common/Plexa.h"
#include "services/common/SignedInUser.h"
#include "services/common/User.h"
#include "services/common/tests/LoopbackPlatform.h"
#include "services/messaging/services/MessagingServiceImpl.h"
#include "services/user/UserServiceImpl.h"

namespace halvane::test {

// A user of the tenant "halvane" in the platform's shape.
inline nlohmann::json accountUser(const std::string& firstName = "Ada", const std::string& lastName = "Lovelace") {
  // SetUp serves this default user as the answer to "me" and a differently named one as the answer
  // to "updateUser", so a test can tell an updated profile from the original.
  return plexa::testing::platformUser(firstName, lastName);
}

class AccountScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The standard defaults become a file in the screen fixture's home, so settings the screens
    // write during the test go there.
    platform::UserDefaults::setStandard(std::make_shared<platform::UserDefaults>(screens.home() / "defaults.json"));
    // Auth state and the cached user are cleared before anything else, so nothing left by an
    // earlier test counts as signed in.
    plexa::AuthStatus::resetAuthState();
    plexa::detail::forgetCurrentUser();
    // Reports the current user's tenant, or nothing when no user is current. The lookup is
    // evaluated at each call, so it follows sign-ins made later in the test.
    plexa::setSignedInUserLookup([]() -> std::optional<plexa::SignedInUser> {
      auto user = plexa::User::current();
      return user ? std::optional(plexa::SignedInUser{user->tenant()}) : std::nullopt;
    });
    // The facade is initialized with the tenant and the peer's address before any service is
    // built. One network object is then shared by the messaging, user and auth services, so every
    // request reaches the same peer.
    plexa::Plexa::initialize("halvane", peer.baseURL());
    auto network = plexa::Network::make(peer.baseURL(), "halvane");
    plexa::Plexa::setNetworkingService(network);
    auto messaging = std::make_shared<plexa::MessagingServiceImpl>(network, plexa::Plexa::deviceService(),
                                                                   plexa::Plexa::locationService());
    // The user service takes the facade's response options as they stand now, and the auth service
    // is built on top of it. Both are registered on the facade, so screens made through the
    // container receive these exact instances.
    users = std::make_shared<plexa::UserServiceImpl>(network, messaging, plexa::Plexa::userResponseOptions());
    auth = std::make_shared<plexa::AuthServiceImpl>(network, users);
    plexa::Plexa::setUserService(users);
    plexa::Plexa::setAuthService(auth);
    // Canned answers of the peer's user service, keyed by operation. Password change and reset
    // both report success, so the screens reach their success paths.
    peer.fixtures("user", {{"me", accountUser()},
                           {"updateUser", {{"user", accountUser("Grace", "Hopper")}}},
                           {"changePassword", {{"success", true}}},
                           {"generateTokenToResetUserForgottenPassword", {{"success", true}}}});

    platform::StoryboardDefinition main;
    addAccountScenes(main);
    // Adds a ScanNavigationController scene that wraps a bare screen titled "Scan", so
    // instantiating that identifier from "Main" succeeds.
    main.scenes["ScanNavigationController"].build = [](platform::Storyboard&) {
      auto scan = std::make_shared<platform::ViewController>();
      scan->setTitle("Scan");
      return std::make_shared<platform::NavigationController>(scan);
    };
    platform::Storyboard::registerStoryboard("Main", main);
    // The delegate gets the fixture's window and becomes the application's delegate; its container
    // is the one mainStoryboard passes to every storyboard it makes.
    delegate = std::make_shared<AppDelegate>();
    delegate->setWindow(screens.window());
    platform::Application::shared().setDelegate(delegate);
  }

  void TearDown() override {
    // Dropping the root and settling first lets the screens finish before the auth state and the
    // user they may read are reset.
    screens.window()->setRootViewController(nullptr);
    screens.settle();
    plexa::AuthStatus::resetAuthState();
    // A user still current is cleared before the cached one is forgotten. Unregistering "Main"
    // lets the next test register its own definition.
    if (auto user = plexa::User::current()) user->clear();
    plexa::detail::forgetCurrentUser();
    platform::Storyboard::unregisterStoryboard("Main");
  }

  std::shared_ptr<platform::Storyboard> mainStoryboard() const {
    // A new Storyboard is made on every call, through the delegate's container, so each scene it
    // builds receives the container's services.
    return platform::Storyboard::named("Main", delegate->container());
  }
  // A screen of "Main" made through the container.
  template <class Screen = platform::ViewController>
  std::shared_ptr<Screen> scene(const std::string& identifier) const {
    // Yields null when the scene's controller is not a Screen.
    return std::dynamic_pointer_cast<Screen>(mainStoryboard()->instantiateViewController(identifier));
  }

  // Signs the platform's user in through the auth service.
  void signIn() {
    // done stays empty until the completion runs, then records whether the result held a value. An
    // ASSERT in this void helper only returns from the helper, so a caller that must stop has to
    // check HasFatalFailure().
    std::optional<bool> done;
    auth->signIn("user@halvane.test", "secret", std::string("halvane"), [&](auto result) { done = result.has_value(); });
    ASSERT_TRUE(plexa::testing::runMainUntil([&] { return done.has_value(); }));
    ASSERT_TRUE(*done);
  }

  // The alert on top, if any.
  platform::AlertController* alert() const { return platform::topOfWindow(*screens.window()).alert; }
  // Waits for the screen's progress overlay to go (the request answered).
  void waitForOverlay(platform::ViewController& screen) {
    // The overlay counts as gone once no ProgressHUD remains on the screen's view. The extra
    // settle then lets whatever the answer triggered, such as an alert, finish appearing.
    EXPECT_TRUE(settleUntil([&] { return platform::ProgressHUD::allHUDs(*screen.view()).empty(); }));
    screens.settle();
  }

  std::string describe() const { return screens.describe(); }
  // A plain substring search over the whole screen description.
  bool shows(const std::string& text) const { return describe().find(text) != std::string::npos; }
  static bool settleUntil(const std::function<bool()>& predicate) { return plexa::testing::runMainUntil(predicate); }

  // Each request of the session: the GraphQL operation name with the host's
  // first label ("Me@halvane"), else the path.
  std::vector<std::string> sent() {
    std::vector<std::string> names;
    for (const auto& request : peer.requests()) {
      const auto path = request["path"].get<std::string>();
      const auto host = request["host"].get<std::string>();
      // Only GraphQL posts with a non-empty string body are named; every other request is listed
      // by its path. When find('.') returns npos, substr keeps a dotless host whole, and a body
      // without an operationName gives "?".
      if (path.ends_with("/graphql/") && request["body"].is_string() && !request["body"].get<std::string>().empty()) {
        const auto body = nlohmann::json::parse(request["body"].get<std::string>(), nullptr, false);
        names.push_back(body.value("operationName", std::string("?")) + "@" + host.substr(0, host.find('.')));
      } else {
        names.push_back(path);
      }
    }
    return names;
  }
  // The variables of the last request of an operation.
  nlohmann::json variablesOf(const std::string& operation) {
    nlohmann::json found;
    // Every request is scanned and later matches overwrite earlier ones, so the last request of
    // the operation wins; with no match the result is a null json. Unlike sent(), the path is not
    // checked, so any string body naming the operation counts.
    for (const auto& request : peer.requests()) {
      if (!request["body"].is_string()) continue;
      const auto body = nlohmann::json::parse(request["body"].get<std::string>(), nullptr, false);
      if (body.is_object() && body.value("operationName", std::string()) == operation) found = body["variables"];
    }
    return found;
  }
  static bool contains(const std::vector<std::string>& list, const std::string& item) {
    return std::find(list.begin(), list.end(), item) != list.end();
  }

  // Members are destroyed in reverse order, so the delegate and the services go before the peer
  // and before the screen fixture that owns the window and the home.
  platform::test::ScreenFixture screens;
  plexa::testing::LoopbackPlatform peer;
  // These are the instances SetUp registers on the facade; signIn calls auth directly.
  std::shared_ptr<plexa::UserServiceImpl> users;
  std::shared_ptr<plexa::AuthServiceImpl> auth;
  std::shared_ptr<AppDelegate> delegate;
};

}  // namespace halvane::test
