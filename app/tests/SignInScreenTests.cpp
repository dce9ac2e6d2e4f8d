// The sign-in screen against the loopback platform: the tenant choice and
// check, the remembered business name, the auth errors' texts, the ten-tap
// reset, the terms message and sheet, the return-key chain and the keyboard.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Application/Account/AccountRules.h"
#include "Application/Account/AccountTexts.h"
#include "Application/Account/SignInViewController.h"
#include "HVLoginViewController.h"
#include "app/tests/AccountTestSupport.h"
#include "modules/common/ErrorTexts.h"
#include "modules/common/WebViewViewController.h"
#include "platform/foundation/Bundle.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Animation.h"
#include "platform/ui/FloatingLabelTextField.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/PushNotifications.h"
#include "platform/ui/ScreenDescriber.h"
#include "services/common/Keychain.h"
#include "services/common/tests/TestHome.h"

namespace {

using halvane::localized;
using halvane::test::AccountScreenTest;

std::string tokenPath(const std::string& realm) {
  return "/auth/realms/" + realm + "/protocol/openid-connect/token";
}

class SignInScreenTest : public AccountScreenTest {
 protected:
  // A generic sign-in screen at the root of a navigation stack.
  std::shared_ptr<halvane::SignInViewController> showGeneric() {
    auto screen = std::make_shared<halvane::SignInViewController>();
    screen->authService = auth;
    screen->userService = users;
    screens.show(std::make_shared<platform::NavigationController>(screen));
    screens.settle();
    return screen;
  }
  // The customer's login stack presented over a plain root.
  std::shared_ptr<halvane::HVLoginViewController> presentCustomer() {
    auto root = std::make_shared<platform::ViewController>();
    screens.show(root);
    auto navigation = scene<platform::NavigationController>(halvane::loginNavigationScene);
    EXPECT_TRUE(navigation);
    root->present(navigation, false);
    screens.settle();
    return std::dynamic_pointer_cast<halvane::HVLoginViewController>(navigation->viewControllers().front());
  }
  void fill(const std::string& email, const std::string& password) {
    ASSERT_TRUE(screens.driver().clear(localized("SIGNIN_EMAIL_HINT")));
    ASSERT_TRUE(screens.driver().type(localized("SIGNIN_EMAIL_HINT"), email));
    ASSERT_TRUE(screens.driver().clear(localized("SIGNIN_PASSWORD_HINT")));
    ASSERT_TRUE(screens.driver().type(localized("SIGNIN_PASSWORD_HINT"), password));
  }
  // Taps the sign-in button and waits for the answer when a request went.
  void submit(halvane::SignInViewController& screen) {
    ASSERT_TRUE(screens.driver().tap(halvane::buttonTitle("SIGNIN_SUBMIT_BUTTON")));
    waitForOverlay(screen);
  }
  void resetSession() {
    plexa::AuthStatus::resetAuthState();
    if (auto user = plexa::User::current()) user->clear();
  }
};

TEST_F(SignInScreenTest, TenantIsChosenCheckedAndRememberedBeforeAnyRequest) {
  struct Case {
    std::string mode;
    std::string business;
    std::optional<std::string> realm;  // none: refused, nothing sent
    std::optional<std::string> remembered;
  };
  const std::vector<Case> cases = {
      {"SIGNIN_PUBLIC_BUTTON", "acme", "manager", std::nullopt},
      {"SIGNIN_BUSINESS_BUTTON", "", "manager", std::nullopt},
      {"SIGNIN_BUSINESS_BUTTON", "manager", "manager", std::nullopt},
      // Not "manager": kept and sent as typed (the identity server's realm is lower-cased).
      {"SIGNIN_BUSINESS_BUTTON", "Manager", "manager", "Manager"},
      {"SIGNIN_BUSINESS_BUTTON", "a-b1", "a-b1", "a-b1"},
      {"SIGNIN_BUSINESS_BUTTON", "-ab", std::nullopt, "-ab"},
      {"SIGNIN_BUSINESS_BUTTON", "ab-", std::nullopt, "ab-"},
      {"SIGNIN_BUSINESS_BUTTON", "a b", std::nullopt, "a b"},
      {"SIGNIN_BUSINESS_BUTTON", "a_b", std::nullopt, "a_b"},
      {"SIGNIN_BUSINESS_BUTTON", "\xC3\xA9", std::nullopt, "\xC3\xA9"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode + " " + c.business);
    resetSession();
    auto screen = showGeneric();
    ASSERT_TRUE(screens.driver().selectSegment("signin_mode", localized(c.mode)));
    if (c.mode == "SIGNIN_BUSINESS_BUTTON") {
      ASSERT_TRUE(screens.driver().clear(localized("SIGNIN_ACCOUNT_HINT")));
      if (!c.business.empty()) {
        ASSERT_TRUE(screens.driver().type(localized("SIGNIN_ACCOUNT_HINT"), c.business));
      }
    } else {
      screen->businessNameTextField->setText(c.business);
      EXPECT_TRUE(screen->businessNameTextField->isHidden());
    }
    fill("user@halvane.test", "secret");
    // The requests but the reset's notices to the identity server, which
    // may arrive at any moment.
    const auto signInRequests = [&] {
      std::vector<nlohmann::json> requests;
      for (const auto& request : peer.requests())
        if (!request["path"].get<std::string>().ends_with("/openid-connect/logout")) requests.push_back(request);
      return requests;
    };
    const auto before = signInRequests().size();
    submit(*screen);
    const auto requests = signInRequests();
    if (c.realm) {
      ASSERT_GT(requests.size(), before);
      EXPECT_EQ(requests[before]["path"], tokenPath(*c.realm));
      EXPECT_TRUE(plexa::User::current());
      EXPECT_EQ(alert(), nullptr);
    } else {
      EXPECT_EQ(requests.size(), before);
      ASSERT_NE(alert(), nullptr);
      EXPECT_EQ(alert()->alertTitle(), localized("ERROR_AUTHENTICATE_TITLE"));
      EXPECT_EQ(alert()->message(), localized("ERROR_INCORRECT_TENANT_MESSAGE"));
    }
    EXPECT_EQ(halvane::rememberedTenant(), c.remembered);
  }
  // The remembered name fills the business field of the next screen.
  showGeneric();
  EXPECT_TRUE(shows("text=\"\xC3\xA9\""));
}

TEST_F(SignInScreenTest, AuthErrorsShowTheirTextsAndKeepTheFields) {
  // What the device refuses to store, as with a full disk.
  enum class Refusing { nothing, keychain, defaults };
  struct Case {
    std::string password;
    nlohmann::json script;  // the token endpoint's answer, once
    std::string title, message;
    Refusing refusing = Refusing::nothing;
  };
  const std::vector<Case> cases = {
      {"not-the-one", nullptr, "ERROR_AUTHENTICATE_TITLE", "ERROR_BAD_CREDENTIAL_MESSAGE"},
      {"secret", {{"status", 404}, {"body", "{}"}}, "ERROR_AUTHENTICATE_TITLE", "ERROR_INCORRECT_TENANT_MESSAGE"},
      {"secret", {{"status", 500}, {"body", "down"}}, "ERROR_UNKNOWN_TITLE", ""},
      // A session that cannot be kept is not a sign-in: nothing half-stored stays.
      {"secret", nullptr, "ERROR_UNKNOWN_TITLE", "", Refusing::keychain},
      {"secret", nullptr, "ERROR_UNKNOWN_TITLE", "", Refusing::defaults},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message + " refusing " + std::to_string(static_cast<int>(c.refusing)));
    auto screen = presentCustomer();
    ASSERT_TRUE(screen);
    if (!c.script.is_null()) {
      auto answer = c.script;
      answer["times"] = 1;
      peer.script(tokenPath("halvane"), answer);
    }
    std::optional<plexa::testing::RefusingKeychain> refusingKeychain;
    const auto keptDefaults = platform::UserDefaults::standard();
    if (c.refusing == Refusing::keychain) refusingKeychain.emplace();
    if (c.refusing == Refusing::defaults) {
      // A file where the defaults' folder goes: every write of them fails.
      std::ofstream(screens.home() / "full") << "not a folder";
      platform::UserDefaults::setStandard(std::make_shared<platform::UserDefaults>(screens.home() / "full" / "defaults.json"));
    }
    fill("user@halvane.test", c.password);
    submit(*screen);
    EXPECT_FALSE(plexa::PXUserDefaults::value(plexa::User::Keys::email));
    EXPECT_FALSE(plexa::PXUserDefaults::value(plexa::User::Keys::id));
    refusingKeychain.reset();
    platform::UserDefaults::setStandard(keptDefaults);
    EXPECT_FALSE(plexa::standardKeychain()->string("Authorization").value());
    EXPECT_FALSE(plexa::standardKeychain()->string("Authorization-refresh").value());
    EXPECT_FALSE(plexa::AuthStatus::current());
    ASSERT_NE(alert(), nullptr);
    EXPECT_EQ(alert()->alertTitle(), localized(c.title));
    if (!c.message.empty()) EXPECT_EQ(alert()->message(), localized(c.message));
    else EXPECT_NE(alert()->message()->find("Something went wrong"), std::string::npos);
    // Still on the sign-in screen, with what was typed; the password is never shown.
    EXPECT_TRUE(shows("screen HVLoginViewController"));
    EXPECT_TRUE(shows("text=\"user@halvane.test\""));
    EXPECT_EQ(describe().find(c.password), std::string::npos) << describe();
    EXPECT_EQ(screen->passwordTextField->text(), c.password);
    EXPECT_FALSE(plexa::User::current());
    ASSERT_TRUE(screens.driver().tap("1"));
  }
}

