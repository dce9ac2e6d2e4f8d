// The thing screen through the container and storyboard "Thing", on the
// loopback platform: loading, rows, pictures, rights, menus, deletion,
// exploration, closing and pairing.

#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include <memory>
#include <string>
#include <vector>

#include "ThingViewController.h"
#include "modules/common/SnackBarView.h"
#include "modules/document/controller/ImagePreviewViewController.h"
#include "modules/thing/ThingRowCells.h"
#include "modules/thing/ThingsTableViewController.h"
#include "platform/foundation/Base64.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/media/Image.h"
#include "platform/ui/Pickers.h"
#include "platform/ui/RemoteImageLoader.h"
#include "services/auth/AuthService.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"
#include "tests/ThingScreensTestSupport.h"

namespace halvane {
namespace {

using test::json;
using test::thingWith;

// Same localized lookup as the list tests, against the main bundle.
std::string screenText(const char* key) { return platform::Bundle::main()->localizedString(key); }

// Records what the thing screens tell their opener.
class RecordingThingDelegate final : public ThingViewControllerDelegate {
 public:
  // One entry per callback: the thing reported and whether the opener was asked to open it.
  struct Call {
    std::shared_ptr<plexa::Thing> thing;
    bool shouldOpen;
  };
  void thingViewController(platform::ViewController&, std::shared_ptr<plexa::Thing> didUpdate, bool shouldOpen) override {
    calls.push_back({std::move(didUpdate), shouldOpen});
  }
  std::vector<Call> calls;
};

class ThingScreenTest : public test::ThingScreensTest {
 protected:
  void SetUp() override {
    ThingScreensTest::SetUp();
    root = std::make_shared<test::TitledScreen>("Opener");
    screens.show(root);
    settle();
  }

  // The thing screen of storyboard "Thing", configured by `configure` and
  // presented from the opener.
  std::shared_ptr<ThingViewController> open(const std::function<void(ThingViewController&)>& configure) {
    // The storyboard's initial controller is a navigation whose first controller is the thing
    // screen; anything else records a failure and yields null.
    auto navigation = std::dynamic_pointer_cast<platform::NavigationController>(screens.storyboard("Thing")->instantiateInitialViewController());
    EXPECT_TRUE(navigation);
    if (!navigation) return nullptr;
    auto screen = std::dynamic_pointer_cast<ThingViewController>(navigation->viewControllers().front());
    configure(*screen);
    // Set after configure, so the recorder always replaces any delegate a configure step assigns.
    screen->delegate = recorder;
    root->present(navigation, false);
    settle();
    // The table loads its rows when it is first laid out.
    screen->view()->layoutIfNeeded();
    // tableView is held weakly; lock() gives the strong pointer needed to lay it out.
    screen->tableView.lock()->layoutIfNeeded();
    return screen;
  }

  platform::AlertController* alert() { return dynamic_cast<platform::AlertController*>(screens.window()->topPresentedViewController()); }

  // Brings the row on screen, then taps it.
  void tapRow(ThingViewController& screen, platform::IndexPath at) {
    auto table = screen.tableView.lock();
    // Scrolling without animation and laying out makes the cell exist before the tap; an ASSERT
    // failing in this void helper returns only from the helper, not from the test.
    table->scrollToRow(at, platform::TableViewScrollPosition::top, false);
    table->layoutIfNeeded();
    ASSERT_TRUE(table->tapRow(at));
    settle();
  }
  std::vector<std::shared_ptr<platform::TableViewRowAction>> swipe(ThingViewController& screen, platform::IndexPath at) {
    auto table = screen.tableView.lock();
    table->scrollToRow(at, platform::TableViewScrollPosition::top, false);
    table->layoutIfNeeded();
    // The row's swipe actions in display order, as the table would offer them.
    return table->swipeActions(at);
  }

  std::shared_ptr<platform::TableViewCell> cell(ThingViewController& screen, int section, int row) {
    auto table = screen.tableView.lock();
    table->layoutIfNeeded();
    return table->cellForRow({section, row});
  }

