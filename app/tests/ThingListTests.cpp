// The thing and thing-shape lists built by the feature registry on the
// loopback platform: their requests, the add button's rights, failures,
// sorts, row pictures, and the hand-offs to the thing screen and to the
// shape list, which creates a thing from a shape.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Components/Features/Feature.h"
#include "Components/Features/FeatureConfig.h"
#include "ThingViewController.h"
#include "modules/common/ActionButton.h"
#include "modules/document/controller/ImagePreviewViewController.h"
#include "modules/thing/ThingShapesTableViewController.h"
#include "modules/thing/ThingsTableViewController.h"
#include "platform/foundation/Bundle.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"
#include "tests/ThingScreensTestSupport.h"

namespace halvane {
namespace {

using test::json;
using Keys = std::vector<std::vector<std::string>>;

// Looks the key up in the main bundle's localized strings, so expectations match whatever text the
// running locale gives instead of hard-coded wording.
std::string listKey(const char* key) { return platform::Bundle::main()->localizedString(key); }

// Keeps one entry per delegate callback in both vectors, so things[i] and opens[i] always belong
// to the same call.
class RecordingListDelegate final : public ThingViewControllerDelegate {
 public:
  void thingViewController(platform::ViewController&, std::shared_ptr<plexa::Thing> didUpdate, bool shouldOpen) override {
    things.push_back(std::move(didUpdate));
    opens.push_back(shouldOpen);
  }
  std::vector<std::shared_ptr<plexa::Thing>> things;
  std::vector<bool> opens;
};

class ThingListTest : public test::ThingScreensTest {
 protected:
  void SetUp() override {
    ThingScreensTest::SetUp();
    // Two stored things and one stored shape; the row counts awaited below (2 things, 1 shape)
    // come from these records.
    peer.fixtures("thing", {{"things", json::array({test::storedThingRecord("rq:thing:1", "Pump"), test::storedThingRecord("rq:thing:2", "Valve")})},
                            {"thingShapes", json::array({test::storedShapeRecord("rq:thingshape:1", "Boiler")})}});
    root = std::make_shared<test::TitledScreen>("Opener");
    screens.show(root);
    settle();
  }

  // The feature's navigation screen presented from the opener; its list.
  template <class List>
  std::shared_ptr<List> present(const Feature& feature, const std::function<void(List&)>& configure = {}) {
    // A feature that does not yield a navigation controller records a failure and returns null, so
    // the caller's next ASSERT stops the test.
    auto navigation = std::dynamic_pointer_cast<platform::NavigationController>(FeatureConfig::shared()->viewController(feature));
    EXPECT_TRUE(navigation);
    if (!navigation) return nullptr;
    // The list is the top of the navigation stack; configure runs before presentation so settings
    // such as the delegate are in place when the list first appears.
    auto list = std::dynamic_pointer_cast<List>(navigation->viewControllers().back());
    if (configure) configure(*list);
    root->present(navigation, false);
    settle();
    return list;
  }
  // Waits for the list's rows.
  template <class List>
  bool loaded(List& list, int rows) {
    // Passes only once section 0 has exactly `rows` rows and no load is running; without the
    // isLoading check an empty table that has not yet answered would pass for zero rows.
    return waitFor([&] {
      auto table = list.tableView();
      return table && table->numberOfRows(0) == rows && !list.isLoading();
    });
  }
  // Null when nothing is presented or the top presented controller is not an alert.
  platform::AlertController* alert() { return dynamic_cast<platform::AlertController*>(screens.window()->topPresentedViewController()); }
  json lastQuery() {
    const auto sent = thingRequests();
    // The query variables of the most recent thing request, or a null json when none has been sent
    // yet.
    return sent.empty() ? json() : sent.back()["variables"]["query"];
  }

