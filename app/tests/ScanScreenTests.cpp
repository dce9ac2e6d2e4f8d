// The scan page made through the container: its services, its buttons
// following the cover machine, its menus, unpairing, the user-change reset,
// the cover links and the "fakeScan" launch argument.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "Application/History/HistoryViewController.h"
#include "Application/Scan/ScanViewController.h"
#include "Components/SwipeNavigation/SwipeNavigationViewController.h"
#include "Application/Settings/Settings.h"
#include "ThingViewController.h"
#include "modules/common/controller/menu/ActionMenuViewController.h"
#include "modules/sniper/controller/SniperViewController.h"
#include "modules/thing/ThingsTableViewController.h"
#include "ombrix/VextraView.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Journal.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ScreenDescriber.h"
#include "services/common/Privileges.h"
#include "tests/ScanScreenTestSupport.h"
#include "tests/ThingScreensTestSupport.h"
#include "tests/ScanScreensFixture.h"

namespace halvane {
namespace {

using plexa::Privileges;

// Reads the key from the main bundle, so expectations compare against the same localized text the
// screens show rather than a hard-coded copy.
std::string localizedText(std::string_view key) { return platform::Bundle::main()->localizedString(key); }

// Adds to the shared scan fixture the path from the "Main" storyboard down to the scan page, plus
// readers for its buttons, its presented menu or alert, and its animation journal.
class ScanPageTest : public test::ScanScreensTest {
 protected:
  // The scan navigation made through the container, on screen.
  void showScanNavigation() {
    // Instantiating through the fixture's storyboard lets the container inject the page's
    // services, which the first test compares with the Plexa facade.
    navigation = std::dynamic_pointer_cast<platform::NavigationController>(
        screens.storyboard("Main")->instantiateViewController("ScanNavigationController"));
    ASSERT_TRUE(navigation);
    screens.show(navigation);
    settle();
    // The scan page sits two levels down. The pager is the outer navigation's first screen, its
    // main page is another navigation, and that navigation's first screen is the scan page. Each
    // cast is asserted so that a changed storyboard fails here.
    pager = std::dynamic_pointer_cast<SwipeNavigationViewController>(navigation->viewControllers().front());
    ASSERT_TRUE(pager);
    auto middle = std::dynamic_pointer_cast<platform::NavigationController>(pager->mainViewController);
    ASSERT_TRUE(middle);
    scan = std::dynamic_pointer_cast<ScanViewController>(middle->viewControllers().front());
    ASSERT_TRUE(scan);
    ASSERT_TRUE(scan->stateMachine);
  }

  // Waits until the paired code's scan is back with its cover page and tag
  // picture, so that nothing of it is still on its way when the test ends.
  void waitForPumpCover() {
    // The cover web view records every script evaluated in it; the wait below reads that record.
    auto covers = scan->scannerView.lock()->coverView()->webView();
    // The wait ends only when both hold: the scan's local tag picture exists on disk, and some
    // evaluated cover script mentions "Pump", the thing the loopback data pairs with "4abcdefgh".
    EXPECT_TRUE(waitFor([&] {
      const auto scanned = scan->currentScan;
      if (!scanned || !scanned->localQuorbImageURL() || !std::filesystem::exists(*scanned->localQuorbImageURL())) return false;
      return std::ranges::any_of(covers->evaluatedScripts(), [](const std::string& script) { return script.find("Pump") != std::string::npos; });
    }));
  }

  std::shared_ptr<platform::Button> splash() const { return scan->splashButton.lock(); }
  std::shared_ptr<platform::Button> options() const { return scan->optionsButton.lock(); }
  // Counts only journal records of kind "animator". Tests clear the journal first, so the count
  // covers just the transitions they trigger.
  static std::size_t animatorRuns() {
    const auto records = platform::AnimationJournal::records();
    return static_cast<std::size_t>(std::ranges::count_if(records, [](const auto& r) { return r.kind == "animator"; }));
  }
  // Null when nothing is presented or the top screen is something other than an action menu.
  // shared_from_this needs the presented screen to be owned by a shared_ptr.
  std::shared_ptr<ActionMenuViewController> presentedMenu() const {
    auto* top = screens.window()->topPresentedViewController();
    return std::dynamic_pointer_cast<ActionMenuViewController>(top ? top->shared_from_this() : nullptr);
  }
  platform::AlertController* presentedAlert() const {
    return dynamic_cast<platform::AlertController*>(screens.window()->topPresentedViewController());
  }
  // Keeps the menu's order, so comparisons check the order of the entries as well as the entries
  // themselves.
  static std::vector<std::string> titles(const ActionMenuViewController& menu) {
    std::vector<std::string> out;
    for (const auto& action : menu.actions) out.push_back(action.title);
    return out;
  }

