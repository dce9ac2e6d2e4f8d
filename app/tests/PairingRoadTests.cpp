// The pairing road end to end on the loopback platform: a cover's pairing
// link on the scan page opens the pairing list; a chosen thing is paired
// from the thing screen, or a thing made from a shape is paired as it is
// created; the scan page then shows the scanned code's cover again, and
// opens a newly created thing.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Application/Scan/ScanViewController.h"
#include "Components/SwipeNavigation/SwipeNavigationViewController.h"
#include "ThingViewController.h"
#include "modules/common/ActionButton.h"
#include "modules/common/SnackBarView.h"
#include "modules/thing/ThingShapesTableViewController.h"
#include "modules/thing/ThingsTableViewController.h"
#include "ombrix/VextraView.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"
#include "tests/ThingScreensTestSupport.h"

namespace halvane {
namespace {

using test::json;

// Stores one thing and one shape in workspace W1 on the peer, signs in with every thing right, and
// brings the scan page to a resolved scan so each test starts from a code's cover.
class PairingRoadTest : public test::ThingScreensTest {
 protected:
  void SetUp() override {
    ThingScreensTest::SetUp();
    peer.fixtures("thing", {{"things", json::array({test::storedThingRecord("rq:thing:7", "Tank", nullptr, nullptr, {}, "W1")})},
                            {"thingShapes", json::array({test::storedShapeRecord("rq:thingshape:1", "Boiler", "W1")})}});
    signInTo("W1", allThingRights());
    // Walks from the storyboard's scan stack through the swipe pager's middle stack to the scan
    // screen, asserting each cast so a changed hierarchy fails here.
    auto navigation = std::dynamic_pointer_cast<platform::NavigationController>(
        screens.storyboard("Main")->instantiateViewController("ScanNavigationController"));
    ASSERT_TRUE(navigation);
    screens.show(navigation);
    settle();
    auto pager = std::dynamic_pointer_cast<SwipeNavigationViewController>(navigation->viewControllers().front());
    ASSERT_TRUE(pager);
    auto middle = std::dynamic_pointer_cast<platform::NavigationController>(pager->mainViewController);
    ASSERT_TRUE(middle);
    scan = std::dynamic_pointer_cast<ScanViewController>(middle->viewControllers().front());
    ASSERT_TRUE(scan && scan->stateMachine);
    // The code's scan, resolved by the platform: the page's current scan.
    scan->stateMachine->forceSplash(std::string("4abcdefgh"));
    // waitFor polls until the platform has answered the forced scan.
    ASSERT_TRUE(waitFor([&] { return scan->currentScan != nullptr; }));
  }

  // The pairing list the cover link presents.
  std::shared_ptr<ThingsTableViewController> openPairingList() {
    // The cover's pairing link carries the scanned code and the workspace; following it presents
    // the pairing list modally.
    scan->route("corvane://pairing?q=4abcdefgh,W1");
    settle();
    auto* presented = dynamic_cast<platform::NavigationController*>(screens.window()->topPresentedViewController());
    EXPECT_NE(presented, nullptr);
    // Returns null after the failed expectation so the caller's ASSERT ends the test.
    if (!presented) return nullptr;
    auto list = std::dynamic_pointer_cast<ThingsTableViewController>(presented->viewControllers().front());
    EXPECT_TRUE(list);
    // Waits for the one stored thing and the end of loading, then lays out so tapRow can find the
    // row.
    EXPECT_TRUE(waitFor([&] { return list->tableView()->numberOfRows(0) == 1 && !list->isLoading(); }));
    list->tableView()->layoutIfNeeded();
    return list;
  }
  platform::AlertController* alert() { return dynamic_cast<platform::AlertController*>(screens.window()->topPresentedViewController()); }
  // The list counts as closed once the root presents nothing.
  bool listClosed() { return screens.window()->rootViewController()->presentedViewController() == nullptr; }

