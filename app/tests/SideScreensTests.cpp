// The about screens, the tutorial and the upgrade page made through the
// container: versions, links with and without a system handler, the terms
// sheet, the tutorial's pages and buttons, and the upgrade page in the
// scan pager.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

#include <nlohmann/json.hpp>

#include "Application/Account/AboutViewController.h"
#include "Application/Account/AccountTexts.h"
#include "Application/Account/SideScreenRules.h"
#include "Application/Account/TutorialViewController.h"
#include "Application/Account/UpgradeAccountViewController.h"
#include "Components/SwipeNavigation/SwipeNavigationViewController.h"
#include "HVAboutViewController.h"
#include "modules/common/ErrorTexts.h"
#include "modules/common/LargeButton.h"
#include "modules/common/WebViewViewController.h"
#include "ombrix/SalvexWrapper.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/TextCase.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Controls.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ScreenDescriber.h"
#include "storyboards/MainStoryboard.h"
#include "tests/ScanScreensFixture.h"
#include "tests/StandInStoryboards.h"

namespace side_screens_tests {

using namespace halvane;

// Fixture for the about, tutorial and upgrade screens. SetUp keeps the main bundle as shipped, and
// TearDown puts it back and drops any handler check a test set, so a bundle or link check set in
// one test never reaches the next.
class SideScreensTest : public test::ScanScreensTest {
 protected:
  void SetUp() override {
    ScanScreensTest::SetUp();
    // Taken before any test swaps the bundle. useBundle always reads the texts from this bundle,
    // so repeated calls each start from the shipped texts instead of piling up earlier
    // replacements.
    shippedBundle = platform::Bundle::main();
  }
  void TearDown() override {
    // Drops a check that makes the system refuse links, so later tests see links go to the system
    // again.
    platform::Application::setHandlerCheck(nullptr);
    platform::Bundle::setMain(shippedBundle);
    ScanScreensTest::TearDown();
  }

  // A main bundle with these info values and the shipped texts, some of
  // them replaced.
  void useBundle(platform::Bundle::Info info, const std::map<std::string, std::string>& mainTexts = {},
                 const std::map<std::string, std::string>& customerTexts = {}) {
    // The tables are written under the test home and overwritten on each call, so only the last
    // useBundle of a test counts.
    const auto resources = screens.home() / "resources";
    std::filesystem::create_directories(resources / "strings" / "en");
    // The Localizable table takes mainTexts and the Halvane table takes customerTexts. Each is the
    // shipped JSON with the given keys set. A key missing from the shipped table is added, not
    // refused.
    for (const auto& [table, replaced] : {std::pair{std::string("Localizable"), mainTexts}, std::pair{std::string("Halvane"), customerTexts}}) {
      std::ifstream shipped(shippedBundle->resourcePath() / "strings" / "en" / (table + ".json"));
      auto texts = nlohmann::json::parse(shipped);
      for (const auto& [key, text] : replaced) texts[key] = text;
      std::ofstream(resources / "strings" / "en" / (table + ".json")) << texts.dump();
    }
    // The new bundle replaces the main one until TearDown restores shippedBundle.
    platform::Bundle::setMain(std::make_shared<platform::Bundle>(std::move(info), resources));
  }

  // A screen of "Main" made through the container, on screen in a navigation screen.
  template <class Screen>
  std::shared_ptr<Screen> showScene(const std::string& identifier) {
    // A scene of another class casts to null. The caller's ASSERT_TRUE then fails the test instead
    // of dereferencing it.
    auto screen = std::dynamic_pointer_cast<Screen>(screens.storyboard("Main")->instantiateViewController(identifier));
    if (!screen) return nullptr;
    // Kept in the fixture so the navigation screen outlives this call. Each call replaces the one
    // shown before.
    navigation = std::make_shared<platform::NavigationController>(screen);
    screens.show(navigation);
    // Lets appearance and layout run before the caller reads labels or buttons.
    settle();
    return screen;
  }
  platform::ViewController* top() const { return platform::topOfWindow(*screens.window()).content; }
  platform::AlertController* alert() const { return platform::topOfWindow(*screens.window()).alert; }
  std::string shownWebPage() const {
    auto* web = dynamic_cast<WebViewViewController*>(top());
    // A marker text when the top screen is no web page or has no URL, so a comparison with a link
    // fails readably.
    return web && web->url() ? *web->url() : std::string("<no web page>");
  }

