// The password screens against the loopback platform: the recovery's
// tenant and confirmation, and the change's local checks, refusal and
// success.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Application/Account/AccountRules.h"
#include "Application/Account/AccountTexts.h"
#include "Application/Account/ForgotPasswordViewController.h"
#include "HVChangePasswordViewController.h"
#include "HVForgotPasswordViewController.h"
#include "HVLoginViewController.h"
#include "app/tests/AccountTestSupport.h"
#include "modules/common/ErrorTexts.h"
#include "platform/foundation/StringFormat.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/FloatingLabelTextField.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/ScreenDescriber.h"

namespace {

using halvane::localized;
using halvane::test::AccountScreenTest;

class PasswordScreensTest : public AccountScreenTest {
 protected:
  // A plain root screen in a navigation stack with `screen` pushed on it.
  std::shared_ptr<platform::NavigationController> pushed(std::shared_ptr<platform::ViewController> screen) {
    // A plain root under the pushed screen, so popping it leaves exactly one controller, which
    // tests check.
    auto navigation = std::make_shared<platform::NavigationController>(std::make_shared<platform::ViewController>());
    screens.show(navigation);
    navigation->pushViewController(std::move(screen), false);
    screens.settle();
    return navigation;
  }
};

TEST_F(PasswordScreensTest, RecoveryGoesToTheChosenTenantAndConfirmsWithTheAddressAsTyped) {
  struct Case {
    halvane::ProfilType mode;
    std::optional<std::string> business;
    std::optional<std::string> tenant;  // none: refused
  };
  // Public mode sends to "manager" whatever the business; in business mode an empty or missing
  // name also goes to "manager", "acme" goes to "acme", and names with a space or a leading dash
  // are refused before any request.
  const std::vector<Case> cases = {
      {halvane::ProfilType::public_, "acme", "manager"},
      {halvane::ProfilType::business, "", "manager"},
      {halvane::ProfilType::business, std::nullopt, "manager"},
      {halvane::ProfilType::business, "acme", "acme"},
      {halvane::ProfilType::business, "a b", std::nullopt},
      {halvane::ProfilType::business, "-acme", std::nullopt},
  };
  // The leading space and capitals must reach both the request and the confirmation unchanged.
  const std::string email = " Ada@Example.test";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.business.value_or("(none)"));
    auto screen = std::make_shared<halvane::ForgotPasswordViewController>();
    screen->userService = users;
    screen->profilType = c.mode;
    screen->filledEmail = email;
    screen->filledBusiness = c.business;
    auto navigation = pushed(screen);
    // The business field is hidden only in public mode.
    EXPECT_EQ(screen->businessNameTextField->isHidden(), c.mode == halvane::ProfilType::public_);
    EXPECT_EQ(screen->emailTextField->text(), email);
    const auto before = peer.requests().size();
    ASSERT_TRUE(screens.driver().tap(halvane::buttonTitle("FORGOTPASSWORD_BUTTON")));
    waitForOverlay(*screen);
    ASSERT_NE(alert(), nullptr);
    // A refused tenant sends nothing and shows the incorrect-tenant error.
    if (!c.tenant) {
      EXPECT_EQ(peer.requests().size(), before);
      EXPECT_EQ(alert()->alertTitle(), localized("ERROR_AUTHENTICATE_TITLE"));
      EXPECT_EQ(alert()->message(), localized("ERROR_INCORRECT_TENANT_MESSAGE"));
      continue;
    }
    // sent() entries read operation@tenant.
    EXPECT_EQ(sent().back(), "GenerateTokenToResetUserForgottenPassword@" + *c.tenant);
    EXPECT_EQ(variablesOf("GenerateTokenToResetUserForgottenPassword")["email"], email);
    EXPECT_EQ(alert()->alertTitle(), localized("FORGOTPASSWORD_CONFIRMATION_TITLE"));
    // The expected message formats the localized template with the address as its single argument.
    const platform::FormatArgument argument = email;
    EXPECT_EQ(alert()->message(),
              platform::formatString(localized("FORGOTPASSWORD_CONFIRMATION_SENT_MESSAGE"), std::span(&argument, 1)));
    ASSERT_TRUE(screens.driver().tap(localized("COMMON_DIALOG_OK_BUTTON")));
    // OK on the confirmation pops back to the root.
    EXPECT_EQ(navigation->viewControllers().size(), 1u);
  }
}