TEST_F(SignInScreenTest, NothingHappensWithoutTextsOrService) {
  auto screen = showGeneric();
  fill("user@halvane.test", "secret");
  // A field that is not there has no text.
  auto email = screen->emailTextField;
  screen->emailTextField = nullptr;
  screen->signIn();
  EXPECT_TRUE(platform::ProgressHUD::allHUDs(*screen->view()).empty());
  screen->emailTextField = email;
  // Without the auth service no overlay stays up and nothing is sent.
  screen->authService = nullptr;
  ASSERT_TRUE(screens.driver().tap(halvane::buttonTitle("SIGNIN_SUBMIT_BUTTON")));
  EXPECT_TRUE(platform::ProgressHUD::allHUDs(*screen->view()).empty());
  EXPECT_TRUE(peer.requests().empty());
  EXPECT_FALSE(shows("hud"));
  // Empty texts are not absent: they are sent as they are.
  screen->authService = auth;
  screen->emailTextField->setText("");
  screen->passwordTextField->setText("");
  submit(*screen);
  ASSERT_EQ(peer.requests().size(), 1u);
  EXPECT_EQ(peer.requests()[0]["form"]["username"], "");
  EXPECT_EQ(peer.requests()[0]["form"]["password"], "");
  ASSERT_NE(alert(), nullptr);
  EXPECT_EQ(alert()->message(), localized("ERROR_BAD_CREDENTIAL_MESSAGE"));
}

