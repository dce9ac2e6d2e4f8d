// The customer sign-up through the welcome screen against the loopback
// platform (validation, registration, sign-in, the scan page; a refused
// registration), the log file after a sign-in, and the two-step sign-up.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>

#include "Application/Account/AccountTexts.h"
#include "Application/Account/SideScenes.h"
#include "Application/Account/SignUpViewController.h"
#include "Halvane/ViewSwitching.h"
#include "HVHomeSignInViewController.h"
#include "HVSignInViewController.h"
#include "app/tests/AccountTestSupport.h"
#include "modules/common/ErrorTexts.h"
#include "modules/common/LargeButton.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/FloatingLabelTextField.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/SearchController.h"
#include "services/common/Log.h"
#include "tindra/FieldComponents.h"
#include "tindra/Form.h"
#include "tindra/Select.h"

namespace sign_up_screens_tests {

using namespace halvane;

// Fixture for the welcome-screen sign-up: on top of AccountScreenTest it registers a "Main"
// storyboard and gives the loopback peer the user answers and identity the sign-up needs. Each
// test then drives the screens and checks the requests, alerts and scenes that follow.
class SignUpScreensTest : public test::AccountScreenTest {
 protected:
  void SetUp() override {
    // The base setup runs first. The storyboard is registered before any test calls
    // showMainScreen, so the welcome screen and the scan scene can be built from it.
    AccountScreenTest::SetUp();
    // "Main" with the side scenes too.
    platform::StoryboardDefinition main;
    addAccountScenes(main);
    addSideScenes(main);
    // The scan scene is a bare titled controller in a navigation controller. Tests see that
    // sign-in reached it only through the root's scene identifier.
    main.scenes["ScanNavigationController"].build = [](platform::Storyboard&) {
      auto scan = std::make_shared<platform::ViewController>();
      scan->setTitle("Scan");
      return std::make_shared<platform::NavigationController>(scan);
    };
    platform::Storyboard::registerStoryboard("Main", main);
    // "me" and "registerUser" both answer with the same account user, so registration and the
    // later Me request return one consistent user.
    peer.fixtures("user", {{"me", test::accountUser()}, {"registerUser", {{"user", test::accountUser()}}}});
    // The identity server knows the new account once it is registered.
    peer.identity({{"username", "ada@halvane.example"}, {"password", "Pa55-word-in-the-clear"}});
  }
  void TearDown() override {
    // File logging is switched on the default config, which LogFileNeverHoldsPasswordsOrTokens
    // turns on. Turning it off here stops the setting from carrying into the next test.
    plexa::LogConfig::default_()->setWriteToFile(false);
    AccountScreenTest::TearDown();
  }

  std::string rootScene() const {
    // Returns an empty string when the window has no root, so settleUntil conditions simply stay
    // false until a root appears.
    auto root = screens.window()->rootViewController();
    return root ? root->sceneIdentifier() : std::string();
  }
  // The welcome screen, then its create-account button.
  void openSignUp() {
    // The ASSERTs in this helper end only the helper, not the calling test. If one fails, host or
    // form may be left null for the test that called it.
    ViewSwitching::showMainScreen();
    screens.settle();
    ASSERT_TRUE(screens.driver().tap(halvaneText("CREATE_ACCOUNT")));
    // The host is whatever controller is on top of the window after the tap. The form controller
    // is taken as its first child.
    host = std::dynamic_pointer_cast<HVHomeSignInViewController>(platform::topOfWindow(*screens.window()).content->shared_from_this());
    ASSERT_TRUE(host);
    ASSERT_FALSE(host->children().empty());
    form = std::dynamic_pointer_cast<HVSignInViewController>(host->children().front());
    ASSERT_TRUE(form && form->form());
  }
  template <class T = tindra::FieldComponent>
  std::shared_ptr<T> field(const std::string& id) const {
    // Linear search by component id. It returns nullptr when no id matches, or when the match is
    // not a T.
    for (const auto& component : form->form()->components())
      if (component->id() == id) return std::dynamic_pointer_cast<T>(component);
    return nullptr;
  }
  // Puts values into the form's fields as typing would.
  void fill(const std::map<std::string, std::string>& values) {
    for (const auto& [id, value] : values) {
      // The country field is a select, so its value goes through SelectComponent::setValue. Every
      // other field uses the base component's setter.
      if (id == "country") field<tindra::SelectComponent>(id)->setValue(value);
      else field(id)->setValue(value);
    }
  }
  static std::map<std::string, std::string> validValues() {
    // A full set that passes validation. Each invalid case starts from it and changes only the
    // fields it lists.
    return {{"email", "ada@halvane.example"}, {"password", "Pa55-word-in-the-clear"},  {"firstname", "Ada"}, {"lastname", "Lovelace"},
            {"company", "Engines Ltd"},       {"phone", "0612345678"}, {"country", "FR"}};
  }
  // Gives "<no alert>" when there is no alert or no message, so a failed comparison prints
  // readable text instead of dereferencing an empty optional.
  std::string alertMessage() const { return alert() && alert()->message() ? *alert()->message() : std::string("<no alert>"); }

