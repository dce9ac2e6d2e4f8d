// The history page made through the container: its header for who is
// signed in, the list with its counters, search, options, deletions, the
// hand-back of a code to the scan page and the tag picture viewer.

#include <gtest/gtest.h>

#include <fstream>
#include <functional>

#include "Application/History/HistoryTableViewCell.h"
#include "Application/History/HistoryViewController.h"
#include "Application/History/ImageDisplayerViewController.h"
#include "Application/Scan/ScanViewController.h"
#include "Halvane/AppDelegate.h"
#include "modules/common/AvatarButton.h"
#include "Application/History/QuorbView.h"
#include "HVHistoryViewController.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/DateFormatter.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/NavigationController.h"
#include "services/auth/AuthService.h"
#include "services/common/CoreDataService.h"
#include "services/common/tests/DamagedStore.h"
#include "services/scan/HistoryServiceImpl.h"
#include "services/scan/HistoryService.h"
#include "storyboards/MainStoryboard.h"
#include "tests/ScanScreenTestSupport.h"
#include "tests/ScanScreensFixture.h"

namespace halvane {
namespace {

// Looks the key up in the main bundle's localized strings, so expected texts follow the bundle
// rather than a fixed translation.
std::string historyKey(std::string_view key) { return platform::Bundle::main()->localizedString(key); }

// Helpers shared by the history page tests. The four pointers below are set only by
// showScanNavigation, so a test that does not call it must not use them.
class HistoryPageTest : public test::ScanScreensTest {
 protected:
  // The scan navigation made through the container, on screen.
  void showScanNavigation() {
    // Builds the scan navigation scene from the Main storyboard. The casts that follow check the
    // expected layout: a navigation whose first controller is a swipe pager, with the history page
    // on its left and, in the middle, a navigation whose root is the scan page.
    navigation = std::dynamic_pointer_cast<platform::NavigationController>(
        screens.storyboard("Main")->instantiateViewController(scanNavigationScene));
    // An ASSERT in a void helper returns only from the helper, so the calling test continues with
    // whatever pointers were set by then.
    ASSERT_TRUE(navigation);
    screens.show(navigation);
    settle();
    pager = std::dynamic_pointer_cast<SwipeNavigationViewController>(navigation->viewControllers().front());
    page = std::dynamic_pointer_cast<HistoryViewController>(pager->leftViewController);
    auto middle = std::dynamic_pointer_cast<platform::NavigationController>(pager->mainViewController);
    ASSERT_TRUE(middle);
    scan = std::dynamic_pointer_cast<ScanViewController>(middle->viewControllers().front());
    ASSERT_TRUE(page && scan);
  }
  // Stores scans of the signed-in user, oldest first.
  void store(const std::vector<std::shared_ptr<plexa::Scan>>& scans) {
    // Saves in the order given, so callers pass the oldest first. The page then lists the newest
    // first: the last scan stored is row 0.
    for (const auto& scanned : scans) history->save(*scanned);
  }
  // Valve, a failed scan and Pump, a minute apart, of a signed-in user.
  void storeThreeScans() {
    // Each scan is saved under this user.
    signIn("rq:user:halvane#1");
    const auto now = screens.clock().now();
    // The middle scan has no thing and carries a not-recognized error, which makes it the failed
    // scan. By the rule above, the rows become Pump at 0, the failed scan at 1 and Valve at 2.
    store({test::makeScan("4aaaaaaaa", test::makeThing("Valve"), now - std::chrono::minutes(2)),
           test::makeScan("4zzzzzzzz", nullptr, now - std::chrono::minutes(1), plexa::ScenarioError::quorbNotRecognize()),
           test::makeScan("4abcdefgh", test::makeThing("Pump"), now)});
  }
  // Locks the weak pointer, so the label must still be alive.
  std::string labelText(const std::weak_ptr<platform::Label>& label) const { return label.lock()->text(); }
  std::shared_ptr<HistoryTableViewCell> row(int index) const {
    auto table = page->tableView.lock();
    // Lays out the table first so that the cell for the row has been made before it is asked for.
    table->layoutIfNeeded();
    // Yields null if the row has no cell or the cell is not a history cell.
    return std::dynamic_pointer_cast<HistoryTableViewCell>(table->cellForRow({0, index}));
  }
  platform::AlertController* alert() const {
    // Null when nothing is presented or the top controller is not an alert, which lets tests check
    // that no alert shows.
    return dynamic_cast<platform::AlertController*>(screens.window()->topPresentedViewController());
  }
  // The alert's action titles in sheet order; an alert must be on screen.
  std::vector<std::string> actionTitles() const {
    std::vector<std::string> titles;
    for (const auto& action : alert()->actions()) titles.push_back(action->title());
    return titles;
  }

