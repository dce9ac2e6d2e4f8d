// The profile screen against the loopback platform: names saved and
// refused, the avatar uploaded and refused, logging out, and the header
// picture by tenant.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Application/Account/AccountTexts.h"
#include "Application/Profil/ProfilViewController.h"
#include "HVProfilViewController.h"
#include "app/tests/AccountTestSupport.h"
#include "modules/common/AvatarButton.h"
#include "modules/common/ErrorTexts.h"
#include "platform/media/Image.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/FloatingLabelTextField.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Pickers.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/PushNotifications.h"
#include "platform/ui/ScreenDescriber.h"
#include "services/common/Keychain.h"
#include "services/common/tests/TestHome.h"

namespace {

using halvane::localized;
using halvane::test::AccountScreenTest;

// Fixture that signs in a user whose avatar lies on the loopback peer, then opens the profile
// scene in a navigation controller presented over an empty root view controller, so each test
// begins on a settled profile screen.
class ProfilScreenTest : public AccountScreenTest {
 protected:
  void SetUp() override {
    AccountScreenTest::SetUp();
    auto me = halvane::test::accountUser();
    // The avatar href comes from peer.url, so any fetch of the picture goes to the loopback
    // server.
    me["avatar"] = {{"href", peer.url("/files/avatars/ada.jpg")}};
    // The fixtures are registered before signIn, so the user queries made from then on get these
    // answers; updateUser always answers with Grace Hopper, whatever names were sent.
    peer.fixtures("user", {{"me", me},
                           {"updateUser", {{"user", halvane::test::accountUser("Grace", "Hopper")}}},
                           {"changePassword", {{"success", true}}}});
    signIn();
    root = std::make_shared<platform::ViewController>();
    screens.show(root);
    // A fatal assertion in SetUp skips the test body, so every test can use screen without
    // checking it for null.
    auto navigation = scene<platform::NavigationController>(halvane::kProfilNavigationScene);
    ASSERT_TRUE(navigation);
    // The first entry of viewControllers is the root of the navigation stack; the cast fails, and
    // the assertion below stops the test, if that root is not the HV subclass.
    screen = std::dynamic_pointer_cast<halvane::HVProfilViewController>(navigation->viewControllers().front());
    ASSERT_TRUE(screen);
    root->present(navigation, false);
    // Lets the presentation finish before any test taps or reads the screen.
    screens.settle();
  }
  // Clears both fields, found by their localized hints, first name then last name; an empty name
  // is left cleared and nothing is typed into that field.
  void rename(const std::string& first, const std::string& last) {
    for (const auto& [hint, text] : {std::pair{"PROFILE_FIRST_NAME_HINT", first}, std::pair{"PROFILE_LAST_NAME_HINT", last}}) {
      ASSERT_TRUE(screens.driver().clear(localized(hint)));
      if (!text.empty()) {
        ASSERT_TRUE(screens.driver().type(localized(hint), text));
      }
    }
  }
  // Writes an 8x8 PNG whose 256 RGBA bytes are all 90 (alpha included) to picked.png in the
  // fixture's home, replacing the file on each call.
  std::filesystem::path picture() const {
    std::vector<std::uint8_t> rgba(8 * 8 * 4, 90);
    const auto png = platform::Image::fromRGBA(8, 8, std::move(rgba))->pngData();
    const auto path = screens.home() / "picked.png";
    // The unnamed ofstream is closed at the end of this statement, so the file is complete before
    // its path is returned.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(png->data()), static_cast<std::streamsize>(png->size()));
    return path;
  }
  std::shared_ptr<platform::ViewController> root;
  std::shared_ptr<halvane::HVProfilViewController> screen;
};

TEST_F(ProfilScreenTest, ShowsTheUserAndSavesItsNames) {
  EXPECT_TRUE(shows("label \"Ada Lovelace\""));
  EXPECT_TRUE(shows("field \"" + localized("PROFILE_FIRST_NAME_HINT") + "\" text=\"Ada\""));
  EXPECT_TRUE(shows("button \"" + halvane::buttonTitle("PROFILE_BUTTON") + "\""));
  // The HV screen shows the plain header picture; the generic screen's pick by tenant is tested in
  // ProfilHeader below.
  EXPECT_EQ(screen->headerImageView->imageName(), "history_header");
  ASSERT_TRUE(screen->userService);

  // Both names empty: the first name gets the focus, nothing is sent.
  rename("", "");
  ASSERT_TRUE(screens.driver().tap(halvane::buttonTitle("PROFILE_BUTTON")));
  // Only the first field takes the focus, although both names are empty.
  EXPECT_TRUE(screen->firstNameTextField->isEditing());
  EXPECT_FALSE(screen->lastNameTextField->isEditing());
  EXPECT_FALSE(contains(sent(), "UpdateFullUser@halvane"));

  rename("Grace", "Hopper");
  // Return on the last-name field submits the form just as the button does.
  ASSERT_TRUE(screens.driver().pressReturn(localized("PROFILE_LAST_NAME_HINT")));
  waitForOverlay(*screen);
  EXPECT_TRUE(contains(sent(), "UpdateFullUser@halvane"));
  // The names are looked for with their quotes, so they must appear as JSON strings among the
  // mutation's variables.
  const auto input = variablesOf("UpdateFullUser").dump();
  EXPECT_NE(input.find("\"Grace\""), std::string::npos) << input;
  EXPECT_NE(input.find("\"Hopper\""), std::string::npos) << input;
  // The current user now carries the names from the server's answer, which the fixture makes Grace
  // Hopper.
  EXPECT_EQ(plexa::User::current()->firstName(), "Grace");
  EXPECT_TRUE(shows("label \"Grace Hopper\""));
  EXPECT_EQ(alert(), nullptr);
}

TEST_F(ProfilScreenTest, RefusedNamesComeBackOffTheUser) {
  // Only the next request to the user endpoint gets this GraphQL error, typed as forbidden; later
  // requests fall back to the fixtures.
  peer.script("/user/graphql/",
              {{"times", 1},
               {"json", {{"data", nullptr},
                         {"errors", nlohmann::json::array({{{"message", "no"},
                                                            {"extensions", {{"type", "rq:type#forbidden-exception"}}}}})}}}});
  rename("Grace", "Hopper");
  ASSERT_TRUE(screens.driver().tap(halvane::buttonTitle("PROFILE_BUTTON")));
  waitForOverlay(*screen);
  ASSERT_NE(alert(), nullptr);
  EXPECT_EQ(alert()->alertTitle(), "Error");
  ASSERT_TRUE(alert()->message());
  // rfind at position 0 is a starts-with test; the second check requires the message to end in a
  // period.
  EXPECT_EQ(alert()->message()->rfind("An error occured : ", 0), 0u);
  EXPECT_EQ(alert()->message()->back(), '.');
  ASSERT_EQ(alert()->displayedActions().size(), 1u);
  EXPECT_EQ(alert()->displayedActions()[0]->title(), "OK");
  ASSERT_TRUE(screens.driver().tap("OK"));
  // After the alert is dismissed, both the stored user and the form are back to the names from
  // before the refused edit.
  EXPECT_EQ(plexa::User::current()->firstName(), "Ada");
  EXPECT_EQ(plexa::User::current()->lastName(), "Lovelace");
  EXPECT_EQ(screen->firstNameTextField->text(), "Ada");
  EXPECT_TRUE(shows("label \"Ada Lovelace\""));
}

TEST_F(ProfilScreenTest, AvatarUploadedOrPutBack) {
  auto user = plexa::User::current();
  // Accepted: the picture shows at once and goes to the store.
  ASSERT_TRUE(screens.driver().tap("profil_avatar"));
  ASSERT_TRUE(screens.driver().pick(picture().string()));
  // Picking the picture closes the picker right away.
  EXPECT_FALSE(dynamic_cast<platform::ImagePickerController*>(platform::topOfWindow(*screens.window()).screen));
  ASSERT_TRUE(user->downloadedAvatar());
  const auto picked = user->downloadedAvatar();
  // Both the upload to the store endpoint and a fresh Me query must be sent; their order is not
  // checked.
  EXPECT_TRUE(settleUntil([&] { return contains(sent(), "/store/graphql/"); }));
  EXPECT_TRUE(settleUntil([&] { return contains(sent(), "Me@halvane"); }));
  EXPECT_EQ(alert(), nullptr);
  EXPECT_TRUE(screen->profilImageButton->image());

  // Refused: the earlier picture comes back, with the server's texts.
  peer.script("/store/graphql/", {{"times", 1}, {"status", 500}, {"body", "down"}});
  // The upload waits until the new picture has been seen on screen.
  peer.hold("/store/graphql/");
  const auto buttonBefore = screen->profilImageButton->image();
  ASSERT_TRUE(screens.driver().tap("profil_avatar"));
  ASSERT_TRUE(screens.driver().pick(picture().string()));
  // While the upload is held, the user already has the newly picked picture.
  EXPECT_NE(user->downloadedAvatar(), picked);
  peer.release("/store/graphql/");
  EXPECT_TRUE(settleUntil([&] { return alert() != nullptr; }));
  // Once the refusal arrives, the user's avatar is the picture accepted earlier.
  EXPECT_EQ(user->downloadedAvatar(), picked);
  // Only the presence of a button image is compared, before and after.
  EXPECT_EQ(screen->profilImageButton->image().has_value(), buttonBefore.has_value());
  EXPECT_EQ(alert()->alertTitle(), localized("ERROR_UNKNOWN_TITLE"));
  ASSERT_TRUE(screens.driver().tap("1"));

  // A result without a crop closes the picker and changes nothing.
  ASSERT_TRUE(screens.driver().tap("profil_avatar"));
  auto* picker = dynamic_cast<platform::ImagePickerController*>(platform::topOfWindow(*screens.window()).screen);
  ASSERT_NE(picker, nullptr);
  EXPECT_TRUE(picker->allowsEditing());
  EXPECT_EQ(picker->sourceType(), platform::ImagePickerControllerSourceType::photoLibrary);
  // Only originalImage is set, so the result carries no crop; the delegate method is called
  // directly on the open picker.
  platform::ImagePickerInfo original;
  original.originalImage = *picked;
  // The request count taken here shows that the call below sends nothing.
  const auto sentBefore = peer.requests().size();
  screen->didFinishPickingMediaWithInfo(*picker, original);
  screens.settle();
  EXPECT_FALSE(dynamic_cast<platform::ImagePickerController*>(platform::topOfWindow(*screens.window()).screen));
  EXPECT_EQ(user->downloadedAvatar(), picked);
  EXPECT_EQ(peer.requests().size(), sentBefore);
}

// Logging out asks first. Confirmed, it either takes the session off the
// device or says it could not: with the keychain or the defaults refusing,
// the error alert shows, the person stays signed in as the stored state
// says, and the identity server is not told.
TEST_F(ProfilScreenTest, LogoutAsksFirst) {
  // Set so the cases can check that the crash recorder keeps this identifier until the sign-out
  // goes through.
  platform::CrashRecorder::shared().setUserIdentifier(std::string("rq:user:halvane#42"));
  const auto defaultsFile = screens.home() / "defaults.json";
  enum class Refusing { nothing, keychain, defaults };
  struct Case {
    const char* name;
    bool confirm;
    Refusing refusing;
  };
  // Confirmed with nothing refusing comes last, because it signs out; each earlier case needs the
  // signed-in state, and the checks after the loop read its result.
  const std::vector<Case> cases = {
      {"not confirmed", false, Refusing::nothing},
      {"the keychain refuses", true, Refusing::keychain},
      {"the defaults refuse", true, Refusing::defaults},
      {"confirmed", true, Refusing::nothing},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(screens.driver().tap("profil_options"));
    ASSERT_NE(alert(), nullptr);
    EXPECT_EQ(alert()->preferredStyle(), platform::AlertControllerStyle::actionSheet);
    ASSERT_TRUE(screens.driver().tap(localized("PROFILE_ACTION_MENU_LOGOUT")));
    ASSERT_NE(alert(), nullptr);
    EXPECT_EQ(alert()->alertTitle(), localized("LOGOUT_ALERT_TITLE"));
    {
      std::optional<plexa::testing::RefusingKeychain> refusingKeychain;
      std::optional<plexa::testing::RefusingDefaults> refusingDefaults;
      if (c.refusing == Refusing::keychain) refusingKeychain.emplace();
      if (c.refusing == Refusing::defaults) refusingDefaults.emplace(defaultsFile);
      ASSERT_TRUE(screens.driver().tap(localized(c.confirm ? "COMMON_DIALOG_YES_BUTTON" : "COMMON_DIALOG_NO_BUTTON")));
      screens.settle();
    }
    // Covers the declined case and both refused cases; only the refused ones show the error alert.
    if (!c.confirm || c.refusing != Refusing::nothing) {
      if (c.refusing != Refusing::nothing) {
        ASSERT_NE(alert(), nullptr);
        EXPECT_EQ(alert()->alertTitle(), localized("ERROR_UNKNOWN_TITLE"));
        ASSERT_TRUE(screens.driver().tap("1"));
      }
      EXPECT_EQ(alert(), nullptr);
      // Still signed in, on the profile, in memory and on the device alike.
      EXPECT_TRUE(plexa::User::current());
      EXPECT_TRUE(plexa::AuthStatus::current());
      EXPECT_TRUE(shows("screen HVProfilViewController"));
      EXPECT_EQ(platform::CrashRecorder::shared().userIdentifier(), "rq:user:halvane#42");
      for (const auto* item : {"Authorization", "Authorization-expire", "Authorization-refresh", "Authorization-refresh-expire"}) {
        EXPECT_TRUE(plexa::standardKeychain()->string(item).value()) << item;
      }
      // Reads the defaults file afresh, so the stored state on the device is checked as well as
      // the in-memory value checked below.
      platform::UserDefaults stored(defaultsFile);
      EXPECT_EQ(stored.string("PXData_email"), "user@halvane.test");
      EXPECT_EQ(stored.string("PXData_id"), "rq:user:halvane#42");
      EXPECT_EQ(plexa::PXUserDefaults::value(plexa::User::Keys::email), "user@halvane.test");
    }
  }
  // After the loop, the last case has removed the user, the refresh token, the stored email and
  // the crash identifier.
  EXPECT_FALSE(plexa::User::current());
  EXPECT_FALSE(plexa::standardKeychain()->string("Authorization-refresh").value());
  EXPECT_FALSE(platform::UserDefaults(defaultsFile).string("PXData_email"));
  EXPECT_EQ(platform::CrashRecorder::shared().userIdentifier(), "");
  const auto logout = "/auth/realms/halvane/protocol/openid-connect/logout";
  EXPECT_TRUE(settleUntil([&] { return contains(sent(), logout); }));
  // Only the sign-out that took the session off the device told the identity server.
  EXPECT_EQ(std::ranges::count(sent(), std::string(logout)), 1);
  // Signing out also dismisses the profile navigation from the root.
  EXPECT_EQ(root->presentedViewController(), nullptr);
}

TEST_F(ProfilScreenTest, OptionsOpenThePasswordChange) {
  ASSERT_TRUE(screens.driver().tap("profil_options"));
  ASSERT_TRUE(screens.driver().tap(localized("PROFILE_ACTION_MENU_PASSWORD")));
  EXPECT_TRUE(shows("screen HVChangePasswordViewController"));
  // Back pops the password screen, then profil_back dismisses the whole profile navigation.
  ASSERT_TRUE(screens.driver().back());
  ASSERT_TRUE(screens.driver().tap("profil_back"));
  EXPECT_EQ(root->presentedViewController(), nullptr);
}

// Uses its own ScreenFixture, with the standard defaults in a file under its home; the current
// user is forgotten before and after, so no other test sees the users made here.
TEST(ProfilHeader, PictureByTenantOnTheGenericScreen) {
  platform::test::ScreenFixture screens;
  platform::UserDefaults::setStandard(std::make_shared<platform::UserDefaults>(screens.home() / "defaults.json"));
  plexa::detail::forgetCurrentUser();
  struct Case {
    std::optional<std::string> id;
    std::string header;
  };
  // A user without an id gets the public header; one with an id gets the business header.
  for (const auto& c : std::vector<Case>{{std::nullopt, "history_header_public"}, {"rq:user:acme#7", "history_header_business"}}) {
    auto user = plexa::User::init(c.id, "someone@example.com", std::make_shared<plexa::Organization>("Org"));
    user->setFirstName("Some");
    user->save();
    auto screen = std::make_shared<halvane::ProfilViewController>();
    screens.show(std::make_shared<platform::NavigationController>(screen));
    screens.settle();
    EXPECT_EQ(screen->headerImageView->imageName(), c.header);
    // A missing last name counts as empty text.
    EXPECT_EQ(screen->profilNameLabel->text(), "Some ");
    // Clearing the user lets the next case save its own.
    user->clear();
  }
  plexa::detail::forgetCurrentUser();
}

}  // namespace