  std::shared_ptr<platform::NavigationController> navigation;
  std::shared_ptr<SwipeNavigationViewController> pager;
  std::shared_ptr<ScanViewController> scan;
};

TEST_F(ScanPageTest, ContainerGivesTheServicesAndButtonsFollowTheCovers) {
  auto user = signIn("rq:user:halvane#1");
  showScanNavigation();
  EXPECT_EQ(scan->className(), "HVScanViewController");
  EXPECT_EQ(scan->resolver, plexa::Plexa::scanService());
  EXPECT_EQ(scan->thingService, plexa::Plexa::thingService());
  EXPECT_EQ(scan->historyService, plexa::Plexa::historyService());
  // One showing of the page asks for location authorization once and starts updates once.
  EXPECT_EQ(location->authorizations, 1);
  EXPECT_EQ(location->starts, 1);
  EXPECT_TRUE(splash()->isHidden());
  EXPECT_TRUE(options()->isHidden());
  EXPECT_EQ(pager->delegate.lock(), std::dynamic_pointer_cast<SwipeNavigationViewControllerDelegate>(scan));

  // Shown twice in a row: one animation.
  platform::AnimationJournal::clear();
  // Two showing transitions in a row (nothing to tracking, then tracking to stall) produce a
  // single animator run, because the second finds the button already shown.
  scan->handleStateChange(ombrix::State::nothing, ombrix::State::tracking);
  scan->handleStateChange(ombrix::State::tracking, ombrix::State::stall);
  EXPECT_EQ(animatorRuns(), 1u);
  EXPECT_FALSE(splash()->isHidden());
  EXPECT_EQ(splash()->imageName(), "scan_enter_splash");
  // A hide while the show runs finishes the show, then hides once its own
  // animation has run.
  scan->handleStateChange(ombrix::State::stall, ombrix::State::nothing);
  // The hide sets alpha to 0 at once, but isHidden only turns true after 0.3 s of manual clock
  // lets the hide's own animation end.
  EXPECT_EQ(splash()->alpha(), 0);
  EXPECT_FALSE(splash()->isHidden());
  advance(0.3);
  EXPECT_TRUE(splash()->isHidden());
  // A show interrupting a hide wins: the button stays shown.
  scan->handleStateChange(ombrix::State::nothing, ombrix::State::splash);
  scan->handleStateChange(ombrix::State::splash, ombrix::State::nothing);
  scan->handleStateChange(ombrix::State::nothing, ombrix::State::transit);
  advance(0.3);
  EXPECT_FALSE(splash()->isHidden());
  EXPECT_EQ(splash()->alpha(), 1);
  EXPECT_EQ(splash()->imageName(), "scan_exit_splash");
  // Entering splash records the signed-in user as userScanned and sets doNotShowTips.
  ASSERT_TRUE(scan->userScanned);
  EXPECT_EQ(scan->userScanned->id(), user->id());
  EXPECT_TRUE(scan->doNotShowTips);

  scan->currentScan = test::makeScan("4abcdefgh", test::makeThing("Pump"));
  // Leaving splash clears both userScanned and currentScan, even when a scan was set.
  scan->handleStateChange(ombrix::State::splash, ombrix::State::nothing);
  EXPECT_FALSE(scan->userScanned);
  EXPECT_FALSE(scan->currentScan);

  // Removing the page stops location updates exactly once.
  screens.show(nullptr);
  settle();
  EXPECT_EQ(location->stops, 1);
}

TEST_F(ScanPageTest, SplashButtonParksOrResets) {
  showScanNavigation();
  scan->stateMachine->forceSplash(std::string("4abcdefgh"));
  EXPECT_EQ(scan->stateMachine->currentState(), ombrix::State::splash);
  // Waiting for the cover keeps the splash's requests from still being in flight when the test
  // ends.
  waitForPumpCover();
  scan->splashButtonDidTouch();
  EXPECT_EQ(scan->stateMachine->currentState(), ombrix::State::initial);
  // Outside splash the button parks the followed cover: nothing to park here.
  scan->splashButtonDidTouch();
  EXPECT_EQ(scan->stateMachine->currentState(), ombrix::State::initial);
}

TEST_F(ScanPageTest, CameraMenuOffersWhatTheDeviceHasAndOpensTheStillImageScan) {
  showScanNavigation();
  // The fixture sets an empty device list, so the menu holds only the photo entry and offers no
  // torch or camera-switch entries.
  scan->cameraSettingsButtonDidTouch();
  settle();
  auto menu = presentedMenu();
  ASSERT_TRUE(menu);
  EXPECT_EQ(titles(*menu), std::vector<std::string>{localizedText("SCANNER_PHOTO_MODE")});
  EXPECT_EQ(menu->labelAlignment, ActionMenuLabelPosition::right);
  EXPECT_EQ(menu->sourceView.lock(), scan->settingButton.lock());

  // The photo entry opens the still-image scan with this page as delegate.
  menu->loadViewIfNeeded();
  ASSERT_EQ(menu->actionsView.size(), 1u);
  menu->actionButtonDidTouch(*menu->actionsView.front());
  // One second on the manual clock lets the menu go away and the still-image scan be presented.
  advance(1);
  auto* sniper = dynamic_cast<SniperViewController*>(screens.window()->topPresentedViewController());
  ASSERT_NE(sniper, nullptr);
  EXPECT_EQ(sniper->delegate.lock(), std::dynamic_pointer_cast<SniperViewControllerDelegate>(scan));
  // Using the photo mode stores photoModeUsedKey as true; NoHintOnceThePhotoModeWasUsed starts
  // from that stored value.
  EXPECT_EQ(platform::UserDefaults::standard()->boolean(ScanViewController::photoModeUsedKey), true);
}

TEST_F(ScanPageTest, CameraMenuWithTorchOnAndFrontCamera) {
  // A source that returns no frame for any index, so the devices can start without producing
  // images.
  auto none = std::make_shared<platform::SyntheticSource>([](std::size_t) { return std::nullopt; });
  platform::CaptureDevice::setDevices(
      {std::make_shared<platform::CaptureDevice>(platform::CaptureDevicePosition::front,
                                                 platform::CaptureDeviceType::builtInWideAngleCamera, none, true),
       std::make_shared<platform::CaptureDevice>(platform::CaptureDevicePosition::back,
                                                 platform::CaptureDeviceType::builtInWideAngleCamera, none, true)});
  platform::CaptureDevice::setAuthorization(platform::CaptureAuthorizationStatus::authorized);
  showScanNavigation();
  auto capture = scan->scannerView.lock()->scannerView()->captureView();
  // The camera switch and torch below are only tried once capture has started. The switch's
  // callback reports the new position, which is waited for.
  ASSERT_TRUE(waitFor([&] { return capture->state() == ombrix::CaptureView::State::started; }));
  std::optional<platform::CaptureDevicePosition> moved;
  capture->switchCameraPosition([&](platform::CaptureDevicePosition position) { moved = position; });
  ASSERT_TRUE(waitFor([&] { return moved.has_value(); }));
  ASSERT_EQ(capture->cameraPosition(), platform::CaptureDevicePosition::front);
  ASSERT_TRUE(capture->tooggleTorch());
  scan->cameraSettingsButtonDidTouch();
  settle();
  auto menu = presentedMenu();
  ASSERT_TRUE(menu);
  // The entries follow the current capture state: with the torch on, the menu offers to disable
  // it; with the front camera in use, it offers the back camera. The photo entry comes last.
  EXPECT_EQ(titles(*menu), (std::vector<std::string>{localizedText("SCANNER_DISABLE_FLASH"), localizedText("SCANNER_BACK_CAMERA"),
                                                      localizedText("SCANNER_PHOTO_MODE")}));
  // The page is removed before the device list is emptied again, so capture is not running on
  // devices that have been taken away, and later tests start with no devices.
  screens.show(nullptr);
  settle();
  platform::CaptureDevice::setDevices({});
}

class UnpairTest : public ScanPageTest {
 protected:
  void SetUp() override {
    ScanPageTest::SetUp();
    // Unpairing needs both privileges on the workspace "rq:workspace:1", which is the workspace
    // the thing fixture below names.
    signIn("rq:user:halvane#1", Privileges{Privileges::manage_ws_unpairing, Privileges::manage_ws_things});
    peer.fixtures("thing", {{"things", nlohmann::json::array({{{"__typename", "Thing"},
                                                                {"id", "rq:thing:1"},
                                                                {"name", "Pump"},
                                                                {"workspace", {{"nodeId", "rq:workspace:1"}}},
                                                                {"quorb", {{"vxcode", "4abcdefgh"}}}}})}});
    showScanNavigation();
    // The paired code's scan, resolved by the platform and kept in the history.
    scan->stateMachine->forceSplash(std::string("4abcdefgh"));
    waitForPumpCover();
    settle();
    // The forced splash resolves through the scan service and stores exactly one scan in the
    // history. The unpair tests then check whether that record is removed or kept.
    ASSERT_EQ(history->scans().value().size(), 1u);
    ASSERT_FALSE(options()->isHidden());
  }