  std::shared_ptr<platform::NavigationController> navigation;
  std::shared_ptr<SwipeNavigationViewController> pager;
  std::shared_ptr<HistoryViewController> page;
  std::shared_ptr<ScanViewController> scan;
};

// Uses a page made directly rather than from the storyboard, fed by the fixture's history service.
// Each case fixes the expected header picture: the public user, the acme user, and nobody.
TEST_F(HistoryPageTest, HeaderFollowsWhoIsSignedInOnTheGenericPage) {
  auto generic = std::make_shared<HistoryViewController>();
  generic->historyService = history;
  const struct {
    std::optional<std::string> user;
    std::string header;
    bool anonymous;
  } cases[] = {
      {"rq:user:public#1", "history_header_public", false},
      {"rq:user:acme#1", "history_header_business", false},
      {std::nullopt, "history_header_anonymous", true},
  };
  // The page is shown once. Each case then recomputes the header through refreshHeader instead of
  // showing the page again.
  screens.show(std::make_shared<platform::NavigationController>(generic));
  settle();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.user.value_or("nobody"));
    // Signing out first means the nobody case starts with no user, and no name carries over from
    // the case before.
    signOut();
    if (c.user) {
      // The names are set on the signed-in user, and the header joins them as "Ada Byron".
      auto user = signIn(*c.user);
      user->setFirstName("Ada");
      user->setLastName("Byron");
    }
    generic->refreshHeader();
    EXPECT_EQ(generic->headerImageView.lock()->imageName(), c.header);
    EXPECT_EQ(labelText(generic->accountNameLabel), c.anonymous ? historyKey("PAST_ANONYMOUS") : "Ada Byron");
    EXPECT_EQ(generic->loginButton.lock()->isHidden(), !c.anonymous);
    // A height constant of 0 collapses the login button's place when someone is signed in;
    // anonymous users get 50.
    EXPECT_EQ(generic->loginButtonHeightConstraint.lock()->constant(), c.anonymous ? 50 : 0);
    if (c.anonymous) {
      EXPECT_EQ(generic->profilImageButton.lock()->imageName(), "history_anonymous");
    }
  }
}

TEST_F(HistoryPageTest, ListCountersSearchAndSignOut) {
  storeThreeScans();
  showScanNavigation();
  // The storyboard builds the customer subclass, whose header picture differs from the generic
  // page's.
  EXPECT_EQ(page->className(), "HVHistoryViewController");
  EXPECT_EQ(page->headerImageView.lock()->imageName(), "history_header");
  ASSERT_EQ(page->scans.size(), 3u);
  // The count label reads 3 with the plural text. With one result it reads "scanned thing", as
  // checked below.
  EXPECT_EQ(labelText(page->numberScansLabel), "3");
  EXPECT_EQ(labelText(page->scansLabel), "scanned things");
  EXPECT_EQ(labelText(row(0)->nameLabel), "Pump");
  // Pump was saved at the clock's current time, so its row shows that time in HH:mm form.
  EXPECT_EQ(labelText(row(0)->dateLabel), platform::DateFormatter::withDateFormat("HH:mm").string(screens.clock().now()));
  // The failed scan shows the offline-scan text, a visible retry button and the failed background.
  EXPECT_EQ(labelText(row(1)->nameLabel), historyKey("SCAN_HISTORIC_OFFLINE_SCAN"));
  EXPECT_FALSE(row(1)->retryButton.lock()->isHidden());
  EXPECT_EQ(row(1)->backgroundColor(), HistoryTableViewCell::failedBackground());
  EXPECT_FALSE(page->deleteButton.lock()->isHidden());

  // Capitals find the lower-case name; the failed scan never matches; the
  // buttons hide while a text is there.
  page->searchController->type("PU");
  // The clock is moved 0.2 s before the results are read.
  advance(0.2);
  ASSERT_EQ(page->displayedScans().size(), 1u);
  EXPECT_EQ(page->displayedScans().front()->quorb().vxcode(), "4abcdefgh");
  EXPECT_EQ(labelText(page->numberScansLabel), "1");
  EXPECT_EQ(labelText(page->scansLabel), "scanned thing");
  EXPECT_TRUE(page->deleteButton.lock()->isHidden());
  EXPECT_TRUE(page->searchButton.lock()->isHidden());
  // A text that finds nothing keeps the list, and so the search bar in its
  // header, on screen: the bar is the only way back from the search.
  page->searchController->type("x");
  advance(0.2);
  EXPECT_TRUE(page->displayedScans().empty());
  EXPECT_EQ(labelText(page->numberScansLabel), "0");
  EXPECT_FALSE(page->tableView.lock()->isHidden());
  EXPECT_EQ(page->tableView.lock()->tableHeaderView(), page->searchController->searchBarView());
  // Setting the text alone is not enough here: the results are refreshed by calling
  // updateSearchResults directly, and the full list comes back.
  page->searchController->searchBar().setText("");
  page->updateSearchResults(*page->searchController);
  advance(0.2);
  EXPECT_EQ(page->displayedScans(), page->scans);
  EXPECT_FALSE(page->deleteButton.lock()->isHidden());

  // Signing out switches the header to the anonymous form and reloads.
  signOut();
  // The page reacts to the userLoggedOut notification, which the test posts itself after signing
  // out.
  platform::NotificationCenter::defaultCenter().post(plexa::Notifications::userLoggedOut);
  settle();
  EXPECT_EQ(labelText(page->accountNameLabel), historyKey("PAST_ANONYMOUS"));
  // The customer's page keeps its own header picture through the refresh.
  EXPECT_EQ(page->headerImageView.lock()->imageName(), "history_header");
  // With nobody signed in the list is empty, and at zero rows the table hides.
  EXPECT_TRUE(page->scans.empty());
  EXPECT_EQ(labelText(page->numberScansLabel), "0");
  EXPECT_TRUE(page->tableView.lock()->isHidden());
}