  std::shared_ptr<test::TitledScreen> root;
  // Screens read their delegate through lock(), so this shared pointer is what keeps the recorder
  // alive while they hold it.
  std::shared_ptr<RecordingListDelegate> recorder = std::make_shared<RecordingListDelegate>();
};

TEST_F(ThingListTest, PairingPickerWithLabelsAsksForLabelsWorkspaceAndUntaggedTwice) {
  auto list = present<ThingsTableViewController>(Feature::Pairing{"4abcdefgh", "rq:workspace:1", std::vector<std::string>{"pump"}});
  // No stored thing carries the label.
  ASSERT_TRUE(waitFor([&] { return !thingRequests().empty(); }));
  // Waiting for a request first keeps this from passing on the table before any load started,
  // which would also show zero rows without loading.
  ASSERT_TRUE(loaded(*list, 0));
  EXPECT_EQ(list->title(), listKey("PAIRING_TITLE"));
  const auto query = lastQuery();
  EXPECT_EQ(query["page"], (json{{"start", 0}, {"count", 50}}));
  EXPECT_EQ(query["sort"], json::array());
  // The filter is an AND of four members in this order; index 1 carries the workspace id and index
  // 3 is the untagged criterion, vxcode_exists set to false.
  EXPECT_EQ(conjunction(query["filter"]), (Keys{{"labels_in"}, {"workspace"}, {"vxcode_exists"}, {"vxcode_exists"}}));
  EXPECT_EQ(query["filter"]["AND"][1]["workspace"], "rq:workspace:1");
  EXPECT_EQ(query["filter"]["AND"][3]["vxcode_exists"], false);
  // The untagged criterion sits among the user's filters.
  EXPECT_EQ(list->filters().back(), plexa::ThingFilter({.vxcode_exists = false}));
}

TEST_F(ThingListTest, AddButtonNeedsAWorkspaceAndBothRights) {
  struct Case {
    const char* name;
    std::optional<std::string> workspace;
    plexa::Privileges privileges;
    bool button;
  };
  // The button needs both a workspace and the full rights; manage_ws_things alone is not enough.
  const Case cases[] = {
      {"both rights", "rq:workspace:1", allThingRights(), true},
      {"thing right only", "rq:workspace:1", plexa::Privileges{plexa::Privileges::manage_ws_things}, false},
      {"no workspace", std::nullopt, allThingRights(), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Signing in per case, and out at its end, keeps each case's rights from leaking into the
    // next.
    signIn("rq:user:halvane#1", c.privileges);
    auto navigation = std::dynamic_pointer_cast<platform::NavigationController>(
        screens.storyboard("Thing")->instantiateViewController("ThingsNavigationController"));
    auto list = std::dynamic_pointer_cast<ThingsTableViewController>(navigation->viewControllers().back());
    list->thingService = plexa::Plexa::thingService();
    list->workspace = c.workspace;
    root->present(navigation, false);
    settle();
    // No label filter here, so both stored things are listed.
    ASSERT_TRUE(loaded(*list, 2));
    EXPECT_EQ(list->isActionButtonEnabled(), c.button);
    // A disabled button is not merely greyed out: it is absent from the view hierarchy.
    EXPECT_EQ(list->actionButton()->superview() != nullptr, c.button);
    const auto members = conjunction(lastQuery()["filter"]);
    // With a workspace the filter holds only the workspace member; without one it differs.
    EXPECT_EQ(members == Keys{{"workspace"}}, c.workspace.has_value());
    EXPECT_EQ(list->title(), listKey("THINGS_TITLE"));
    // The list is the root of its navigation: the close item stays.
    EXPECT_EQ(list->navigationItem().leftBarButtonItems.size(), 1u);
    root->dismiss(false);
    settle();
    signOut();
  }
}

TEST_F(ThingListTest, CancelledRequestIsSilentAndAFailureAlertsThenCloses) {
  // Holding the first request lets reload() overtake it; releasing it afterwards delivers the
  // stale answer, which must raise no alert.
  peer.hold("/thing/graphql/");
  auto list = present<ThingsTableViewController>(Feature::Things{.workspace = "rq:workspace:1"});
  list->reload();  // supersedes the held request, which is cancelled
  peer.release("/thing/graphql/");
  ASSERT_TRUE(loaded(*list, 2));
  settle();
  EXPECT_EQ(alert(), nullptr);

  // Every later thing request now fails with a 500, so the next reload goes through the failure
  // path.
  peer.script("/thing/graphql/", {{"status", 500}, {"body", "down"}});
  list->reload();
  ASSERT_TRUE(waitFor([&] { return alert() != nullptr; }));
  // tapAction counts from 1; the first action dismisses the whole presented navigation from the
  // opener.
  ASSERT_TRUE(alert()->tapAction(1));
  settle();
  EXPECT_EQ(root->presentedViewController(), nullptr);
}

TEST_F(ThingListTest, SortChoicesFollowTheCaseOrder) {
  auto list = present<ThingsTableViewController>(Feature::Things{.workspace = "rq:workspace:1"});
  auto shapes = present<ThingShapesTableViewController>(Feature::ThingShapes{.workspace = "rq:workspace:1"});
  // Collects every action title of a chooser in display order, cancel included.
  const auto labels = [](const platform::AlertController& chooser) {
    std::vector<std::string> names;
    for (const auto& action : chooser.actions()) names.push_back(action->title());
    return names;
  };
  const auto asc = listKey("THINGS_SORT_ASC"), desc = listKey("THINGS_SORT_DESC"), cancel = listKey("COMMON_DIALOG_CANCEL_BUTTON");
  const auto byName = listKey("THINGS_SORT_BY_NAME"), byDate = listKey("THINGS_SORT_BY_CREATIONDATE");
  auto things = list->sortViewController();
  // The chooser's actions exist only once its view is loaded.
  things->loadViewIfNeeded();
  EXPECT_EQ(things->alertTitle(), listKey("THINGS_SORT"));
  // Each field is offered ascending then descending, with the label formed by appending the
  // direction text to the field text; fields go name, unique id, creation date, then cancel.
  EXPECT_EQ(labels(*things), (std::vector<std::string>{byName + asc, byName + desc, listKey("THINGS_SORT_BY_UNIQUEID") + asc,
                                                       listKey("THINGS_SORT_BY_UNIQUEID") + desc, byDate + asc, byDate + desc, cancel}));
  auto shapeSorts = shapes->sortViewController();
  shapeSorts->loadViewIfNeeded();
  // Shapes sort by external id where things sort by unique id; everything else matches.
  EXPECT_EQ(labels(*shapeSorts), (std::vector<std::string>{byName + asc, byName + desc, listKey("THINGS_SORT_BY_EXTERNALID") + asc,
                                                           listKey("THINGS_SORT_BY_EXTERNALID") + desc, byDate + asc, byDate + desc, cancel}));
}

TEST_F(ThingListTest, RowPictureOpensThePreviewOnlyWhenItShowsOne) {
  auto list = present<ThingsTableViewController>(Feature::Things{.workspace = "rq:workspace:1"});
  ASSERT_TRUE(loaded(*list, 2));
  auto table = list->tableView();
  table->layoutIfNeeded();
  auto cell = std::dynamic_pointer_cast<ThingTableViewCell>(table->cellForRow({0, 0}));
  ASSERT_TRUE(cell);
  // Row 0 holds the first stored thing, so rows follow the fixture's order.
  EXPECT_EQ(cell->thing->id(), "rq:thing:1");
  EXPECT_EQ(cell->thingImageView.lock()->imageName(), "asset_placeholder");
  // With the image cleared the tap must present nothing, so whether the preview opens depends on
  // what the image view currently shows.
  cell->thingImageView.lock()->setImage(std::nullopt);
  cell->tapGesture->tap();
  settle();
  EXPECT_EQ(dynamic_cast<ImagePreviewViewController*>(screens.window()->topPresentedViewController()), nullptr);
  cell->thingImageView.lock()->setImageNamed("asset_placeholder");
  cell->tapGesture->tap();
  settle();
  EXPECT_NE(dynamic_cast<ImagePreviewViewController*>(screens.window()->topPresentedViewController()), nullptr);
}

TEST_F(ThingListTest, SelectionPushesTheThingScreenWithTheCodeAndTheDelegate) {
  auto list = present<ThingsTableViewController>(Feature::Things{.vxcode = "4abcdefgh", .workspace = "rq:workspace:1"},
                                                 [&](ThingsTableViewController& l) { l.delegate = recorder; });
  ASSERT_TRUE(loaded(*list, 2));
  list->tableView()->layoutIfNeeded();
  // Row 1 is the second stored thing, "Valve", whose id the pushed screen must carry.
  ASSERT_TRUE(list->tableView()->tapRow({0, 1}));
  settle();
  auto screen = std::dynamic_pointer_cast<ThingViewController>(list->navigationController()->viewControllers().back());
  ASSERT_TRUE(screen);
  EXPECT_EQ(screen->thingId, "rq:thing:2");
  // The screen's tenant is the platform's default tenant wrapped as a custom tenant.
  EXPECT_EQ(screen->tenant, plexa::Tenant::custom(plexa::Plexa::defaultTenant()));
  EXPECT_EQ(screen->pairingVxcode, "4abcdefgh");
  EXPECT_EQ(screen->delegate.lock(), std::static_pointer_cast<ThingViewControllerDelegate>(recorder));
  // Pushed onto the list's navigation, the screen shows no close item.
  EXPECT_TRUE(screen->navigationItem().leftBarButtonItems.empty());
}

TEST_F(ThingListTest, ShapeFromTheAddMenuCreatesAThingPairedWithTheListsCode) {
  struct Case {
    const char* name;
    std::optional<std::string> code;
  };
  for (const auto& c : {Case{"pairing", "4abcdefgh"}, Case{"plain", std::nullopt}}) {
    SCOPED_TRACE(c.name);
    signIn("rq:user:halvane#1", allThingRights());
    // The recorder is shared by both cases, so its calls are cleared before each one.
    recorder->things.clear();
    recorder->opens.clear();
    auto list = present<ThingsTableViewController>(Feature::Things{.vxcode = c.code, .workspace = "rq:workspace:1"},
                                                   [&](ThingsTableViewController& l) { l.delegate = recorder; });
    // The thing made in the first case carries the code: only the plain
    // list shows it.
    ASSERT_TRUE(loaded(*list, c.code ? 2 : 3));
    // Calls the button's handler directly; the add menu it raises is an alert whose first action
    // (tapAction(1)) pushes the shape list.
    list->actionButtonDidTouch(*list->actionButton());
    settle();
    ASSERT_NE(alert(), nullptr);
    EXPECT_EQ(alert()->alertTitle(), listKey("THINGS_ADD_TITLE"));
    ASSERT_TRUE(alert()->tapAction(1));
    settle();
    auto shapes = std::dynamic_pointer_cast<ThingShapesTableViewController>(list->navigationController()->viewControllers().back());
    ASSERT_TRUE(shapes);
    EXPECT_EQ(shapes->pairingVxcode, c.code);
    EXPECT_TRUE(shapes->navigationItem().leftBarButtonItems.empty());
    ASSERT_TRUE(loaded(*shapes, 1));
    EXPECT_EQ(shapes->title(), listKey("THING_SHAPES_TITLE"));
    // The shape list filters only by workspace, whatever the pairing code.
    EXPECT_EQ(conjunction(lastQuery()["filter"]), (Keys{{"workspace"}}));
    shapes->tableView()->layoutIfNeeded();
    auto row = std::dynamic_pointer_cast<ThingShapeTableViewCell>(shapes->tableView()->cellForRow({0, 0}));
    ASSERT_TRUE(row);
    // The external id label shows the value the fixture's shape record carries for its external
    // id.
    EXPECT_EQ(row->externalIdLabel.lock()->text(), "EXT-rq:thingshape:1");
    ASSERT_TRUE(shapes->tableView()->tapRow({0, 0}));
    settle();
    ASSERT_NE(alert(), nullptr);
    EXPECT_EQ(alert()->alertTitle(), listKey("THINGS_CREATE_AND_PAIR_TITLE"));
    // The confirmation names the shape the thing will be created from.
    EXPECT_NE(alert()->message()->find("Boiler"), std::string::npos);
    ASSERT_TRUE(alert()->tapAction(1));
    ASSERT_TRUE(waitFor([&] { return !recorder->things.empty(); }));
    // A single callback with shouldOpen true, after which the whole navigation is dismissed from
    // the opener.
    EXPECT_EQ(recorder->opens, std::vector<bool>{true});
    EXPECT_EQ(recorder->things[0]->name().value(), "Boiler");
    EXPECT_EQ(root->presentedViewController(), nullptr);
    const auto sent = thingRequests().back();
    EXPECT_EQ(sent["operationName"], "CreateThingFromShapeAndPair");
    // value() yields null when "vxcode" is absent, so the plain case passes whether the key is
    // missing or null.
    EXPECT_EQ(sent["variables"].value("vxcode", json()), c.code ? json(*c.code) : json());
    signOut();
  }
}

}  // namespace
}  // namespace halvane