  std::shared_ptr<test::TitledScreen> root;
  std::shared_ptr<RecordingThingDelegate> recorder = std::make_shared<RecordingThingDelegate>();
};

// A table of free attributes: serial and color, in workspace 1, with the
// loopback's copy of the same thing.
class LoadedThingTest : public ThingScreenTest {
 protected:
  void SetUp() override {
    ThingScreenTest::SetUp();
    // The stored copy of thing 1 ("Pump", unique id "U-1") carries the same two free attributes,
    // so a reload by id yields matching rows.
    peer.fixtures("thing", {{"things", json::array({test::storedThingRecord("rq:thing:1", "Pump", "U-1", nullptr,
                                                                             {{"serial", "S-1"}, {"color", "red"}})})}});
  }
  std::shared_ptr<ThingViewController> openLoaded(const std::function<void(ThingViewController&)>& more = {}) {
    auto screen = open([&](ThingViewController& s) {
      // The screen gets a ready thing, so opening it needs no request; `more` runs after this and
      // may override it.
      s.thing = thingWith({{"serial", "S-1"}, {"color", "red"}});
      if (more) more(s);
    });
    return screen;
  }
  std::vector<std::string> titles(const platform::AlertController& alert) {
    std::vector<std::string> names;
    for (const auto& action : alert.actions()) names.push_back(action->title());
    return names;
  }
  std::vector<std::string> swipeTitles(ThingViewController& screen, platform::IndexPath at) {
    std::vector<std::string> names;
    for (const auto& action : swipe(screen, at)) names.push_back(action->title());
    return names;
  }
};

TEST_F(LoadedThingTest, OpenedWithAThingLoadsNothingAndTakesItsNameAsTitle) {
  signIn("rq:user:halvane#1", allThingRights());
  auto screen = openLoaded();
  EXPECT_EQ(screen->title(), "Pump");
  // A thing handed in is shown as is: no thing request is sent.
  EXPECT_TRUE(thingRequests().empty());
  const auto described = screens.describe();
  // The navigation bar reads close icon, title, then the Edit item, as laid out by the describe
  // dump.
  EXPECT_NE(described.find("bar [icon_close] | Pump | [" + screenText("COMMON_DIALOG_EDIT_BUTTON") + "]"), std::string::npos) << described;
  EXPECT_NE(described.find("label \"color\""), std::string::npos) << described;
}

TEST_F(LoadedThingTest, OpenedByIdShowsTheSkeletonUntilTheThingArrives) {
  // Holding the request keeps the skeleton on screen long enough to inspect it.
  peer.hold("/thing/graphql/");
  auto screen = open([](ThingViewController& s) {
    s.thingId = "rq:thing:1";
    s.tenant = plexa::Tenant::custom("halvane");
  });
  auto table = screen->tableView.lock();
  ASSERT_TRUE(table->isSkeletonActive());
  std::vector<std::string> skeleton;
  for (const auto& [path, identifier] : table->skeletonRows()) skeleton.push_back(identifier);
  // One image row, one value row and three attribute rows, in that order.
  EXPECT_EQ(skeleton, (std::vector<std::string>{"ImageCell", "ValueCell", "AttributeCell", "AttributeCell", "AttributeCell"}));
  peer.release("/thing/graphql/");
  ASSERT_TRUE(waitFor([&] { return screen->thing != nullptr; }));
  settle();
  EXPECT_FALSE(table->isSkeletonActive());
  EXPECT_EQ(screen->title(), "Pump");
  // Without sign-in there is no manage right, so the add row's section is missing.
  EXPECT_EQ(table->numberOfSections(), 4);  // no manage right: no add row
  const auto sent = thingRequests();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0]["operationName"], "GetThingById");
  EXPECT_EQ(sent[0]["variables"]["id"], "rq:thing:1");
  // rfind with position 0 is a starts-with check: the request went to a host beginning with the
  // tenant name "halvane".
  EXPECT_EQ(peer.requests()[0]["host"].get<std::string>().rfind("halvane.localhost", 0), 0u);
}