TEST_F(PasswordScreensTest, RecoveryNeedsAnAddressAndAService) {
  auto screen = std::make_shared<halvane::ForgotPasswordViewController>();
  screen->userService = users;
  pushed(screen);
  // With no address typed the button shows no progress overlay.
  ASSERT_TRUE(screens.driver().tap(halvane::buttonTitle("FORGOTPASSWORD_BUTTON")));
  EXPECT_TRUE(platform::ProgressHUD::allHUDs(*screen->view()).empty());
  // The return key on the e-mail field sends too, unless there is no service.
  screen->userService = nullptr;
  ASSERT_TRUE(screens.driver().type(localized("SIGNIN_EMAIL_HINT"), "user@halvane.test"));
  ASSERT_TRUE(screens.driver().pressReturn(localized("SIGNIN_EMAIL_HINT")));
  EXPECT_TRUE(platform::ProgressHUD::allHUDs(*screen->view()).empty());
  EXPECT_TRUE(peer.requests().empty());
  EXPECT_EQ(alert(), nullptr);
}

TEST_F(PasswordScreensTest, CustomerRecoveryFromTheSignInScreen) {
  auto root = std::make_shared<platform::ViewController>();
  screens.show(root);
  auto navigation = scene<platform::NavigationController>(halvane::loginNavigationScene);
  ASSERT_TRUE(navigation);
  root->present(navigation, false);
  screens.settle();
  ASSERT_TRUE(screens.driver().type(localized("SIGNIN_EMAIL_HINT"), "Ada@halvane.test"));
  ASSERT_TRUE(screens.driver().tap(localized("SIGNIN_FORGOT_PASSWORD_LINK")));
  // The sign-in screen hands its typed address to the recovery screen, which opens in business
  // mode with the business field hidden.
  auto* recovery = dynamic_cast<halvane::HVForgotPasswordViewController*>(platform::topOfWindow(*screens.window()).content);
  ASSERT_NE(recovery, nullptr);
  EXPECT_EQ(recovery->profilType, halvane::ProfilType::business);
  EXPECT_TRUE(recovery->businessNameTextField->isHidden());
  EXPECT_EQ(recovery->emailTextField->text(), "Ada@halvane.test");
  ASSERT_TRUE(recovery->userService);
  ASSERT_TRUE(screens.driver().pressReturn(localized("SIGNIN_EMAIL_HINT")));
  waitForOverlay(*recovery);
  // From sign-in the request goes to the "halvane" tenant, and OK returns to the sign-in screen.
  EXPECT_EQ(sent().back(), "GenerateTokenToResetUserForgottenPassword@halvane");
  ASSERT_TRUE(screens.driver().tap(localized("COMMON_DIALOG_OK_BUTTON")));
  EXPECT_TRUE(shows("screen HVLoginViewController"));
}

class ChangePasswordTest : public PasswordScreensTest {
 protected:
  // Signs in, loads the storyboard's ChangePassword scene and pushes it, so success can be seen as
  // a pop back to one screen.
  void SetUp() override {
    PasswordScreensTest::SetUp();
    signIn();
    screen = scene<halvane::HVChangePasswordViewController>("ChangePassword");
    ASSERT_TRUE(screen);
    navigation = pushed(screen);
  }
  void type(const std::string& old, const std::string& new_, const std::string& confirmation) {
    const std::vector<std::pair<std::string, std::string>> fields = {{"CHANGEPASSWORD_OLD_PASSWORD_HINT", old},
                                                                     {"CHANGEPASSWORD_NEW_PASSWORD_HINT", new_},
                                                                     {"CHANGEPASSWORD_CONFIRM_NEW_PASSWORD_HINT", confirmation}};
    for (const auto& [hint, text] : fields) {
      // Each field is cleared first so the previous case's text does not linger; an empty string
      // leaves it cleared.
      ASSERT_TRUE(screens.driver().clear(localized(hint)));
      if (!text.empty()) {
        ASSERT_TRUE(screens.driver().type(localized(hint), text));
      }
    }
  }
  std::shared_ptr<halvane::HVChangePasswordViewController> screen;
  std::shared_ptr<platform::NavigationController> navigation;
};