TEST_F(HistoryPageTest, OptionsSheetAndDeletions) {
  storeThreeScans();
  showScanNavigation();
  // A failed scan: no title, no share.
  page->showOptions(*row(1));
  settle();
  ASSERT_NE(alert(), nullptr);
  EXPECT_EQ(alert()->alertTitle(), std::nullopt);
  EXPECT_EQ(actionTitles(), (std::vector<std::string>{historyKey("SCAN_HISTORIC_ACTION_DELETE"), historyKey("COMMON_DIALOG_CANCEL_BUTTON")}));
  // This tap deletes the failed scan, leaving 2 in the store, the table and the count.
  ASSERT_TRUE(alert()->tapAction(1));
  settle();
  EXPECT_EQ(history->scans().value().size(), 2u);
  EXPECT_EQ(page->tableView.lock()->numberOfRows(0), 2);
  EXPECT_EQ(labelText(page->numberScansLabel), "2");

  // A recognized scan offers sharing under its name.
  page->showOptions(*row(0));
  settle();
  EXPECT_EQ(alert()->alertTitle(), "Pump");
  EXPECT_EQ(actionTitles().front(), historyKey("SCAN_HISTORIC_ACTION_SHARE"));
  // The sheet is left through one of its actions so the delete-all confirmation can be presented
  // next.
  alert()->tapAction(3);
  settle();

  // Delete all of n, then of none.
  page->confirmDeleteAll();
  settle();
  EXPECT_EQ(alert()->alertTitle(), historyKey("SCAN_HISTORIC_DELETE_ALL_ALERT_TITLE"));
  // Confirming empties the store, the table and the count.
  ASSERT_TRUE(alert()->tapAction(1));
  settle();
  EXPECT_TRUE(history->scans().value().empty());
  EXPECT_EQ(page->tableView.lock()->numberOfRows(0), 0);
  EXPECT_EQ(labelText(page->numberScansLabel), "0");
  // Deleting all from an already empty history keeps the count at "0".
  page->deleteAll();
  EXPECT_EQ(labelText(page->numberScansLabel), "0");
}

TEST_F(HistoryPageTest, RowSendsItsCodeToTheScanPage) {
  signIn("rq:user:halvane#1");
  store({test::makeScan("4abcdefgh", test::makeThing("Pump"), screens.clock().now())});
  showScanNavigation();
  // The pager moves to the history page without animation, so the tap comes from there.
  pager->show(SwipeViewPosition::left, false);
  page->tableView.lock()->tapRow({0, 0});
  settle();
  EXPECT_EQ(pager->currentPosition, SwipeViewPosition::main);
  EXPECT_EQ(scan->stateMachine->currentState(), ombrix::State::splash);
  // The scan is set some time after the tap, so it is polled for.
  EXPECT_TRUE(waitFor([&] { return scan->currentScan != nullptr; }));

  // When the middle page is not the scan navigation, only the page changes.
  pager->show(SwipeViewPosition::left, false);
  // The state machine is reset and the middle page replaced, so showCover can no longer reach the
  // scan page. The pager still moves to the main page, but the scan state stays initial.
  scan->stateMachine->reset();
  pager->mainViewController = std::make_shared<test::TitledScreen>("Other");
  page->showCover(*row(0));
  EXPECT_EQ(pager->currentPosition, SwipeViewPosition::main);
  EXPECT_EQ(scan->stateMachine->currentState(), ombrix::State::initial);
}