  // Asks to unpair from the options menu and confirms.
  void unpair() {
    // Opens the options menu and taps its first entry, which is unpair. After one second the
    // confirmation alert is up, and tapAction(1) picks its confirming action.
    scan->optionsButtonDidTouch();
    settle();
    auto menu = presentedMenu();
    ASSERT_TRUE(menu);
    EXPECT_EQ(titles(*menu), (std::vector<std::string>{localizedText("SCANNER_UNPAIR_THING"), localizedText("SCANNER_SEE_THING")}));
    menu->loadViewIfNeeded();
    menu->actionButtonDidTouch(*menu->actionsView.front());
    advance(1);
    auto* alert = presentedAlert();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->alertTitle(), localizedText("UNPAIRING_ALERT_TITLE"));
    ASSERT_TRUE(alert->tapAction(1));
  }

  // Each request counts as one when its path is the thing GraphQL endpoint and its body mentions
  // "UnpairThing"; the bool adds as 0 or 1.
  std::size_t unpairRequests() {
    std::size_t n = 0;
    for (const auto& request : peer.requests())
      n += request["path"] == "/thing/graphql/" && request["body"].dump().find("UnpairThing") != std::string::npos;
    return n;
  }

};

TEST_F(UnpairTest, SuccessForgetsTheScanAndResetsTheCovers) {
  unpair();
  // On success the covers return to initial, one unpair request was sent, the history record is
  // gone and no alert remains.
  ASSERT_TRUE(waitFor([&] { return scan->stateMachine->currentState() == ombrix::State::initial; }));
  EXPECT_EQ(unpairRequests(), 1u);
  EXPECT_TRUE(history->scans().value().empty());
  EXPECT_EQ(presentedAlert(), nullptr);
}

TEST_F(UnpairTest, FailureShowsTheServerErrorAndKeepsRecordAndCovers) {
  // Only the next request to the thing endpoint gets a 500 answer with the body "down". The unpair
  // mutation is that request.
  peer.script("/thing/graphql/", {{"status", 500}, {"body", "down"}, {"times", 1}});
  unpair();
  ASSERT_TRUE(waitFor([&] { return presentedAlert() != nullptr; }));
  EXPECT_EQ(presentedAlert()->alertTitle(), localizedText("ERROR_UNKNOWN_TITLE"));
  // On failure an unknown-error alert is shown, while the history record and the splash state both
  // stay.
  EXPECT_EQ(history->scans().value().size(), 1u);
  EXPECT_EQ(scan->stateMachine->currentState(), ombrix::State::splash);
}

TEST_F(ScanPageTest, ReturningToThePagerResetsOnlyForAnotherUser) {
  showScanNavigation();
  // Nobody before and after: nothing reset.
  scan->stateMachine->forceSplash(std::string("4abcdefgh"));
  waitForPumpCover();
  scan->swipeNavigation(*pager, true);
  EXPECT_EQ(scan->stateMachine->currentState(), ombrix::State::splash);
  // The same user: nothing reset.
  signIn("rq:user:halvane#1");
  // Clearing currentScan lets the second forced splash scan again with user #1 signed in. Swiping
  // back then compares user #1 with user #1, and later user #2 with user #1.
  scan->currentScan.reset();
  scan->stateMachine->forceSplash(std::string("4abcdefgh"));
  waitForPumpCover();
  scan->swipeNavigation(*pager, true);
  EXPECT_EQ(scan->stateMachine->currentState(), ombrix::State::splash);
  // Another one: the covers go.
  signIn("rq:user:halvane#2");
  // A different signed-in user at the pager's return resets the covers to initial.
  scan->swipeNavigation(*pager, true);
  EXPECT_EQ(scan->stateMachine->currentState(), ombrix::State::initial);
}

TEST_F(ScanPageTest, DetectionRunsOnlyOnTheScanPage) {
  showScanNavigation();
  auto scanning = scan->scannerView.lock();
  EXPECT_TRUE(scanning->isDetectionEnabled());
  // Moving the pager off the main page turns detection off, and moving it back turns it on again.
  pager->show(SwipeViewPosition::left, false);
  EXPECT_FALSE(scanning->isDetectionEnabled());
  pager->show(SwipeViewPosition::main, false);
  EXPECT_TRUE(scanning->isDetectionEnabled());
}

TEST_F(ScanPageTest, StillImageCodesForceTheFirstAtTheNextAppearance) {
  showScanNavigation();
  // Of the two codes found in the still image, only the first is kept, to be shown at the next
  // appearance.
  scan->sniper(*std::make_shared<SniperViewController>(), {"4abcdefgh", "4bbbbbbbb"});
  EXPECT_EQ(scan->needToShowQuorbVxcode, "4abcdefgh");
  scan->viewDidAppear(false);
  // The appearance forces the splash for that code and clears the pending code, so it is used
  // once.
  EXPECT_EQ(scan->stateMachine->currentState(), ombrix::State::splash);
  EXPECT_FALSE(scan->needToShowQuorbVxcode);
  waitForPumpCover();
  // Resetting first makes sure the final initial state comes from the empty list rather than from
  // the earlier splash.
  scan->stateMachine->reset();
  scan->sniper(*std::make_shared<SniperViewController>(), {});
  scan->viewDidAppear(false);
  EXPECT_EQ(scan->stateMachine->currentState(), ombrix::State::initial);
}

TEST_F(ScanPageTest, FakeScanShowsTheSampleCodeOneSecondAfterAppearing) {
  auto delegate = std::make_shared<platform::ApplicationDelegate>();
  // Launching with the "fakeScan" argument makes the page force the sample code. The relaunch at
  // the end without the argument keeps later tests from seeing it.
  platform::Application::shared().launch({"halvane", "fakeScan"}, delegate);
  showScanNavigation();
  // On the manual clock the splash has not come at 0.9 s and has come at exactly 1.0 s.
  advance(0.9);
  EXPECT_NE(scan->stateMachine->currentState(), ombrix::State::splash);
  advance(0.1);
  EXPECT_EQ(scan->stateMachine->currentState(), ombrix::State::splash);
  waitForPumpCover();
  platform::Application::shared().launch({"halvane"}, delegate);
}

TEST_F(ScanPageTest, VibrationSettingAndPhotoModeHint) {
  // Turning vibration off before the page loads reaches the state machine and is stored as the
  // bool false.
  Settings::shared().setVibration(false);
  showScanNavigation();
  EXPECT_FALSE(scan->stateMachine->isVibrationEnabled());
  EXPECT_EQ(platform::UserDefaults::standard()->boolean(Settings::vibrationKey), false);
  // The hint comes 15 seconds after loading, pointing at the camera button.
  advance(14);
  EXPECT_FALSE(scan->tipsView);
  advance(1);
  ASSERT_TRUE(scan->tipsView);
  EXPECT_TRUE(scan->tipsView->isShown());
  EXPECT_EQ(scan->tipsView->text(), localizedText("SNIPER_TOOLTIPS_MESSAGE"));
  // The camera menu puts it away.
  scan->cameraSettingsButtonDidTouch();
  EXPECT_FALSE(scan->tipsView->isShown());
}

TEST_F(ScanPageTest, NoHintOnceThePhotoModeWasUsed) {
  platform::UserDefaults::standard()->setBool(ScanViewController::photoModeUsedKey, true);
  showScanNavigation();
  // The vibration setting reads as on both when nothing is stored and when the key holds a string
  // instead of a bool.
  EXPECT_TRUE(Settings::shared().vibration()) << "on when never set";
  platform::UserDefaults::standard()->setString(Settings::vibrationKey, "no");
  EXPECT_TRUE(Settings::shared().vibration()) << "on when stored as another type";
  EXPECT_TRUE(scan->stateMachine->isVibrationEnabled());
  // With photoModeUsedKey already stored as true, no tips view exists even after the full 15 s.
  advance(15);
  EXPECT_FALSE(scan->tipsView);
}

TEST_F(ScanPageTest, CallbackResolverTakesOverUntilItFinishesOrFails) {
  showScanNavigation();
  auto callback = SimpleScanCoverResolver::init("https://example.com/{vxcode}", std::nullopt, plexa::Plexa::scenarioService());
  ASSERT_TRUE(callback);
  scan->doNotShowTips = true;
  // Setting the callback resolver replaces the state machine's cover resolver and makes this page
  // its delegate. Finishing restores the scan service as resolver, drops the callback one and
  // clears doNotShowTips.
  scan->setSimpleURIResolver(*callback);
  EXPECT_EQ(scan->stateMachine->coverResolver(), *callback);
  EXPECT_EQ((*callback)->delegate(), std::dynamic_pointer_cast<SimpleScanCoverResolverDelegate>(scan));
  scan->simpleScanCoverResolverDidFinish();
  EXPECT_EQ(scan->stateMachine->coverResolver(), std::static_pointer_cast<ombrix::CoverResolver>(scan->resolver));
  EXPECT_FALSE(scan->simpleURIResolver());
  EXPECT_FALSE(scan->doNotShowTips);

  // A scan through it: the platform's answer fills the address, which goes
  // to the system opener, and the scan service takes over again.
  scan->setSimpleURIResolver(*callback);
  scan->doNotShowTips = true;
  scan->stateMachine->forceSplash(std::string("4abcdefgh"));
  ASSERT_TRUE(waitFor([&] { return !scan->simpleURIResolver(); }));
  EXPECT_EQ(opened->links, std::vector<std::string>{"https://example.com/4abcdefgh"});
  EXPECT_FALSE(scan->doNotShowTips);
  EXPECT_EQ(scan->stateMachine->coverResolver(), std::static_pointer_cast<ombrix::CoverResolver>(scan->resolver));

  scan->setSimpleURIResolver(*callback);
  scan->stateMachine->forceSplash(std::string("4abcdefgh"));
  // A failure from the callback resolver resets the covers to initial and presents an alert.
  scan->simpleScanCoverResolverDidFail(plexa::ScenarioError::quorbNotRecognize());
  settle();
  EXPECT_EQ(scan->stateMachine->currentState(), ombrix::State::initial);
  ASSERT_NE(presentedAlert(), nullptr);
}

// Records the links the application's own entry point receives.
class LinkEntry final : public platform::ApplicationDelegate {
 public:
  bool open(platform::Application&, const std::string& url, const platform::OpenURLOptions&) override {
    links.push_back(url);
    return url.starts_with("halvane://form") || url.starts_with("halvane://servicebook");
  }
  std::vector<std::string> links;
};

TEST_F(ScanPageTest, CoverLinksReachTheirScreenOrTheSystemOpener) {
  auto entry = std::make_shared<LinkEntry>();
  platform::Application::shared().setDelegate(entry);
  showScanNavigation();
  const std::string couldNotOpen = localizedText("COMMON_COULDNT_OPEN_URI_TITLE");
  const struct {
    std::string link;
    std::vector<std::string> system;  // what reached the system opener
    std::vector<std::string> entry;   // what came back through the deep-link entry
    bool alert;
  } cases[] = {
      {"corvane://form?id=f1&thingId=t1&tenant=halvane", {}, {"halvane://form?id=f1&thingId=t1&tenant=halvane"}, false},
      {"corvane://x", {}, {"halvane://x"}, true},
      {"corvane://", {}, {"halvane://"}, true},
      {"generic:x", {}, {"halvane://generic/x"}, true},
      {"webhook:x", {}, {}, true},  // "corvane" is no scheme of the system's
      {"corvane:/x", {}, {}, true},
      {"halvane://x", {}, {"halvane://x"}, true},
      {"https://x", {"https://x"}, {}, false},
      {"file:///etc/passwd", {}, {}, true},
      {"javascript:alert(1)", {}, {}, true},
      {"not a url", {}, {}, false},
  };
  // Each case starts from empty recorders. SCOPED_TRACE names the failing link, and any alert is
  // dismissed with its second action so that the next case finds the window clear.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.link);
    opened->links.clear();
    entry->links.clear();
    scan->route(c.link);
    settle();
    EXPECT_EQ(opened->links, c.system);
    EXPECT_EQ(entry->links, c.entry);
    auto* alert = presentedAlert();
    EXPECT_EQ(alert != nullptr, c.alert);
    if (alert) {
      EXPECT_EQ(alert->alertTitle(), couldNotOpen);
      EXPECT_EQ(alert->message(), localizedText("COMMON_COULDNT_OPEN_URI_MESSAGE"));
      alert->tapAction(1);
      settle();
    }
  }
  // A phone link the device cannot call: no alert.
  opened->answer = false;
  scan->route("tel:+33123456789");
  settle();
  EXPECT_EQ(opened->links, std::vector<std::string>{"tel:+33123456789"});
  EXPECT_EQ(presentedAlert(), nullptr);
}