  std::shared_ptr<const platform::Bundle> shippedBundle;
  // Holds the shown navigation screen. UpgradePageTest fills it with the scan navigation screen.
  std::shared_ptr<platform::NavigationController> navigation;
};

TEST_F(SideScreensTest, AboutShowsTheVersionsOfTheAppAndTheEngine) {
  // Checked first because the expected label below spells this engine version.
  EXPECT_EQ(ombrix::SalvexWrapper::getVersion(), "1.1.3");
  struct Case {
    platform::Bundle::Info info;
    std::string appVersion;
  };
  // The short version is followed by the build in parentheses, and each part is empty when its key
  // is missing. For example, only CFBundleVersion 12 gives "(12)" and an empty info gives "()".
  const std::vector<Case> cases{
      {{{"CFBundleShortVersionString", "1.4.0"}, {"CFBundleVersion", "12"}}, "1.4.0(12)"},
      {{{"CFBundleVersion", "12"}}, "(12)"},
      {{}, "()"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.appVersion);
    // The positional format puts the app version at %1$@ and the engine version at %2$@, so the
    // label text can be matched exactly.
    useBundle(c.info, {{"ABOUT_VERSION", "App %1$@, engine %2$@"}});
    auto about = showScene<HVAboutViewController>("HVAboutViewController");
    ASSERT_TRUE(about);
    EXPECT_EQ(about->versionLabel->text(), "App " + c.appVersion + ", engine 1.1.3");
  }
}

TEST_F(SideScreensTest, CustomerAboutScreenTakesTheCustomerTextsAndHidesTheTutorial) {
  auto about = showScene<HVAboutViewController>("HVAboutViewController");
  ASSERT_TRUE(about);
  EXPECT_EQ(about->title(), localized("ABOUT_TITLE"));
  EXPECT_FALSE(about->hasOpaqueNavigationBar());
  EXPECT_TRUE(about->readTutorialButton->isHidden());
  EXPECT_TRUE(about->separatorLabel->isHidden());
  EXPECT_EQ(about->rightLabel->text(), halvaneText("ABOUT_VEXTRA_RIGHT"));
  const auto shown = screens.describe();
  EXPECT_EQ(shown.find(localized("ABOUT_READ_TUTORIAL")), std::string::npos) << shown;
  EXPECT_NE(shown.find(localized("ABOUT_CONTACT_US")), std::string::npos) << shown;
  EXPECT_EQ(about->contactUsButton->titleColor(platform::ControlState::normal), platform::Color(6.0 / 255, 72.0 / 255, 112.0 / 255, 1));

  // Contact: a mail to the customer's address, the address as the link's path.
  ASSERT_TRUE(screens.driver().tap("contactUsButton"));
  // Exactly one link so far. Later counts build on this.
  ASSERT_EQ(opened->links, std::vector<std::string>{"mailto:" + halvaneText("ABOUT_CONTACT_US_EMAIL")});
  // A social page the system can open goes to the system.
  ASSERT_TRUE(screens.driver().tap("linkedinButton"));
  EXPECT_EQ(opened->links.back(), halvaneText("ABOUT_LINKEDIN_URL"));
  // One it cannot open goes to the web page screen.
  platform::Application::setHandlerCheck([](const std::string&) { return false; });
  ASSERT_TRUE(screens.driver().tap("twitterButton"));
  EXPECT_EQ(shownWebPage(), halvaneText("ABOUT_TWITTER_URL"));
  EXPECT_EQ(opened->links.size(), 2u);
  // Pops the web page so the next tap finds the about screen's buttons again.
  ASSERT_TRUE(screens.driver().back());
  // The web site always opens in the web page screen.
  ASSERT_TRUE(screens.driver().tap("visitButton"));
  EXPECT_EQ(shownWebPage(), halvaneText("ABOUT_WEB_SITE_URL"));
  ASSERT_TRUE(screens.driver().back());

  // The terms sentence opens the sheet; its first action the terms page.
  const auto& sentence = about->conditionLabel->attributedText();
  ASSERT_TRUE(sentence);
  // One run for the terms word and one for the privacy word.
  EXPECT_EQ(sentence->runs.size(), 2u);
  ASSERT_TRUE(screens.driver().tap("conditionLabel"));
  ASSERT_NE(alert(), nullptr);
  std::vector<std::string> actions;
  // The titles are collected in display order: terms, privacy, then cancel.
  for (const auto& action : alert()->actions()) actions.push_back(action->title());
  EXPECT_EQ(actions, (std::vector<std::string>{halvaneText("SIGNIN_TERMS_BLUE_WORD"), halvaneText("SIGNIN_PRIVACY_BLUE_WORD"),
                                               localized("COMMON_DIALOG_CANCEL_BUTTON")}));
  ASSERT_TRUE(screens.driver().tap(halvaneText("SIGNIN_TERMS_BLUE_WORD")));
  EXPECT_EQ(shownWebPage(), halvaneText("SIGNIN_TERMS_LINK"));
}

TEST_F(SideScreensTest, GenericAboutScreenLinksAndPlainSentences) {
  // The terms word appears only capitalised: the sentence stays plain.
  useBundle({}, {{"SIGNIN_TERMS_PRIVACY_MESSAGE", "Read our Terms and our privacy policy."},
                 {"SIGNIN_TERMS_BLUE_WORD", "Terms"},
                 {"SIGNIN_PRIVACY_BLUE_WORD", "Privacy policy"},
                 {"ABOUT_YOUTUBE_URL", "not a link"},
                 {"ABOUT_CONTACT_US_EMAIL", "team contact@vextra.example"}});
  // The generic about screen, unlike the customer one, shows the tutorial button and the shipped
  // right text.
  auto about = showScene<AboutViewController>("AboutViewController");
  ASSERT_TRUE(about);
  EXPECT_FALSE(about->readTutorialButton->isHidden());
  EXPECT_EQ(about->rightLabel->text(), localized("ABOUT_VEXTRA_RIGHT"));
  // "Privacy policy" does not match the lower-case "privacy policy" in the sentence. Because one
  // word is missing, the whole sentence stays plain, with no runs, no interaction and no tap
  // recognizer.
  EXPECT_FALSE(about->conditionLabel->attributedText());
  EXPECT_FALSE(about->conditionLabel->isUserInteractionEnabled());
  EXPECT_TRUE(about->conditionLabel->gestureRecognizers().empty());

  // A text that forms no URL opens nothing and leaves the about screen on top.
  ASSERT_TRUE(screens.driver().tap("youtubeButton"));
  EXPECT_TRUE(opened->links.empty());
  EXPECT_EQ(top(), about.get());
  ASSERT_TRUE(screens.driver().tap("contactUsButton"));
  // The space in the address is percent-encoded as %20 in the mailto link.
  EXPECT_EQ(opened->links, std::vector<std::string>{"mailto:team%20contact@vextra.example"});
}

TEST_F(SideScreensTest, TutorialPagesAndButtons) {
  // The tutorial is presented over a plain root so that skip can be checked by the root no longer
  // presenting anything.
  auto root = std::make_shared<test::TitledScreen>("Settings");
  screens.show(root);
  auto tutorial = std::dynamic_pointer_cast<TutorialViewController>(screens.storyboard("Main")->instantiateViewController("TutorialViewController"));
  ASSERT_TRUE(tutorial);
  root->present(tutorial, true);
  settle();
  ASSERT_EQ(tutorial->pages.size(), 4u);
  ASSERT_EQ(tutorial->pageScreens().size(), 4u);
  const auto lang = localized("LANG_CODE");
  // Only the first page's image name carries the language code suffix.
  EXPECT_EQ(tutorial->pageScreens()[0]->tutoImageView->imageName(), "tutorial_page1_" + lang);
  EXPECT_EQ(tutorial->pageScreens()[2]->tutoImageView->imageName(), "tutorial_page3");
  EXPECT_EQ(tutorial->pageScreens()[3]->titleLabel->text(), localized("TUTORIAL_PAGE4_TITLE"));
  // Pages sit side by side one scroll width apart. With a width of 320, page 1 starts at x 320 and
  // the content is 1280 wide.
  const double width = tutorial->scrollView->frame().width();
  EXPECT_EQ(tutorial->pageScreens()[1]->view()->frame().origin.x, width);
  EXPECT_EQ(tutorial->scrollView->contentSize().width, 4 * width);

  const auto skip = platform::uppercased(localized("TUTORIAL_SKIP_BUTTON"));
  const auto start = platform::uppercased(localized("TUTORIAL_START_BUTTON"));
  // Three taps move the tutorial from page 0 to page 3.
  for (int page = 1; page <= 3; ++page) {
    ASSERT_TRUE(screens.driver().tap("next_button"));
    EXPECT_EQ(tutorial->currentPage, page);
  }
  // On the last page the next button and its icon hide, skip turns into start, and the skip
  // button's trailing constraint replaces the next button's leading one.
  EXPECT_TRUE(tutorial->nextButton->isHidden());
  EXPECT_TRUE(tutorial->iconNext->isHidden());
  EXPECT_EQ(tutorial->skipButton->title(), start);
  EXPECT_FALSE(tutorial->leadingNextButtonConstraint->isActive());
  EXPECT_TRUE(tutorial->trailingSkipButtonConstraint->isActive());
  // Next on the last page does nothing.
  tutorial->showNextPage();
  EXPECT_EQ(tutorial->currentPage, 3);

  // A swipe back to the third page brings the next button back.
  ASSERT_TRUE(screens.driver().swipePager("right"));
  EXPECT_EQ(tutorial->currentPage, 2);
  EXPECT_FALSE(tutorial->nextButton->isHidden());
  EXPECT_FALSE(tutorial->iconNext->isHidden());
  EXPECT_EQ(tutorial->skipButton->title(), skip);
  EXPECT_TRUE(tutorial->leadingNextButtonConstraint->isActive());
  EXPECT_FALSE(tutorial->trailingSkipButtonConstraint->isActive());

  // Where a settled scroll lands.
  for (const auto& [offset, page] : std::vector<std::pair<double, int>>{{1.5 * width, 1}, {0, 0}, {-30, 0}}) {
    tutorial->scrollView->setContentOffset({offset, 0});
    tutorial->scrollViewDidEndDecelerating(*tutorial->scrollView);
    EXPECT_EQ(tutorial->currentPage, page) << offset;
  }

  // A second appearance keeps four pages and starts over.
  ASSERT_TRUE(screens.driver().tap("next_button"));
  // Presenting over the tutorial and dismissing makes it appear again. The counts below show the
  // pages are not added twice.
  tutorial->present(std::make_shared<test::TitledScreen>("Over"), true);
  settle();
  tutorial->dismiss(true);
  settle();
  EXPECT_EQ(tutorial->pageScreens().size(), 4u);
  EXPECT_EQ(tutorial->children().size(), 4u);
  EXPECT_EQ(tutorial->scrollView->subviews().size(), 4u);
  EXPECT_EQ(tutorial->currentPage, 0);
  EXPECT_FALSE(tutorial->nextButton->isHidden());

  // Skip dismisses the whole tutorial from its root.
  ASSERT_TRUE(screens.driver().tap("skip_button"));
  EXPECT_EQ(root->presentedViewController(), nullptr);
}

// Shows the scan navigation screen, whose first screen is the swipe pager, with the upgrade page
// as the pager's right page.
class UpgradePageTest : public SideScreensTest {
 protected:
  void showPager() {
    auto outer = std::dynamic_pointer_cast<platform::NavigationController>(
        screens.storyboard("Main")->instantiateViewController(scanNavigationScene));
    ASSERT_TRUE(outer);
    // Stored in the fixture to keep the navigation screen alive for the test.
    navigation = outer;
    screens.show(outer);
    settle();
    pager = std::dynamic_pointer_cast<SwipeNavigationViewController>(outer->viewControllers().front());
    ASSERT_TRUE(pager);
    upgrade = std::dynamic_pointer_cast<UpgradeAccountViewController>(pager->rightViewController);
    ASSERT_TRUE(upgrade);
    // The upgrade page reaches its pager, and the swipe on/off checks below depend on that link.
    EXPECT_EQ(upgrade->swipeNavigationController(), pager);
  }
  std::string buttonText() const { return upgrade->becomeProButton->title(); }