TEST_F(SignInScreenTest, TenTapsResetTheSessionAndTheFieldsNineDoNot) {
  signIn();
  auto screen = presentCustomer();
  ASSERT_TRUE(screen);
  fill("someone@halvane.test", "typed");
  auto* recognizer = dynamic_cast<platform::TapGestureRecognizer*>(screen->headerImageView->gestureRecognizers().front().get());
  ASSERT_NE(recognizer, nullptr);
  EXPECT_EQ(recognizer->numberOfTapsRequired(), 10);
  for (int tap = 0; tap < 9; ++tap) recognizer->tap();
  screens.clock().advance(std::chrono::seconds(1));
  EXPECT_TRUE(plexa::User::current());
  EXPECT_TRUE(plexa::AuthStatus::current());
  EXPECT_EQ(screen->emailTextField->text(), "someone@halvane.test");

  // The driver's tap is the ten taps in a row.
  ASSERT_TRUE(screens.driver().tap("signin_header"));
  EXPECT_FALSE(plexa::User::current());
  EXPECT_FALSE(plexa::AuthStatus::current());
  // The identity server is told of the session's end, once, though the
  // reset removed the tokens before the sign-out ran.
  // The sign-out registers the installation anew without waiting for it:
  // once the platform has that request, the next one is the sign-in's.
  ASSERT_TRUE(settleUntil([&] { return contains(sent(), "RegisterInstallation@halvane"); }));
  ASSERT_TRUE(settleUntil([&] { return contains(sent(), "/auth/realms/halvane/protocol/openid-connect/logout"); }));
  EXPECT_EQ(std::ranges::count(sent(), std::string("/auth/realms/halvane/protocol/openid-connect/logout")), 1);
  for (const auto& field : {screen->businessNameTextField, screen->emailTextField, screen->passwordTextField})
    EXPECT_EQ(field->text(), "");
  // The remembered name stays; the hidden business name is now empty, so
  // the customer screen signs in to the public tenant.
  EXPECT_EQ(screen->profilType, halvane::ProfilType::business);
  fill("user@halvane.test", "secret");
  const auto before = peer.requests().size();
  submit(*screen);
  EXPECT_EQ(peer.requests()[before]["path"], tokenPath("manager"));
}