TEST_F(ScanPageTest, PairingLinkOpensThePairingListWithThisPageAsDelegate) {
  showScanNavigation();
  // The link's vxcode becomes the pairing list's pairingVxcode, and this page becomes the list's
  // delegate.
  scan->route("corvane://pairing?workspaceId=rq:workspace:1&vxcode=4abcdefgh");
  settle();
  auto* presented = dynamic_cast<platform::NavigationController*>(screens.window()->topPresentedViewController());
  ASSERT_NE(presented, nullptr);
  auto list = std::dynamic_pointer_cast<ThingsTableViewController>(presented->viewControllers().front());
  ASSERT_TRUE(list);
  EXPECT_EQ(list->pairingVxcode, "4abcdefgh");
  EXPECT_EQ(list->delegate.lock(), std::dynamic_pointer_cast<ThingViewControllerDelegate>(scan));

  // A completed pairing comes back: covers reset, the scanned code's splash
  // again, and the thing screen opened when asked.
  presented->dismiss(false);
  settle();
  // The page is given a scan of the code, as if it had just been scanned, before the completed
  // pairing is reported.
  scan->currentScan = test::makeScan("4abcdefgh", test::makeThing("Pump"));
  auto thing = test::makeThing("Pump", "rq:workspace:1", "rq:thing:1");
  // The thing screen loads the thing by id as it opens.
  peer.fixtures("thing", {{"things", nlohmann::json::array({test::storedThingRecord("rq:thing:1", "Pump")})}});
  // The final true asks for the thing screen to be opened. The covers reset, the scanned code's
  // splash comes back, and the thing screen is presented with this page as delegate.
  scan->thingViewController(*list, thing, true);
  waitForPumpCover();
  EXPECT_EQ(scan->stateMachine->currentState(), ombrix::State::splash);
  auto* thingNavigation = dynamic_cast<platform::NavigationController*>(screens.window()->topPresentedViewController());
  ASSERT_NE(thingNavigation, nullptr);
  auto thingScreen = std::dynamic_pointer_cast<ThingViewController>(thingNavigation->viewControllers().front());
  ASSERT_TRUE(thingScreen);
  EXPECT_EQ(thingScreen->thingId, "rq:thing:1");
  // The screen opened loading its thing by id, then was given this one.
  ASSERT_TRUE(thingScreen->thing);
  EXPECT_EQ(thingScreen->thing->id(), thing->id());
  EXPECT_EQ(thingScreen->delegate.lock(), std::dynamic_pointer_cast<ThingViewControllerDelegate>(scan));
}

}  // namespace
}  // namespace halvane