TEST_F(LoadedThingTest, LoadFailureShowsTheAlertWhoseCancelClosesTheScreen) {
  peer.script("/thing/graphql/", {{"status", 500}, {"body", "down"}});
  auto screen = open([](ThingViewController& s) { s.thingId = "rq:thing:1"; });
  ASSERT_TRUE(waitFor([&] { return alert() != nullptr; }));
  // A failed load leaves the skeleton up and no thing set until the alert is answered.
  EXPECT_TRUE(screen->tableView.lock()->isSkeletonActive());
  EXPECT_EQ(screen->thing, nullptr);
  // tapAction counts from 1; the first action closes the screen's navigation.
  ASSERT_TRUE(alert()->tapAction(1));
  settle();
  EXPECT_EQ(root->presentedViewController(), nullptr);
}

TEST_F(LoadedThingTest, RightsDecideTheEditItemTheRowActionsTheAddRowAndTheColumnChoice) {
  struct Case {
    const char* name;
    plexa::Privileges privileges;
    bool editable;
    bool editItem;
    std::vector<std::string> serialActions;  // the free row "serial", navigable
    bool addRow;
    bool columnChoice;
  };
  const std::string edit = screenText("COMMON_DIALOG_EDIT_BUTTON"), explore = screenText("COMMON_DIALOG_EXPLORE_BUTTON"),
                    remove = screenText("COMMON_DIALOG_DELETE_BUTTON");
  // The manage right grants the edit item even when the screen is not editable; editable alone
  // grants editing but not deletion; with neither, only exploring the navigable row remains.
  const Case cases[] = {
      {"manage right", allThingRights(), false, true, {edit, explore, remove}, true, true},
      {"editable only", {}, true, true, {edit, explore}, false, false},
      {"neither", {}, false, false, {explore}, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    signIn("rq:user:halvane#1", c.privileges);
    auto screen = openLoaded([&](ThingViewController& s) {
      s.editable = c.editable;
      s.attributesNavigable = std::vector<std::string>{"serial"};
    });
    auto table = screen->tableView.lock();
    EXPECT_EQ(screen->navigationItem().rightBarButtonItems.size(), c.editItem ? 1u : 0u);
    // Sections: picture, name, unique id, attributes (color, serial), add.
    EXPECT_EQ(swipeTitles(*screen, {3, 1}), c.serialActions);
    // Five sections with the add row, four without.
    EXPECT_EQ(table->numberOfSections(), c.addRow ? 5 : 4);
    // The name's menu while editing.
    if (c.editItem) {
      screen->editButtonDidTouch();
      EXPECT_EQ(screen->navigationItem().rightBarButtonItems.at(0), screen->doneBarButtonItem);
      tapRow(*screen, {1, 0});
      ASSERT_NE(alert(), nullptr);
      EXPECT_EQ(alert()->alertTitle(), screenText("THING_ATTRIBUTE_CHOOSE_NAME"));
      auto expected = std::vector<std::string>{screenText("THING_ATTRIBUTE_CHOOSE_VALUE"), screenText("COMMON_DIALOG_CANCEL_BUTTON")};
      if (c.columnChoice) expected.insert(expected.begin(), screenText("THING_ATTRIBUTE_CHOOSE_COLUMN"));
      EXPECT_EQ(titles(*alert()), expected);
      // Because tapAction counts from 1, tapping expected.size() hits the last action, cancel; for
      // example the editable-only case taps action 2.
      alert()->tapAction(static_cast<std::size_t>(expected.size()));
      settle();
    } else {
      // Calling the menu directly on the name row still shows nothing without an edit item.
      screen->showAttributeMenu(screen->thingTable->sections[1].rows[0]);
      settle();
      EXPECT_EQ(alert(), nullptr);
    }
    // Dismissing and signing out resets the opener and rights for the next case.
    root->dismiss(false);
    settle();
    signOut();
  }
}

TEST_F(LoadedThingTest, EditingAFreeRowOpensTheEditorAndTheEmptyUniqueIdOffersItsMenu) {
  signIn("rq:user:halvane#1", allThingRights());
  auto screen = openLoaded();
  auto table = screen->tableView.lock();
  auto* navigation = screen->navigationController();
  // The add row opens the editor in create mode, editing or not.
  tapRow(*screen, {4, 0});
  auto editor = std::dynamic_pointer_cast<EditAttributeViewController>(navigation->viewControllers().back());
  ASSERT_TRUE(editor);
  EXPECT_EQ(editor->mode.kind, EditAttributeViewController::Mode::Kind::create);
  // The editor works on the screen's own thing object, not a copy of it.
  EXPECT_EQ(editor->thing, screen->thing);
  navigation->popViewController(false);
  settle();

  screen->editButtonDidTouch();
  tapRow(*screen, {3, 0});  // color
  editor = std::dynamic_pointer_cast<EditAttributeViewController>(navigation->viewControllers().back());
  ASSERT_TRUE(editor);
  EXPECT_EQ(editor->mode.kind, EditAttributeViewController::Mode::Kind::edit);
  EXPECT_EQ(editor->mode.type, EditAttributeViewController::Attribute::other);
  EXPECT_EQ(editor->mode.attribute->key(), "color");
  navigation->popViewController(false);
  settle();

  // thingWith gives no unique id here, so its row raises a chooser instead of opening the editor.
  tapRow(*screen, {2, 0});  // the empty unique id
  ASSERT_NE(alert(), nullptr);
  EXPECT_EQ(alert()->alertTitle(), screenText("THING_ATTRIBUTE_CHOOSE_UNIQUE_ID"));
  // The second action (tapAction counts from 1) chooses a value for the unique id.
  ASSERT_TRUE(alert()->tapAction(2));  // choose the value
  settle();
  editor = std::dynamic_pointer_cast<EditAttributeViewController>(navigation->viewControllers().back());
  ASSERT_TRUE(editor);
  EXPECT_EQ(editor->mode.type, EditAttributeViewController::Attribute::uniqueId);
  // No attribute exists yet, so the editor starts without one.
  EXPECT_FALSE(editor->mode.attribute);
}

TEST_F(LoadedThingTest, PictureComesFromItsAddressOrFromTheStore) {
  // A 2x2 RGBA image is 16 bytes, here every byte 200, stored as "/pump.png" on the loopback peer.
  const auto png = platform::Image::fromRGBA(2, 2, std::vector<std::uint8_t>(16, 200))->pngData();
  peer.store({{"files", {{"/pump.png", {{"base64", platform::base64Encode(*png)}, {"type", "image/png"}}}}}});
  struct Case {
    const char* name;
    std::string value;
    std::string requestedPath;
  };
  // A full address is fetched at its own path; a bare file name is fetched through the store's
  // document path.
  const Case cases[] = {
      {"web address", peer.url("/files/pump.png"), "/files/pump.png"},
      {"stored file name", "pump.png", "/store/data/document/"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Clearing the shared cache makes each case hit the peer, so the awaited request really
    // happens.
    platform::RemoteImageLoader::shared().removeAllCachedImages();
    auto screen = open([&](ThingViewController& s) {
      s.thing = thingWith({});
      s.thing->setImage(plexa::LocalizedAttribute<std::string>("rq:image", c.value));
      s.tenant = plexa::Tenant::custom("halvane");
    });
    auto pictureCell = std::dynamic_pointer_cast<ImageTableViewCell>(cell(*screen, 0, 0));
    ASSERT_TRUE(pictureCell);
    auto view = pictureCell->thingImageView.lock();
    // Corner radius equal to half the height draws the picture as a circle.
    EXPECT_EQ(view->layer().cornerRadius, view->frame().size.height / 2);
    ASSERT_TRUE(waitFor([&] {
      for (const auto& request : peer.requests())
        if (request["path"].get<std::string>().find(c.requestedPath) != std::string::npos) return true;
      return false;
    }));
    root->dismiss(false);
    settle();
  }
  // No picture: the placeholder, and nothing is asked.
  const auto before = peer.requests().size();
  auto screen = open([](ThingViewController& s) { s.thing = thingWith({}); });
  auto view = std::dynamic_pointer_cast<ImageTableViewCell>(cell(*screen, 0, 0))->thingImageView.lock();
  EXPECT_EQ(view->imageName(), "asset_placeholder");
  settle();
  EXPECT_EQ(peer.requests().size(), before);
}

TEST_F(LoadedThingTest, PictureFromTheLibraryIsUploadedAsAJpegThenTheThingIsReloaded) {
  signIn("rq:user:halvane#1", allThingRights());
  // The id is set alongside the thing so the screen can reload it by id after the upload.
  auto screen = openLoaded([](ThingViewController& s) { s.thingId = "rq:thing:1"; });
  screen->editButtonDidTouch();
  tapRow(*screen, {0, 0});
  ASSERT_NE(alert(), nullptr);
  EXPECT_EQ(alert()->alertTitle(), screenText("THING_ATTRIBUTE_CHOOSE_PICTURE"));
  // Column, link, library, (camera when the device has one), cancel.
  ASSERT_EQ(alert()->actions().at(2)->title(), screenText("THING_ATTRIBUTE_CHOOSE_PICTURE_GALERY"));
  ASSERT_TRUE(alert()->tapAction(3));
  settle();
  auto* picker = dynamic_cast<platform::ImagePickerController*>(screens.window()->topPresentedViewController());
  ASSERT_NE(picker, nullptr);
  EXPECT_EQ(picker->sourceType(), platform::ImagePickerControllerSourceType::photoLibrary);
  const auto file = screens.home() / "picked.png";
  {
    std::vector<std::uint8_t> rgba(40 * 30 * 4);
    // 40x30 pixels at 4 bytes each give 4800 bytes that vary by position; for example byte 9 is
    // 9*31 = 279, and 279 % 251 = 28.
    for (std::size_t i = 0; i < rgba.size(); ++i) rgba[i] = static_cast<std::uint8_t>(i * 31 % 251);
    const auto png = platform::Image::fromRGBA(40, 30, std::move(rgba))->pngData();
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(png->data()), static_cast<std::streamsize>(png->size()));
  }
  const auto shown = screen->thing;
  ASSERT_TRUE(picker->pick(file));
  // The reload replaces the thing object, so a changed pointer means the reload finished.
  ASSERT_TRUE(waitFor([&] { return screen->thing != shown; }));
  EXPECT_TRUE(screen->thingUpdated);
  const auto requests = peer.requests();
  ASSERT_GE(requests.size(), 3u);
  // The first request is the upload to the store; its first part is the encoded picture.
  EXPECT_EQ(requests[0]["path"], "/store/graphql/");
  const auto stored = platform::base64Decode(requests[0]["parts"][0]["base64"].get<std::string>());
  ASSERT_TRUE(stored);
  const auto decoded = platform::Image::decode(*stored);
  ASSERT_TRUE(decoded) << decoded.error();
  // The uploaded picture keeps the picked width of 40 pixels.
  EXPECT_EQ(decoded->pixelWidth(), 40);
  // After the upload come the image update and then the reload by id, in that order.
  EXPECT_EQ(thingOperations(), (std::vector<std::string>{"UpdateThingImage", "GetThingById"}));
}

TEST_F(LoadedThingTest, DeletingAsksWithTheKeyAndTheRowGoesBeforeTheAnswer) {
  signIn("rq:user:halvane#1", allThingRights());
  auto screen = openLoaded();
  auto actions = swipe(*screen, {3, 0});  // color
  // The color row is not navigable, so only edit and delete are offered; delete is last.
  ASSERT_EQ(actions.size(), 2u);
  actions.back()->perform({3, 0});
  settle();
  ASSERT_NE(alert(), nullptr);
  EXPECT_EQ(alert()->alertTitle(), screenText("THING_ATTRIBUTE_DELETE"));
  EXPECT_NE(alert()->message()->find("color"), std::string::npos);
  // Holding the removal request shows that the row and attribute go before the platform answers.
  peer.hold("/thing/graphql/");
  ASSERT_TRUE(alert()->tapAction(1));
  settle();
  EXPECT_FALSE(screen->thing->attributes()->localizedValue("color"));
  // Only serial is left in the attributes section.
  EXPECT_EQ(screen->tableView.lock()->numberOfRows(3), 1);
  EXPECT_TRUE(screen->thingUpdated);
  peer.release("/thing/graphql/");
  // Once released, the removal is the only thing request sent.
  ASSERT_TRUE(waitFor([&] { return thingRequests().size() == 1; }));
  EXPECT_EQ(thingRequests()[0]["operationName"], "RemoveMetadataAttribute");
}

TEST_F(LoadedThingTest, ExploringHandsOnTheFilterTheCodeTheTitleTheDelegateAndTheTenant) {
  auto screen = openLoaded([](ThingViewController& s) {
    s.attributesNavigable = std::vector<std::string>{"serial", "rq:name"};
    s.pairingVxcode = "4abcdefgh";
    s.tenant = plexa::Tenant::custom("acme");
  });
  // A plain tap on the navigable row (no edit right, so no editing).
  tapRow(*screen, {3, 1});
  auto* navigation = screen->navigationController();
  auto list = std::dynamic_pointer_cast<ThingsTableViewController>(navigation->viewControllers().back());
  ASSERT_TRUE(list);
  EXPECT_EQ(list->pairingVxcode, "4abcdefgh");
  EXPECT_EQ(list->title(), "Pump");
  EXPECT_EQ(list->delegate.lock(), std::static_pointer_cast<ThingViewControllerDelegate>(recorder));
  EXPECT_EQ(list->tenant, plexa::Tenant::custom("acme"));
  // The list takes the workspace of the shown thing, which thingWith places in workspace 1.
  EXPECT_EQ(list->workspace, "rq:workspace:1");
  // Exploring filters on the attribute's key and value, serial equal to "S-1", then adds the
  // untagged criterion.
  EXPECT_EQ(list->filters(), (std::vector<plexa::ThingFilter>{
                                 plexa::ThingFilter({.metadata = plexa::ThingFilter::MetadataFilter("serial", std::nullopt, "S-1")}),
                                 plexa::ThingFilter({.vxcode_exists = false})}));
  navigation->popViewController(false);
  settle();

  // The name's swipe action explores it too.
  auto actions = swipe(*screen, {1, 0});
  // Without edit rights the name row offers only its explore action.
  ASSERT_EQ(actions.size(), 1u);
  actions[0]->perform({1, 0});
  settle();
  list = std::dynamic_pointer_cast<ThingsTableViewController>(navigation->viewControllers().back());
  ASSERT_TRUE(list);
  EXPECT_EQ(list->filters().front().metadata()->key(), "rq:name");
  navigation->popViewController(false);
  settle();

  // A thing without a workspace cannot be explored.
  screen->thing = thingWith({{"serial", "S-1"}}, std::nullopt);
  screen->reloadTable();
  screen->exploreAttribute(plexa::LocalizedAttribute<std::string>("serial", "S-1"));
  settle();
  // Nothing was pushed: the stack still holds only the thing screen.
  EXPECT_EQ(navigation->viewControllers().size(), 1u);
}

TEST_F(LoadedThingTest, ClosingTellsTheOpenerOnceAfterAChangeAndNeverWithout) {
  auto screen = openLoaded();
  screen->closeButtonDidTouch();
  settle();
  EXPECT_TRUE(recorder->calls.empty());
  EXPECT_EQ(root->presentedViewController(), nullptr);

  screen = openLoaded();
  // Removing an attribute marks the thing as changed, which the next close reports.
  screen->didRemove("color");
  screen->closeButtonDidTouch();
  settle();
  ASSERT_EQ(recorder->calls.size(), 1u);
  EXPECT_EQ(recorder->calls[0].thing, screen->thing);
  // Closing reports the changed thing once, without asking the opener to open it.
  EXPECT_FALSE(recorder->calls[0].shouldOpen);
}

TEST_F(LoadedThingTest, PushedScreenOffersNoCloseItem) {
  // The thing screen is pushed under another screen here rather than being the navigation's root.
  auto navigation = std::make_shared<platform::NavigationController>(std::make_shared<test::TitledScreen>("List"));
  screens.show(navigation);
  settle();
  auto screen = std::dynamic_pointer_cast<ThingViewController>(
      std::dynamic_pointer_cast<platform::NavigationController>(screens.storyboard("Thing")->instantiateInitialViewController())
          ->viewControllers()
          .front());
  screen->thing = thingWith({});
  navigation->pushViewController(screen, false);
  settle();
  EXPECT_TRUE(screen->navigationItem().leftBarButtonItems.empty());
}

TEST_F(LoadedThingTest, PictureTapPreviewsItAndATouchClosesThePreview) {
  auto screen = openLoaded();
  tapRow(*screen, {0, 0});
  auto* preview = dynamic_cast<ImagePreviewViewController*>(screens.window()->topPresentedViewController());
  ASSERT_NE(preview, nullptr);
  EXPECT_EQ(preview->modalPresentationStyle(), platform::ModalPresentationStyle::overFullScreen);
  EXPECT_EQ(preview->modalTransitionStyle(), platform::ModalTransitionStyle::crossDissolve);
  EXPECT_EQ(preview->view()->backgroundColor(), (platform::Color{0, 0, 0, 0.8}));
  EXPECT_EQ(preview->imageView()->contentMode(), platform::ContentMode::scaleAspectFit);
  // Any touch on the preview dismisses it, leaving the screen's navigation on top.
  preview->touchesBegan({});
  settle();
  EXPECT_EQ(screens.window()->topPresentedViewController(), screen->navigationController());
}

TEST_F(LoadedThingTest, SignInNoticeFromAnotherThreadReloadsOnTheMainQueue) {
  auto screen = openLoaded([](ThingViewController& s) { s.thingId = "rq:thing:1"; });
  // The platform's answer would end the skeleton: it waits until checked.
  peer.hold("/thing/graphql/");
  std::thread poster([] { platform::NotificationCenter::defaultCenter().post(plexa::Notifications::userLoggedIn); });
  // Joining ensures the notice was fully posted before the checks.
  poster.join();
  // Nothing was touched on the posting thread.
  EXPECT_FALSE(screen->tableView.lock()->isSkeletonActive());
  settle();
  EXPECT_TRUE(screen->tableView.lock()->isSkeletonActive());
  peer.release("/thing/graphql/");
  ASSERT_TRUE(waitFor([&] { return !screen->tableView.lock()->isSkeletonActive(); }));
  // The notice leads to exactly one reload by id.
  EXPECT_EQ(thingOperations(), std::vector<std::string>{"GetThingById"});
}

TEST_F(LoadedThingTest, PairingBarPairsTheCodeThenClosesAndTellsTheOpener) {
  auto screen = openLoaded([](ThingViewController& s) { s.pairingVxcode = "4abcdefgh"; });
  ASSERT_TRUE(screen->pairingSnackBar);
  const auto inset = screen->tableView.lock()->contentInset();
  // The bottom inset is the snack bar's height plus 10 points, so the last rows stay clear of the
  // bar.
  EXPECT_EQ(inset.bottom, screen->pairingSnackBar->frame().size.height + 10);
  EXPECT_EQ(inset.top, 0);
  // Pairing sends the code, then closes the screen and reports the thing once with shouldOpen
  // false.
  screen->pairingSnackBar->actionButtonDidTouch();
  ASSERT_TRUE(waitFor([&] { return !recorder->calls.empty(); }));
  EXPECT_EQ(recorder->calls[0].thing, screen->thing);
  EXPECT_FALSE(recorder->calls[0].shouldOpen);
  EXPECT_EQ(root->presentedViewController(), nullptr);
  const auto sent = thingRequests();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0]["operationName"], "PairThingMutation");
  EXPECT_EQ(sent[0]["variables"]["vxcode"], "4abcdefgh");
}

}  // namespace
}  // namespace halvane