TEST_F(ChangePasswordTest, LocalChecksStopAtTheFirstFieldAtFault) {
  EXPECT_TRUE(shows("label \"Ada Lovelace\""));
  EXPECT_EQ(screen->headerImageView->imageName(), "history_header");
  EXPECT_TRUE(screen->userService);
  struct Case {
    std::string old, new_, confirmation, message;
    int field;  // 0 old, 1 new, 2 confirmation
  };
  const std::vector<Case> cases = {
      {"", "", "", "CHANGEPASSWORD_EMPTY_OLD", 0},
      {"old-pass", "", "", "CHANGEPASSWORD_EMPTY_NEW", 1},
      {"old-pass", "Secret-1", "secret-1", "CHANGEPASSWORD_WRONG_CONFIRMATION", 2},
  };
  // Checks stop at the first failing field in order: old, then new, then confirmation, which
  // compares case; after the alert only that field is editing.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    type(c.old, c.new_, c.confirmation);
    ASSERT_TRUE(screens.driver().tap(halvane::buttonTitle("CHANGEPASSWORD_BUTTON")));
    ASSERT_NE(alert(), nullptr);
    EXPECT_EQ(alert()->alertTitle(), localized("ERROR_TITLE"));
    EXPECT_EQ(alert()->message(), localized(c.message));
    ASSERT_TRUE(screens.driver().tap(localized("COMMON_DIALOG_OK_BUTTON")));
    const std::vector<platform::FloatingLabelTextField*> fields = {
        screen->orldPasswordTextField.get(), screen->newPasswordTextField.get(), screen->confirmPasswordTextField.get()};
    for (int field = 0; field < 3; ++field) EXPECT_EQ(fields[static_cast<std::size_t>(field)]->isEditing(), field == c.field);
  }
  // No local refusal reaches the platform.
  EXPECT_FALSE(contains(sent(), "ChangePassword@halvane"));
  // The three fields are secure: no password ever shows.
  EXPECT_EQ(describe().find("Secret-1"), std::string::npos);
  EXPECT_EQ(describe().find("old-pass"), std::string::npos);
}

TEST_F(ChangePasswordTest, WrongOldPasswordKeepsTheFieldsAndSuccessPops) {
  // The next request only is answered with a bad-credentials error, which the screen shows as a
  // wrong old password.
  peer.script("/user/graphql/",
              {{"times", 1},
               {"json", {{"data", nullptr},
                         {"errors", nlohmann::json::array({{{"message", "no"},
                                                            {"extensions", {{"type", "rq:type#bad-credentials-exception"}}}}})}}}});
  type("wrong-old", "new-pass", "new-pass");
  ASSERT_TRUE(screens.driver().tap(halvane::buttonTitle("CHANGEPASSWORD_BUTTON")));
  waitForOverlay(*screen);
  ASSERT_NE(alert(), nullptr);
  EXPECT_EQ(alert()->alertTitle(), localized("ERROR_TITLE"));
  EXPECT_EQ(alert()->message(), localized("CHANGEPASSWORD_WRONG_OLD"));
  ASSERT_TRUE(screens.driver().tap("1"));
  // The typed old password stays in place and the screen stays pushed.
  EXPECT_EQ(screen->orldPasswordTextField->text(), "wrong-old");
  EXPECT_EQ(navigation->viewControllers().size(), 2u);

  // The same password again is not refused here; the platform decides.
  type("same-pass", "same-pass", "same-pass");
  // Return on the confirmation field submits too.
  ASSERT_TRUE(screens.driver().pressReturn(localized("CHANGEPASSWORD_CONFIRM_NEW_PASSWORD_HINT")));
  waitForOverlay(*screen);
  // Only the old and new passwords are sent; the confirmation stays local.
  EXPECT_EQ(variablesOf("ChangePassword"), (nlohmann::json{{"oldPassword", "same-pass"}, {"password", "same-pass"}}));
  EXPECT_EQ(alert(), nullptr);
  // Success shows no alert and pops the screen.
  EXPECT_EQ(navigation->viewControllers().size(), 1u);
}

}  // namespace