  std::shared_ptr<SwipeNavigationViewController> pager;
  std::shared_ptr<UpgradeAccountViewController> upgrade;
};

TEST_F(UpgradePageTest, SignedOutTheButtonWritesAMailAndSignedInItOpensTheWebPage) {
  showPager();
  EXPECT_EQ(upgrade->customerTitleLabel->text(), localized("UPGRADE_CUSTOMER_TITLE"));
  EXPECT_EQ(upgrade->technicalDescrLabel->text(), localized("UPGRADE_MAINTENANCE_TEXT"));
  EXPECT_FALSE(upgrade->hasOpaqueNavigationBar());
  // Swiping left brings the right page, the upgrade page, into view.
  ASSERT_TRUE(screens.driver().swipePager("left"));
  EXPECT_EQ(pager->currentPosition, SwipeViewPosition::right);
  EXPECT_EQ(buttonText(), platform::uppercased(localized("UPGRADE_BUTTON")));
  ASSERT_TRUE(upgrade->becomeProButton->tap());
  settle();
  // Signed out, the button writes a mail to the upgrade address.
  EXPECT_EQ(opened->links, std::vector<std::string>{"mailto:" + localized("UPGRADE_EMAIL")});

  // Signed in, the page shown again: the other title and the web page.
  signIn("rq:user:halvane#1");
  // The page reads the sign-in state when it appears, so the title changes only after this call.
  upgrade->viewWillAppear(false);
  EXPECT_EQ(buttonText(), platform::uppercased(localized("UPGRADE_BUTTON_AUTHENTICATED")));
  ASSERT_TRUE(upgrade->becomeProButton->tap());
  settle();
  EXPECT_EQ(shownWebPage(), localized("SIGNIN_NO_ACCOUNT_LINK"));
  // The web page is shown in the app, so no link is added to opened->links.
  EXPECT_EQ(opened->links.size(), 1u);
  // The pager is off screen under the web page: no swiping, no indicator.
  EXPECT_FALSE(pager->isSwipeEnabled);
  EXPECT_FALSE(pager->scrollView.lock()->isScrollEnabled());
  EXPECT_EQ(pager->pagesControl.lock()->alpha(), 0);
  ASSERT_TRUE(screens.driver().back());
  EXPECT_TRUE(pager->isSwipeEnabled);
  EXPECT_TRUE(pager->scrollView.lock()->isScrollEnabled());
  EXPECT_EQ(pager->pagesControl.lock()->alpha(), 1);

  // The back button returns the pager to its main page.
  ASSERT_TRUE(upgrade->backButton->tap());
  settle();
  EXPECT_EQ(pager->currentPosition, SwipeViewPosition::main);
}

TEST_F(UpgradePageTest, LeavingSwitchesThePagerOffAndAnAddressThatFormsNoLinkDoesNothing) {
  // The address holds a space. Here it forms no link, so the tap opens nothing and the pager stays
  // on top.
  useBundle({}, {{"UPGRADE_EMAIL", "upgrade desk@vextra.example"}});
  showPager();
  // Disappearing turns swiping, scrolling and the page indicator off, and viewDidAppear turns them
  // back on.
  upgrade->viewWillDisappear(false);
  settle();
  EXPECT_FALSE(pager->isSwipeEnabled);
  EXPECT_FALSE(pager->scrollView.lock()->isScrollEnabled());
  EXPECT_EQ(pager->pagesControl.lock()->alpha(), 0);
  upgrade->viewDidAppear(false);
  settle();
  EXPECT_TRUE(pager->isSwipeEnabled);
  EXPECT_TRUE(pager->scrollView.lock()->isScrollEnabled());
  EXPECT_EQ(pager->pagesControl.lock()->alpha(), 1);

  ASSERT_TRUE(upgrade->becomeProButton->tap());
  settle();
  EXPECT_TRUE(opened->links.empty());
  EXPECT_EQ(top(), pager.get());

  // Without a pager the swipe steps are skipped.
  auto alone = std::make_shared<UpgradeAccountViewController>();
  alone->loadViewIfNeeded();
  alone->viewWillDisappear(false);
  alone->backButtonDidTouch();
  EXPECT_FALSE(alone->swipeNavigationController());
}

}  // namespace side_screens_tests