// A scan made while the app runs shows when the page is swiped to again;
// the empty-list text shows only while there is no row.
TEST_F(HistoryPageTest, SwipedToAgainItShowsTheNewScan) {
  signIn("rq:user:halvane#1");
  showScanNavigation();
  // The empty-list label is kept to check it against the table as rows come and go.
  const auto empty = page->dontScanAvailableLabel.lock();
  // Swiping right shows the history page: the pager ends up on its left position.
  ASSERT_TRUE(screens.driver().swipePager("right"));
  EXPECT_TRUE(page->tableView.lock()->isHidden());
  EXPECT_FALSE(empty->isHidden());
  ASSERT_TRUE(screens.driver().swipePager("left"));
  // The scan is stored while the history page is off screen; swiping back to it must reload and
  // show the new row.
  store({test::makeScan("4abcdefgh", test::makeThing("Pump"), screens.clock().now())});
  ASSERT_TRUE(screens.driver().swipePager("right"));
  EXPECT_EQ(pager->currentPosition, SwipeViewPosition::left);
  EXPECT_EQ(labelText(page->numberScansLabel), "1");
  ASSERT_TRUE(row(0));
  EXPECT_EQ(labelText(row(0)->nameLabel), "Pump");
  EXPECT_FALSE(page->tableView.lock()->isHidden());
  EXPECT_TRUE(empty->isHidden());
}

