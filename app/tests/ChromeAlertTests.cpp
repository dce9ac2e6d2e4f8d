// The error alert: its texts and actions, the way to the sign-in screens
// when the session was refused, and a screen that cannot present.

#include "modules/common/ErrorAlert.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Halvane/AppDelegate.h"
#include "platform/testing/ScreenFixture.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Application.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Storyboard.h"
#include "services/auth/AuthError.h"
#include "services/common/User.h"
#include "services/thing/ThingError.h"

namespace {

using halvane::localized;
using AlertStatus = plexa::ServerError::ServerErrorStatus;

class LoginScreen : public platform::ViewController {};

// A window with a root screen, the application delegate and a "Main"
// storyboard whose "LoginNavigationController" the sign-in actions open.
class ErrorAlertFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::StoryboardDefinition main;
    main.initialScene = "LoginNavigationController";
    // Builds the scene that the sign-in actions open: a navigation controller around a
    // LoginScreen, titled "Login" so that tests can recognise it after a tap.
    main.scenes["LoginNavigationController"].build = [](platform::Storyboard&) {
      auto navigation = std::make_shared<platform::NavigationController>(std::make_shared<LoginScreen>());
      navigation->setTitle("Login");
      return navigation;
    };
    platform::Storyboard::registerStoryboard("Main", main);
    // A fresh application delegate is installed for each test, before the root screen is shown.
    platform::Application::shared().setDelegate(std::make_shared<halvane::AppDelegate>());
    // The root screen must be on screen before any alert can be presented on it; settle() lets the
    // showing finish first.
    fixture_.show(root_);
    fixture_.settle();
  }
  // Clears the saved user only when signIn() ran, and removes the "Main" storyboard, so no session
  // or storyboard carries into the next test.
  void TearDown() override {
    if (user_) user_->clear();
    platform::Storyboard::unregisterStoryboard("Main");
  }
  // Saves a user so that a session exists; tests call it before showing the alert to take the
  // signed-in branch.
  void signIn() {
    user_ = plexa::User::init("urn:rq:halvane:user:1", "ada@example.com", std::make_shared<plexa::Organization>("Org"));
    user_->save();
  }
  // Yields the screen that root_ presents, cast to an alert; it is null when nothing is presented
  // or when the presented screen is not an alert.
  std::shared_ptr<platform::AlertController> alert() const {
    return std::dynamic_pointer_cast<platform::AlertController>(root_->presentedViewController()
                                                                    ? root_->presentedViewController()->shared_from_this()
                                                                    : nullptr);
  }
  // Collects the action titles in display order, so a test can compare the whole button list at
  // once.
  static std::vector<std::string> titles(const platform::AlertController& alert) {
    std::vector<std::string> result;
    for (const auto& action : alert.actions()) result.push_back(action->title());
    return result;
  }

  platform::test::ScreenFixture fixture_;
  std::shared_ptr<platform::ViewController> root_ = std::make_shared<platform::ViewController>();
  std::shared_ptr<plexa::User> user_;
};

// A timed-out server error has a single Cancel action, and tapping it passes that action to the
// completion and dismisses the alert.
TEST_F(ErrorAlertFixture, CancelHandsTheTouchedActionToTheCompletion) {
  std::optional<std::string> touched;
  halvane::showErrorAlert(*root_, plexa::ServerError(AlertStatus::timedOut), halvane::serverErrorTexts(),
                          [&touched](platform::AlertAction& action) { touched = action.title(); });
  fixture_.settle();
  auto shown = alert();
  ASSERT_TRUE(shown);
  EXPECT_EQ(shown->preferredStyle(), platform::AlertControllerStyle::alert);
  EXPECT_EQ(shown->alertTitle(), localized("ERROR_CONNECTION_TITLE"));
  EXPECT_EQ(shown->message(), localized("ERROR_CONNECTION_TIMEOUT_MESSAGE"));
  EXPECT_EQ(titles(*shown), std::vector<std::string>{"Cancel"});
  EXPECT_EQ(shown->actions().front()->style(), platform::AlertActionStyle::cancel);
  // tapAction counts from 1: here 1 taps Cancel, the only action.
  ASSERT_TRUE(shown->tapAction(1));
  fixture_.settle();
  EXPECT_EQ(touched, "Cancel");
  EXPECT_EQ(root_->presentedViewController(), nullptr);
}

