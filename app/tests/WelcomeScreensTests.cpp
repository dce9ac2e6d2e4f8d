// The welcome, landing and sign-in method screens, and the customer's way
// in: welcome, log in, scan page; a signed-in launch goes straight there.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "Application/Account/AccountRules.h"
#include "Application/Account/AccountTexts.h"
#include "Application/Account/GetStartViewController.h"
#include "Application/Account/SelectSignInMethodViewController.h"
#include "HVHomeViewController.h"
#include "Halvane/ViewSwitching.h"
#include "app/tests/AccountTestSupport.h"
#include "modules/common/ErrorTexts.h"
#include "modules/common/WebViewViewController.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Journal.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/ScreenDescriber.h"

namespace {

using halvane::halvaneText;
using halvane::localized;
using halvane::test::AccountScreenTest;

class WelcomeScreensTest : public AccountScreenTest {
 protected:
  // Returns the scene identifier of the window's root screen, or an empty string when there is no
  // root.
  std::string rootScene() const {
    auto root = screens.window()->rootViewController();
    return root ? root->sceneIdentifier() : std::string();
  }
};

// From a fresh start the home navigation scene is the root. Logging in first asks for a token and
// then sends the "Me" query, and the tenant is remembered. The journal must show the login screen
// dismissed before the root is replaced. A later launch then goes straight to the scan scene.
TEST_F(WelcomeScreensTest, SignInFromTheWelcomeScreenLeadsToTheScanPage) {
  halvane::ViewSwitching::showMainScreen();
  screens.settle();
  EXPECT_EQ(rootScene(), halvane::kHomeNavigationScene);
  EXPECT_TRUE(shows("screen HVHomeViewController"));
  EXPECT_TRUE(shows("label \"" + halvaneText("HOME_INTRO_TEXT") + "\""));
  EXPECT_TRUE(shows("image \"" + halvaneText("home_illustration") + "\""));
  EXPECT_TRUE(shows("button \"" + halvaneText("CREATE_ACCOUNT") + "\""));
  EXPECT_TRUE(shows("button \"" + halvaneText("MORE_INFO") + "\""));

  ASSERT_TRUE(screens.driver().tap(halvaneText("HOME_LOG_IN")));
  EXPECT_TRUE(shows("screen HVLoginViewController"));
  ASSERT_TRUE(screens.driver().type(localized("SIGNIN_EMAIL_HINT"), "user@halvane.test"));
  ASSERT_TRUE(screens.driver().type(localized("SIGNIN_PASSWORD_HINT"), "secret"));
  // The journal is cleared just before submitting, so the order check below sees only lines from
  // this sign-in.
  platform::Journal::clear();
  ASSERT_TRUE(screens.driver().tap(halvane::buttonTitle("SIGNIN_SUBMIT_BUTTON")));
  // The sign-in requests complete asynchronously, so settling repeats until the scan scene is the
  // root.
  ASSERT_TRUE(settleUntil([&] { return rootScene() == "ScanNavigationController"; }));
  const auto requests = sent();
  ASSERT_GE(requests.size(), 2u);
  EXPECT_EQ(requests[0], "/auth/realms/halvane/protocol/openid-connect/token");
  EXPECT_EQ(requests[1], "Me@halvane");
  EXPECT_EQ(halvane::rememberedTenant(), "halvane");
  const auto lines = platform::Journal::lines();
  const auto dismissal = std::find_if(lines.begin(), lines.end(), [](const std::string& line) { return line.starts_with("dismiss "); });
  const auto root = std::find_if(lines.begin(), lines.end(), [](const std::string& line) { return line.starts_with("root "); });
  ASSERT_NE(dismissal, lines.end());
  ASSERT_NE(root, lines.end());
  // Comparing the iterators compares positions, so the dismissal line must come earlier in the
  // journal than the root change.
  EXPECT_LT(dismissal, root);
  // No journal line holds the password.
  for (const auto& line : lines) EXPECT_EQ(line.find("secret"), std::string::npos) << line;

  // The next launch goes straight to the scan page.
  halvane::ViewSwitching::showMainScreen();
  screens.settle();
  EXPECT_EQ(rootScene(), "ScanNavigationController");
}

TEST_F(WelcomeScreensTest, MoreInfoOpensTheTutorialDocument) {
  halvane::ViewSwitching::showMainScreen();
  screens.settle();
  ASSERT_TRUE(screens.driver().tap(halvaneText("MORE_INFO")));
  // The cast gives null when the top screen is not a web page, and the ASSERT then stops the test.
  auto* web = dynamic_cast<halvane::WebViewViewController*>(platform::topOfWindow(*screens.window()).content);
  ASSERT_NE(web, nullptr);
  EXPECT_EQ(web->url(), halvaneText("PDF_TUTORIAL"));
}

// The sign-in method screen offers only the sign-in button, with no sign-up button and no "or"
// label, and an image as its title. The landing screen hides the navigation bar and shows its
// get-started button by id.
TEST_F(WelcomeScreensTest, LandingAndSignInMethodScreens) {
  auto method = scene<halvane::SelectSignInMethodViewController>("SelectSignInMethodViewController");
  ASSERT_TRUE(method);
  screens.show(std::make_shared<platform::NavigationController>(method));
  screens.settle();
  EXPECT_TRUE(shows("button \"" + halvane::buttonTitle("AUTH_SELECTOR_SIGNIN_BUTTON") + "\""));
  EXPECT_FALSE(shows(halvane::buttonTitle("AUTH_SELECTOR_SIGNUP_BUTTON")));
  EXPECT_FALSE(shows("label \"" + localized("AUTH_SELECTOR_OR") + "\""));
  EXPECT_EQ(std::dynamic_pointer_cast<platform::ImageView>(method->navigationItem().titleView)->imageName(), "vextra");

  auto landing = scene<halvane::GetStartViewController>("GetStartViewController");
  ASSERT_TRUE(landing);
  auto navigation = std::make_shared<platform::NavigationController>(landing);
  screens.show(navigation);
  screens.settle();
  EXPECT_TRUE(navigation->isNavigationBarHidden());
  EXPECT_TRUE(shows("button \"" + halvane::buttonTitle("HOMEPAGE_GET_STARTED") + "\" id=get_started_button"));
}

}  // namespace