// A sign-in over the signed-in person ("Change user"): while it waits, its
// close button is refused; a screen dismissed otherwise ends its sign-in,
// which then stores nothing and tells nobody. Either way the person signed
// in before stays until a sign-in completes.
TEST_F(SignInScreenTest, WhileASignInWaitsItsScreenStaysOrEndsIt) {
  for (const bool dismissedOtherwise : {false, true}) {
    SCOPED_TRACE(dismissedOtherwise ? "dismissed otherwise" : "close tapped");
    resetSession();
    signIn();
    const auto before = plexa::User::current();
    const auto token = plexa::standardKeychain()->string("Authorization").value();
    peer.identity({{"tokens", {{"access_token", "access-new"}}}});
    auto screen = presentCustomer();
    ASSERT_TRUE(screen);
    fill("user@halvane.test", "secret");
    peer.hold("/user/graphql/");
    const auto sentBefore = peer.requests().size();
    ASSERT_TRUE(screens.driver().tap(halvane::buttonTitle("SIGNIN_SUBMIT_BUTTON")));
    ASSERT_TRUE(settleUntil([&] { return peer.requests().size() == sentBefore + 2; }));
    screens.driver().tap("signin_close");
    screens.settle();
    EXPECT_TRUE(shows("screen HVLoginViewController"));
    if (dismissedOtherwise) screen->dismiss(false);
    peer.release("/user/graphql/");
    if (dismissedOtherwise) {
      ASSERT_TRUE(settleUntil([&] { return platform::ProgressHUD::allHUDs(*screen->view()).empty(); }));
      screens.settle();
      EXPECT_EQ(plexa::User::current(), before);
      EXPECT_EQ(plexa::standardKeychain()->string("Authorization").value(), token);
      EXPECT_EQ(alert(), nullptr);
    } else {
      waitForOverlay(*screen);
      EXPECT_NE(plexa::User::current(), before);
      EXPECT_EQ(plexa::standardKeychain()->string("Authorization").value(), std::optional<std::string>("access-new"));
      EXPECT_FALSE(shows("screen HVLoginViewController"));
    }
    peer.identity({});
  }
}

TEST_F(SignInScreenTest, CustomerScreenOffersNoModeChoice) {
  auto screen = presentCustomer();
  ASSERT_TRUE(screen);
  // The business name is fixed, so neither it nor the public/business
  // choice is offered: a switch to public and back could not show the field.
  EXPECT_TRUE(screen->businessNameTextField->isHidden());
  EXPECT_TRUE(screen->modeSegmentControl->isHidden());
  EXPECT_FALSE(screens.driver().selectSegment("signin_mode", localized("SIGNIN_PUBLIC_BUTTON")));
  fill("user@halvane.test", "secret");
  const auto before = peer.requests().size();
  submit(*screen);
  ASSERT_GT(peer.requests().size(), before);
  EXPECT_EQ(peer.requests()[before]["path"], tokenPath("halvane"));
}

TEST_F(SignInScreenTest, TermsMessageOpensTheCustomerPages) {
  auto screen = presentCustomer();
  ASSERT_TRUE(screen);
  const auto& label = *screen->conditionsMessageLabel;
  ASSERT_TRUE(label.attributedText());
  const auto message = halvane::halvaneText("SIGNIN_TERMS_PRIVACY_MESSAGE");
  EXPECT_EQ(label.text(), message);
  const auto ranges = halvane::termsRanges(message, halvane::halvaneText("SIGNIN_TERMS_BLUE_WORD"),
                                           halvane::halvaneText("SIGNIN_PRIVACY_BLUE_WORD"));
  ASSERT_TRUE(ranges);
  ASSERT_EQ(label.attributedText()->runs.size(), 2u);
  EXPECT_EQ(label.attributedText()->runs[0].range, ranges->terms);
  EXPECT_EQ(label.attributedText()->runs[1].range, ranges->privacy);
  EXPECT_EQ(label.attributedText()->runs[0].underline, platform::UnderlineStyle::single);
  EXPECT_EQ(label.attributedText()->runs[0].foregroundColor, (platform::Color{6.0 / 255, 72.0 / 255, 112.0 / 255, 1}));

  for (const auto& [word, link] : {std::pair{"SIGNIN_TERMS_BLUE_WORD", "SIGNIN_TERMS_LINK"},
                                   std::pair{"SIGNIN_PRIVACY_BLUE_WORD", "SIGNIN_PRIVACY_LINK"}}) {
    ASSERT_TRUE(screens.driver().tap("signin_terms"));
    ASSERT_NE(alert(), nullptr);
    ASSERT_EQ(alert()->displayedActions().size(), 3u);
    EXPECT_EQ(alert()->displayedActions()[2]->title(), localized("COMMON_DIALOG_CANCEL_BUTTON"));
    ASSERT_TRUE(screens.driver().tap(halvane::halvaneText(word)));
    auto* web = dynamic_cast<halvane::WebViewViewController*>(platform::topOfWindow(*screens.window()).content);
    ASSERT_NE(web, nullptr);
    EXPECT_EQ(web->url(), halvane::halvaneText(link));
    auto& bar = screen->navigationController()->navigationBar();
    EXPECT_FALSE(bar.isTranslucent());
    EXPECT_EQ(screen->navigationController()->view()->backgroundColor(), (platform::Color{0, 171.0 / 255, 190.0 / 255, 1}));
    ASSERT_TRUE(screens.driver().back());
  }
}