// The session has expired while a user is saved, so the alert shows the unauthorized-account
// message and offers "Change user".
TEST_F(ErrorAlertFixture, ExpiredSessionWithAUserOffersToChangeUser) {
  signIn();
  bool completed = false;
  halvane::showErrorAlert(*root_, plexa::ThingError::server(plexa::ServerError(AlertStatus::sessionExpired)),
                          halvane::thingErrorTexts(), [&completed](platform::AlertAction&) { completed = true; });
  fixture_.settle();
  auto shown = alert();
  ASSERT_TRUE(shown);
  EXPECT_EQ(shown->alertTitle(), localized("ERROR_SESSION_EXPIRED_TITLE"));
  EXPECT_EQ(shown->message(), localized("ERROR_UNAUTHORIZED_ACCOUNT"));
  EXPECT_EQ(titles(*shown), (std::vector<std::string>{"Cancel", "Change user"}));
  EXPECT_EQ(shown->actions()[1]->style(), platform::AlertActionStyle::default_);

  // Taps the second action, "Change user", which presents the "Login" navigation controller from
  // the storyboard.
  ASSERT_TRUE(shown->tapAction(2));
  fixture_.settle();
  auto* login = dynamic_cast<platform::NavigationController*>(root_->presentedViewController());
  ASSERT_NE(login, nullptr);
  EXPECT_EQ(login->title(), "Login");
  // The completion does not run for the change-user action, and the saved user stays current.
  EXPECT_FALSE(completed);
  EXPECT_TRUE(plexa::User::current());  // nobody is signed out
}

// With no user saved, an unauthorized auth error offers "Sign in" as its second action, and
// tapping it also presents the login navigation controller.
TEST_F(ErrorAlertFixture, RefusedAccessWithoutAUserOffersToSignIn) {
  // An authentication refusal reads as bad credentials but still leads to sign-in.
  halvane::showErrorAlert(*root_, plexa::AuthError::server(AlertStatus::unauthorized), halvane::authErrorTexts());
  fixture_.settle();
  auto shown = alert();
  ASSERT_TRUE(shown);
  EXPECT_EQ(shown->message(), localized("ERROR_BAD_CREDENTIAL_MESSAGE"));
  EXPECT_EQ(titles(*shown), (std::vector<std::string>{"Cancel", "Sign in"}));
  ASSERT_TRUE(shown->tapAction(2));
  fixture_.settle();
  EXPECT_NE(dynamic_cast<platform::NavigationController*>(root_->presentedViewController()), nullptr);
}

// The same expired session with no saved user keeps the session-expired message and offers "Sign
// in" in place of "Change user".
TEST_F(ErrorAlertFixture, ExpiredSessionWithoutAUserKeepsItsMessage) {
  halvane::showErrorAlert(*root_, plexa::ThingError::server(plexa::ServerError(AlertStatus::sessionExpired)),
                          halvane::thingErrorTexts());
  fixture_.settle();
  auto shown = alert();
  ASSERT_TRUE(shown);
  EXPECT_EQ(shown->message(), localized("ERROR_SESSION_EXPIRED_MESSAGE"));
  EXPECT_EQ(titles(*shown), (std::vector<std::string>{"Cancel", "Sign in"}));
}

// When root_ already presents another screen, the alert is not shown: that screen stays presented
// and the completion never runs.
TEST_F(ErrorAlertFixture, AScreenAlreadyPresentingShowsNothing) {
  auto other = std::make_shared<platform::ViewController>();
  root_->present(other, false);
  bool completed = false;
  halvane::showErrorAlert(*root_, plexa::ServerError(AlertStatus::forbidden), halvane::serverErrorTexts(),
                          [&completed](platform::AlertAction&) { completed = true; });
  fixture_.settle();
  EXPECT_EQ(root_->presentedViewController(), other.get());
  EXPECT_FALSE(completed);
}

}  // namespace