  std::shared_ptr<HVHomeSignInViewController> host;
  std::shared_ptr<HVSignInViewController> form;
};

TEST_F(SignUpScreensTest, FilledFormRegistersSignsInAndOpensTheScanPage) {
  openSignUp();
  EXPECT_EQ(host->title(), "Sign in");
  EXPECT_EQ(form->title(), "Sign in");
  EXPECT_TRUE(host->userService);
  EXPECT_TRUE(form->userService);
  // 300 is the header height while the keyboard is hidden; KeyboardMovesTheHeader checks that the
  // height returns to it.
  EXPECT_EQ(host->heightConstraint->constant(), 300);
  EXPECT_TRUE(field("password")->isSecure());
  EXPECT_EQ(field("email")->keyboardType(), platform::KeyboardType::emailAddress);
  EXPECT_EQ(field("phone")->keyboardType(), platform::KeyboardType::phonePad);
  auto country = field<tindra::SelectComponent>("country");
  ASSERT_TRUE(country);
  // Countries by name in the current language, by two-letter code as values.
  const auto& choices = country->values();
  // More than 200 choices shows the select holds a full country list, not a short fixed one.
  ASSERT_GT(choices.size(), 200u);
  const auto france = std::find_if(choices.begin(), choices.end(), [](const auto& choice) { return choice->value() == "FR"; });
  ASSERT_NE(france, choices.end());
  EXPECT_EQ((*france)->label(), "France");

  // Typed through the fields on screen, the rest set as the cells would.
  for (const auto& [label, text] : std::vector<std::pair<std::string, std::string>>{
           {halvaneText("EMAIL"), "ada@halvane.example"}, {halvaneText("PASSWORD"), "Pa55-word-in-the-clear"}}) {
    // Only email and password are typed through the driver by their visible labels; the other
    // fields are set directly by fill below.
    ASSERT_TRUE(screens.driver().type(label, text)) << label;
  }
  fill({{"firstname", "Ada"}, {"lastname", "Lovelace"}, {"company", "Engines Ltd"}, {"phone", "06 12 34 56 78"}, {"country", "FR"}});
  EXPECT_EQ(field("email")->value(), "ada@halvane.example");
  ASSERT_TRUE(screens.driver().tap("doneButton"));
  // describe() is printed only if the root never becomes the scan scene.
  ASSERT_TRUE(settleUntil([&] { return rootScene() == "ScanNavigationController"; })) << describe();
  const auto requests = sent();
  // The order is fixed: registration first, then the identity server's token endpoint for sign-in,
  // then the Me query.
  ASSERT_GE(requests.size(), 3u);
  EXPECT_EQ(requests[0], "RegisterFullUser@halvane");
  EXPECT_EQ(requests[1], "/auth/realms/halvane/protocol/openid-connect/token");
  EXPECT_EQ(requests[2], "Me@halvane");
  const auto variables = variablesOf("RegisterFullUser");
  EXPECT_EQ(variables["email"], "ada@halvane.example");
  EXPECT_EQ(variables["password"], "Pa55-word-in-the-clear");
  EXPECT_EQ(variables["firstName"], "Ada");
  EXPECT_EQ(variables["lastName"], "Lovelace");
  EXPECT_EQ(variables["phone"], "06 12 34 56 78");
  EXPECT_EQ(variables["country"], "FR");
  // Labels are always ["VALIDE"], and the company goes under additionalProperties rather than as a
  // top-level variable.
  EXPECT_EQ(variables["labels"], nlohmann::json::array({"VALIDE"}));
  EXPECT_EQ(variables["additionalProperties"], (nlohmann::json{{"company", "Engines Ltd"}}));
  EXPECT_TRUE(plexa::User::current());
}

TEST_F(SignUpScreensTest, InvalidFormsShowTheFirstMessageAndSendNothing) {
  openSignUp();
  struct Case {
    const char* name;
    std::map<std::string, std::string> changes;
    std::string message;
  };
  // Each message is the first rule that fails. The empty form reports the email, so email is
  // checked before the other fields.
  const std::vector<Case> cases{
      {"empty form", {{"email", ""}, {"password", ""}, {"firstname", ""}, {"lastname", ""}, {"company", ""}, {"phone", ""}, {"country", ""}},
       "Email is mandatory"},
      {"all but the phone", {{"phone", ""}}, "Enter a valid phone number"},
      {"one-letter last part", {{"email", "ada@halvane.e"}}, "Enter a valid email"},
      {"zero-width space in the last part", {{"email", "ada@halvane.fr\u200B"}}, "Enter a valid email"},
      {"five digits", {{"phone", "06123"}}, "Enter a valid phone number"},
      {"no password", {{"password", ""}}, "Password is required"},
      {"no country", {{"country", ""}}, "Country is mandatory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fill(validValues());
    fill(c.changes);
    // fill put an empty string into the select. This clears it to no value, so the form really has
    // no country.
    if (c.changes.contains("country") && c.changes.at("country").empty()) field<tindra::SelectComponent>("country")->setValue(std::nullopt);
    ASSERT_TRUE(screens.driver().tap("doneButton"));
    EXPECT_EQ(alertMessage(), c.message);
    if (alert()) {
      // The alert is dismissed so that alert() after the next case's tap reflects only that case.
      ASSERT_TRUE(screens.driver().tap("1"));
    }
  }
  // No case, valid-looking or not, may reach the peer. No progress HUD may be left on the host's
  // view either.
  EXPECT_TRUE(sent().empty());
  EXPECT_TRUE(platform::ProgressHUD::allHUDs(*host->view()).empty());
}

TEST_F(SignUpScreensTest, ValidPhoneNumbersAndTwoLetterAddressesPass) {
  openSignUp();
  // Every case is refused by the platform, so each one reaches it.
  peer.script("/user/graphql/", {{"status", 200},
                                 {"json", {{"errors", nlohmann::json::array({{{"message", "taken"},
                                                                              {"extensions", {{"type", "rq:type#not-available-email-exception"}}}}})}}}});
  for (const auto& [email, phone] : std::vector<std::pair<std::string, std::string>>{
           {"ada@halvane.fr", "0612345678"}, {"ada@halvane.fr", "06 12 34 56 78"}, {"ada@halvane.fr", "06-12-34-56-78"}}) {
    SCOPED_TRACE(phone);
    fill(validValues());
    fill({{"email", email}, {"phone", phone}});
    // The count is taken per case, so each tap must send exactly one request.
    const auto before = sent().size();
    ASSERT_TRUE(screens.driver().tap("doneButton"));
    waitForOverlay(*host);
    EXPECT_EQ(sent().size(), before + 1);
    // The refusal: the error alert, the values kept, still on the form.
    EXPECT_EQ(alert() ? alert()->title() : std::string(), localized("ERROR_UNKNOWN_TITLE"));
    EXPECT_EQ(field("phone")->value(), phone);
    EXPECT_EQ(field("email")->value(), email);
    if (alert()) {
      ASSERT_TRUE(screens.driver().tap("1"));
    }
    EXPECT_EQ(rootScene(), kHomeNavigationScene);
  }
  // No refused registration may leave a signed-in user.
  EXPECT_FALSE(plexa::User::current());
}

TEST_F(SignUpScreensTest, WithoutTheUserServiceDoneDoesNothing) {
  openSignUp();
  // With no user service, tapping done shows no HUD, no alert and sends nothing.
  host->userService = nullptr;
  fill(validValues());
  ASSERT_TRUE(screens.driver().tap("doneButton"));
  EXPECT_TRUE(platform::ProgressHUD::allHUDs(*host->view()).empty());
  EXPECT_EQ(alert(), nullptr);
  EXPECT_TRUE(sent().empty());
}

TEST_F(SignUpScreensTest, KeyboardMovesTheHeader) {
  openSignUp();
  platform::NotificationCenter::defaultCenter().post(platform::Keyboard::willShowNotification);
  screens.settle();
  const auto bar = host->navigationController()->navigationBar().frame();
  // With the keyboard up, the header shrinks to the navigation bar's bottom edge and switches to
  // the smaller image. Hiding the keyboard restores 300 and the sign-in image.
  EXPECT_EQ(host->heightConstraint->constant(), bar.height() + bar.origin.y);
  EXPECT_EQ(host->headerImage->imageName(), "history_header");
  platform::NotificationCenter::defaultCenter().post(platform::Keyboard::willHideNotification);
  screens.settle();
  EXPECT_EQ(host->heightConstraint->constant(), 300);
  EXPECT_EQ(host->headerImage->imageName(), "signin_header");
}

TEST_F(SignUpScreensTest, LogFileNeverHoldsPasswordsOrTokens) {
  // Logging to file is on before the flow starts, so registration, sign-in and the later token
  // request are all written.
  plexa::LogConfig::default_()->setWriteToFile(true);
  openSignUp();
  fill(validValues());
  ASSERT_TRUE(screens.driver().tap("doneButton"));
  ASSERT_TRUE(settleUntil([&] { return rootScene() == "ScanNavigationController"; }));
  // A second explicit sign-in runs after the sign-up's own three requests. The test waits until at
  // least five requests have gone out.
  auth->signIn("ada@halvane.example", "Pa55-word-in-the-clear", std::string("halvane"), [](auto) {});
  ASSERT_TRUE(settleUntil([&] { return sent().size() >= 5; }));
  screens.settle();
  const auto status = plexa::AuthStatus::current();
  ASSERT_TRUE(status && status->accessToken().value());
  std::ifstream file(plexa::LogConfig::default_()->logPath());
  // Reads the whole log file. The extra parentheses keep the declaration from being parsed as a
  // function.
  const std::string log((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.find("Pa55-word-in-the-clear"), std::string::npos);
  EXPECT_EQ(log.find(*status->accessToken().value()), std::string::npos);
  EXPECT_EQ(log.find("Bearer "), std::string::npos);
  // A refresh token is checked only when the status holds one.
  if (const auto refresh = status->refreshToken().value()) {
    EXPECT_EQ(log.find(*refresh), std::string::npos);
  }
}

// Drives the separate two-step sign-up flow. It is presented modally from the storyboard over a
// plain root rather than reached from the welcome screen.
class TwoStepSignUpTest : public SignUpScreensTest {
 protected:
  // Step 1 in its navigation screen, presented over a plain root.
  void presentFlow() {
    root = std::make_shared<platform::ViewController>();
    root->setTitle("Root");
    screens.show(root);
    // Fails the ASSERT below if the storyboard scene is not a navigation controller.
    flow = std::dynamic_pointer_cast<platform::NavigationController>(mainStoryboard()->instantiateViewController("SignUpNavigationController"));
    ASSERT_TRUE(flow);
    root->present(flow, true);
    screens.settle();
    // Step one is the navigation controller's root; step two is pushed on top of it.
    first = std::dynamic_pointer_cast<SignUpViewController>(flow->viewControllers().front());
    ASSERT_TRUE(first);
  }
  // The keyboard rising to a height of 267.
  static void raiseKeyboard() {
    // The end frame's height, 267, is the value the step screens copy into their constraints.
    platform::Notification show{platform::Keyboard::willShowNotification, {}, nullptr,
                                {{platform::Keyboard::frameEndUserInfoKey, platform::Rect(0, 400, 375, 267)}}};
    platform::NotificationCenter::defaultCenter().post(show);
  }

  std::shared_ptr<platform::ViewController> root;
  std::shared_ptr<platform::NavigationController> flow;
  std::shared_ptr<SignUpViewController> first;
};

TEST_F(TwoStepSignUpTest, ContinueSubmitAndTheBusinessAnswers) {
  presentFlow();
  EXPECT_EQ(first->title(), localized("SIGNUP_TITLE"));
  EXPECT_TRUE(first->passwordTextField->isSecureTextEntry());
  EXPECT_EQ(first->emailTextField->placeholder(), localized("SIGNUP_EMAIL_HINT"));
  EXPECT_EQ(first->continueButton->title(), buttonTitle("SIGNUP_CONTINUE_BUTTON"));

  // Continue with both fields empty.
  ASSERT_TRUE(screens.driver().tap(buttonTitle("SIGNUP_CONTINUE_BUTTON")));
  auto second = std::dynamic_pointer_cast<NextSignUpViewController>(flow->viewControllers().back());
  ASSERT_TRUE(second);
  EXPECT_EQ(platform::topOfWindow(*screens.window()).content, second.get());
  EXPECT_EQ(second->signUpButton->title(), buttonTitle("SIGNUP_SUBMIT_BUTTON"));
  EXPECT_EQ(second->termsButton->title(), localized("SIGNUP_TERMS"));

  // The business field never takes the keyboard: Return in the last name opens the answers.
  EXPECT_FALSE(second->textFieldShouldBeginEditing(*second->businessTextField));
  ASSERT_NE(alert(), nullptr);
  ASSERT_TRUE(screens.driver().tap(localized("SIGNUP_ANSWER_MARKETING")));
  EXPECT_EQ(second->businessTextField->text(), localized("SIGNUP_ANSWER_MARKETING"));
  ASSERT_TRUE(screens.driver().pressReturn(localized("SIGNUP_LASTNAME_HINT")));
  ASSERT_NE(alert(), nullptr);
  EXPECT_EQ(alert()->title(), localized("SIGNUP_QUESTION"));
  std::vector<std::string> answers;
  for (const auto& action : alert()->actions()) answers.push_back(action->title());
  // The five answers come in this fixed order, with "other" last.
  EXPECT_EQ(answers, (std::vector<std::string>{localized("SIGNUP_ANSWER_MAINTENANCE"), localized("SIGNUP_ANSWER_MARKETING"),
                                               localized("SIGNUP_ANSWER_PRODUCTION"), localized("SIGNUP_ANSWER_SECURITY"),
                                               localized("SIGNUP_ANSWER_OTHER")}));
  ASSERT_TRUE(screens.driver().tap(localized("SIGNUP_ANSWER_OTHER")));
  EXPECT_EQ(second->businessTextField->text(), localized("SIGNUP_ANSWER_OTHER"));

  // Keyboard on step 2 raises the bottom by its height.
  raiseKeyboard();
  // On step two the bottom constant is +267, while step one uses -267 for the same keyboard. The
  // top becomes 64 minus the header height.
  EXPECT_EQ(second->bottomConstraintLayout->constant(), 267);
  EXPECT_EQ(second->topConstraintLayout->constant(), 64 - second->heightHeaderConstraintLayout->constant());

  ASSERT_TRUE(screens.driver().tap(buttonTitle("SIGNUP_SUBMIT_BUTTON")));
  // Submit dismisses the whole presented flow and sends no request.
  EXPECT_EQ(root->presentedViewController(), nullptr);
  EXPECT_TRUE(sent().empty());
}

TEST_F(TwoStepSignUpTest, StepOneKeyboardAndReturnKeys) {
  presentFlow();
  raiseKeyboard();
  // Keyboard up: bottom -267, top 64 minus the header height. Keyboard down: bottom -100 and top
  // 0.
  EXPECT_EQ(first->bottomViewConstraint->constant(), -267);
  EXPECT_EQ(first->topViewContraint->constant(), 64 - first->headerHeightConstraint->constant());
  platform::NotificationCenter::defaultCenter().post(platform::Keyboard::willHideNotification);
  EXPECT_EQ(first->bottomViewConstraint->constant(), -100);
  EXPECT_EQ(first->topViewContraint->constant(), 0);

  // Return in the password field acts like continue and pushes step two without sending anything.
  ASSERT_TRUE(screens.driver().pressReturn(localized("SIGNUP_PASSWORD_HINT")));
  EXPECT_NE(std::dynamic_pointer_cast<NextSignUpViewController>(flow->viewControllers().back()), nullptr);
  EXPECT_TRUE(sent().empty());
}

}  // namespace sign_up_screens_tests