TEST_F(SignInScreenTest, TermsMessageMissingAWordStaysPlain) {
  const auto resources = screens.home() / "resources";
  std::filesystem::create_directories(resources / "strings" / "en");
  std::ofstream(resources / "strings" / "en" / "Halvane.json")
      << R"({"SIGNIN_TERMS_PRIVACY_MESSAGE": "Read our terms.", "SIGNIN_TERMS_BLUE_WORD": "Terms",
            "SIGNIN_PRIVACY_BLUE_WORD": "Privacy"})";
  const auto previous = platform::Bundle::main();
  platform::Bundle::setMain(std::make_shared<platform::Bundle>(platform::Bundle::Info{}, resources));
  auto screen = presentCustomer();
  platform::Bundle::setMain(previous);
  ASSERT_TRUE(screen);
  EXPECT_FALSE(screen->conditionsMessageLabel->attributedText());
  EXPECT_FALSE(screen->conditionsMessageLabel->isUserInteractionEnabled());
  EXPECT_TRUE(screen->conditionsMessageLabel->gestureRecognizers().empty());
}

TEST_F(SignInScreenTest, ReturnKeysChainTheFieldsAndTheKeyboardMovesTheLayout) {
  auto screen = showGeneric();
  ASSERT_TRUE(screens.driver().clear(localized("SIGNIN_ACCOUNT_HINT")));
  ASSERT_TRUE(screens.driver().type(localized("SIGNIN_ACCOUNT_HINT"), "halvane"));
  ASSERT_TRUE(screens.driver().type(localized("SIGNIN_EMAIL_HINT"), "user@halvane.test"));
  ASSERT_TRUE(screens.driver().type(localized("SIGNIN_PASSWORD_HINT"), "secret"));
  platform::AnimationJournal::clear();
  ASSERT_TRUE(screens.driver().pressReturn(localized("SIGNIN_ACCOUNT_HINT")));
  EXPECT_TRUE(screen->emailTextField->isEditing());
  // The keyboard is up: navigation bar 44 + status bar 20 - header 180.
  EXPECT_EQ(screen->bottomConstraintLayout->constant(), platform::Keyboard::height);
  EXPECT_EQ(screen->topConstraintLayout->constant(), 44 + 20 - screen->heightHeaderConstraintLayout->constant());
  const auto springs = platform::AnimationJournal::records();
  ASSERT_FALSE(springs.empty());
  EXPECT_EQ(springs.back().kind, "spring");
  EXPECT_EQ(springs.back().duration, 0.4);
  EXPECT_EQ(springs.back().damping, 0.7);
  EXPECT_EQ(springs.back().velocity, 0.2);
  ASSERT_TRUE(screens.driver().pressReturn(localized("SIGNIN_EMAIL_HINT")));
  EXPECT_TRUE(screen->passwordTextField->isEditing());
  ASSERT_TRUE(screens.driver().pressReturn(localized("SIGNIN_PASSWORD_HINT")));
  EXPECT_TRUE(settleUntil([&] { return plexa::User::current() != nullptr; }));
  EXPECT_EQ(peer.requests().front()["path"], tokenPath("halvane"));
  EXPECT_EQ(platform::CrashRecorder::shared().userIdentifier(), "rq:user:halvane#42");
  // A touch outside the fields puts the keyboard away.
  screen->passwordTextField->becomeFirstResponder();
  screen->touchesBegan({});
  EXPECT_FALSE(screen->passwordTextField->isEditing());
  EXPECT_EQ(screen->bottomConstraintLayout->constant(), 100);
  EXPECT_EQ(screen->topConstraintLayout->constant(), 0);
}

}  // namespace