// A history whose database cannot be read shows the error alert: never "no
// scan yet" nor a count of 0 over a file that holds scans. An intact
// database, empty or not, lists as before.
TEST_F(HistoryPageTest, UnreadableHistoryShowsTheErrorAndNeverTheEmptyList) {
  signIn("rq:user:halvane#1");
  // Each case gets its own database file under the fixture's home, in a directory of its own.
  const auto file = screens.home() / "Damaged" / "Model.sqlite";
  struct Case {
    const char* name;
    int stored;
    std::function<bool()> damage;
    // whileOpen asks for the file to be opened by the page's store before it is damaged.
    bool whileOpen;  // once the page's service has opened the file
    bool unreadable;
  };
  const Case cases[] = {
      {"intact", 3, [] { return true; }, false, false},
      {"intact and empty", 0, [] { return true; }, false, false},
      {"History table dropped", 3, [&] { return plexa::testing::dropTable(file, "History"); }, true, true},
      {"pages overwritten", 3, [&] { return plexa::testing::overwritePages(file); }, false, true},
      {"not a database", 3, [&] { return static_cast<bool>(std::ofstream(file) << std::string(8192, 'x')); }, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Removes the previous case's files so each case starts with no database.
    std::filesystem::remove_all(file.parent_path());
    {
      // This service is scoped, so it is destroyed before the file is damaged and the page's
      // service uses it.
      plexa::HistoryServiceImpl filling("histories", true, std::make_shared<plexa::CoreDataService>(file));
      for (int i = 0; i < c.stored; ++i)
        filling.save(*test::makeScan(std::to_string(i) + "abcdefgh", test::makeThing("Pump"), screens.clock().now()));
    }
    auto data = std::make_shared<plexa::CoreDataService>(file);
    if (c.whileOpen) {
      // Asking for the context opens the file, so the table is dropped under an open store.
      ASSERT_TRUE(data->privateContext());
    }
    // The damage must succeed; otherwise the case would test an intact file.
    ASSERT_TRUE(c.damage());
    auto generic = std::make_shared<HistoryViewController>();
    generic->historyService = std::make_shared<plexa::HistoryServiceImpl>("histories", true, data);
    screens.show(std::make_shared<platform::NavigationController>(generic));
    settle();
    EXPECT_EQ(alert() != nullptr, c.unreadable);
    // The empty-list text shows only for a readable, empty history: for "intact and empty",
    // readable with 0 stored gives visible.
    EXPECT_EQ(generic->dontScanAvailableLabel.lock()->isHidden(), c.unreadable || c.stored > 0);
    // Unreadable leaves the count blank rather than "0"; readable shows the stored count, such as
    // "3".
    EXPECT_EQ(labelText(generic->numberScansLabel), c.unreadable ? "" : std::to_string(c.stored));
    if (c.unreadable) {
      EXPECT_NE(alert()->message().value_or("").find("the scan history kept on this device cannot be read"), std::string::npos);
      EXPECT_TRUE(labelText(generic->scansLabel).empty());
      EXPECT_TRUE(generic->tableView.lock()->isHidden());
      // Touched again (a sign-in, the page shown again), it says so again.
      alert()->tapAction(std::size_t{0});
      settle();
      generic->refreshHeader();
      settle();
      EXPECT_TRUE(alert());
      EXPECT_TRUE(generic->dontScanAvailableLabel.lock()->isHidden());
      // Dismissing again leaves no alert for the next case.
      alert()->tapAction(std::size_t{0});
      settle();
    }
  }
}

TEST_F(HistoryPageTest, ViewerDismissalShowsTheRowPictureAgainOnce) {
  signIn("rq:user:halvane#1");
  store({test::makeScan("4abcdefgh", test::makeThing("Pump"), screens.clock().now())});
  showScanNavigation();
  auto picture = row(0)->quorbImage.lock();
  // A 2×2 RGBA picture takes 2×2×4 = 16 bytes, here all 200, so the viewer has a real image to
  // compare.
  picture->setImage(*platform::Image::fromRGBA(2, 2, std::vector<std::uint8_t>(16, 200)));
  page->showImage(*row(0));
  // One second lets the viewer's presentation finish.
  advance(1);
  auto* viewer = dynamic_cast<ImageDisplayerViewController*>(screens.window()->topPresentedViewController());
  ASSERT_NE(viewer, nullptr);
  // While the viewer is open, the row hides its own picture and the viewer holds the same image
  // with no transform.
  EXPECT_TRUE(picture->isHidden());
  EXPECT_EQ(viewer->quorbImage, picture->image());
  EXPECT_EQ(viewer->quorbImageView.lock()->transform(), platform::AffineTransform::identity());
  int restored = 0;
  // Wraps the dismissal completion to count its calls, while keeping its original effect.
  auto restore = page->transition->dismissCompletion;
  page->transition->dismissCompletion = [&restored, restore] {
    ++restored;
    restore();
  };
  // A touch dismisses the viewer. The completion must run exactly once and show the row picture
  // again, with the navigation back on top.
  viewer->touchesBegan({});
  advance(1);
  EXPECT_EQ(restored, 1);
  EXPECT_FALSE(picture->isHidden());
  EXPECT_EQ(screens.window()->topPresentedViewController(), navigation.get());
}

TEST_F(HistoryPageTest, CustomerPageLeavesForMainWhenNobodyIsSignedIn) {
  // Main is replaced by a copy whose first scene is a titled "Welcome" screen, so leaving for Main
  // can be seen on the window's root.
  auto main = *AppStoryboards::definition("Main");
  main.initialScene = "Welcome";
  main.scenes["Welcome"].build = [](platform::Storyboard&) { return std::make_shared<test::TitledScreen>("Welcome"); };
  standIns.add("Main", main);
  // The app delegate gets the window so that the switch to Main lands there. Nobody is signed in
  // when the customer page is shown.
  auto delegate = std::make_shared<AppDelegate>();
  delegate->setWindow(screens.window());
  platform::Application::shared().setDelegate(delegate);
  showScanNavigation();
  settle();
  auto* root = screens.window()->rootViewController().get();
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->title(), "Welcome");
}

TEST(QuorbViewPage, SvgLoadsAsPlainHtmlWithoutRunningItsScripts) {
  auto& loop = platform::RunLoop::main();
  // Without SVG text no page is loaded.
  auto empty = std::make_shared<QuorbView>(platform::Rect(0, 0, 100, 100));
  empty->layoutIfNeeded();
  loop.runUntilIdle();
  EXPECT_FALSE(empty->pageText()) << "no SVG, no page";

  auto shown = std::make_shared<QuorbView>(platform::Rect(0, 0, 100, 100));
  auto& view = *shown;
  // The SVG holds a script that would post to a message handler.
  view.stringSVG = R"(<svg width="100" height="100"><script>window.webkit.messageHandlers.x.postMessage(1)</script></svg>)";
  view.setNeedsLayout();
  view.layoutIfNeeded();
  loop.runUntilIdle();
  ASSERT_TRUE(view.pageText());
  // The loaded text holds "<svg><script>": the width and height attributes are not kept.
  EXPECT_NE(view.pageText()->find("<svg><script>"), std::string::npos) << *view.pageText();
  // No script was evaluated and no message handler is registered, so the SVG's script posts
  // nothing. The view is also transparent and does not bounce.
  EXPECT_TRUE(view.evaluatedScripts().empty());
  EXPECT_TRUE(view.configuration().userContentController->handlerNames().empty());
  EXPECT_FALSE(view.isOpaque());
  EXPECT_FALSE(view.scrollView()->bounces());
}

}  // namespace
}  // namespace halvane