  std::shared_ptr<ScanViewController> scan;
};

TEST_F(PairingRoadTest, ChosenThingIsPairedFromItsScreenThenTheCodesCoverComesBack) {
  auto list = openPairingList();
  ASSERT_TRUE(list);
  // The list reports back to the scan screen.
  EXPECT_EQ(list->delegate.lock(), std::dynamic_pointer_cast<ThingViewControllerDelegate>(scan));
  const auto query = thingRequests().back()["variables"]["query"];
  EXPECT_EQ(query.size(), 3u);
  EXPECT_EQ(query["sort"], json::array());
  // The query has exactly three keys with an empty sort, and its filter is the conjunction of
  // these three conditions.
  EXPECT_EQ(conjunction(query["filter"]), (std::vector<std::vector<std::string>>{{"workspace"}, {"vxcode_exists"}, {"vxcode_exists"}}));

  ASSERT_TRUE(list->tableView()->tapRow({0, 0}));
  settle();
  auto screen = std::dynamic_pointer_cast<ThingViewController>(list->navigationController()->viewControllers().back());
  ASSERT_TRUE(screen);
  ASSERT_TRUE(waitFor([&] { return screen->thing != nullptr; }));
  ASSERT_TRUE(screen->pairingSnackBar);
  // The table leaves room at the bottom for the pairing bar plus 10 points.
  EXPECT_EQ(screen->tableView.lock()->contentInset().bottom, screen->pairingSnackBar->frame().size.height + 10);

  // The bar's action sends the pairing of thing 7 with the scanned code and closes the list; the
  // scan page is back on its splash.
  screen->pairingSnackBar->actionButtonDidTouch();
  ASSERT_TRUE(waitFor([&] { return listClosed(); }));
  const auto pair = thingRequests().back();
  EXPECT_EQ(pair["operationName"], "PairThingMutation");
  EXPECT_EQ(pair["variables"]["id"], "rq:thing:7");
  EXPECT_EQ(pair["variables"]["vxcode"], "4abcdefgh");
  settle();
  EXPECT_EQ(scan->stateMachine->currentState(), ombrix::State::splash);
}

TEST_F(PairingRoadTest, ThingMadeFromAShapeIsPairedAndOpenedOnTheScanPage) {
  auto list = openPairingList();
  ASSERT_TRUE(list);
  ASSERT_TRUE(list->isActionButtonEnabled());
  // The add button opens a choice alert whose second action leads to the shape list.
  list->actionButtonDidTouch(*list->actionButton());
  settle();
  ASSERT_NE(alert(), nullptr);
  ASSERT_TRUE(alert()->tapAction(1));
  settle();
  auto shapes = std::dynamic_pointer_cast<ThingShapesTableViewController>(list->navigationController()->viewControllers().back());
  ASSERT_TRUE(shapes);
  ASSERT_TRUE(waitFor([&] { return shapes->tableView()->numberOfRows(0) == 1 && !shapes->isLoading(); }));
  shapes->tableView()->layoutIfNeeded();
  // Choosing the one shape asks again; the second action creates and pairs the thing, then
  // presents its screen.
  ASSERT_TRUE(shapes->tableView()->tapRow({0, 0}));
  settle();
  ASSERT_NE(alert(), nullptr);
  ASSERT_TRUE(alert()->tapAction(1));
  ASSERT_TRUE(waitFor([&] {
    auto* presented = dynamic_cast<platform::NavigationController*>(screens.window()->topPresentedViewController());
    return presented && std::dynamic_pointer_cast<ThingViewController>(presented->viewControllers().front());
  }));
  json create;
  // Requests are scanned in order, so the last matching one is kept.
  for (const auto& request : thingRequests())
    if (request["operationName"] == "CreateThingFromShapeAndPair") create = request;
  EXPECT_EQ(create["operationName"], "CreateThingFromShapeAndPair");
  EXPECT_EQ(create["variables"]["vxcode"], "4abcdefgh");
  EXPECT_EQ(create["variables"]["workspace"], "W1");
  auto* presented = dynamic_cast<platform::NavigationController*>(screens.window()->topPresentedViewController());
  auto opened = std::dynamic_pointer_cast<ThingViewController>(presented->viewControllers().front());
  ASSERT_TRUE(opened->thingId);
  // rfind at position 0 returns 0 only when the id begins with that prefix.
  EXPECT_EQ(opened->thingId->rfind("rq:thing#", 0), 0u);
  // The opened screen reports to the scan screen, which stays on its splash.
  EXPECT_EQ(opened->delegate.lock(), std::dynamic_pointer_cast<ThingViewControllerDelegate>(scan));
  EXPECT_EQ(scan->stateMachine->currentState(), ombrix::State::splash);
}

}  // namespace
}  // namespace halvane
