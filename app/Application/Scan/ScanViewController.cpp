/*
 * Drives the scan page: a full-screen VextraView with three round buttons, a cover state machine,
 * and the menus, alerts and feature screens reached from them. loadView creates the views and
 * keeps only weak references to them. viewDidLoad must follow, because it builds the
 * MonoTagStateMachine over a cover resolver and hands it to that view. Each state change passes
 * through handleStateChange, which applies the StateLook from ScanRules to the buttons, the
 * remembered scan and the tips. Scans from the scan service set currentScan and may show the
 * options button. Appearing and disappearing start and stop capture, location updates and
 * detection. The simple resolver, the sniper and the thing screen report back through delegate
 * methods that reset or force the machine.
 */
#include "Application/Scan/ScanViewController.h"

#include "Application/Account/AccountStyle.h"
#include "Components/Features/FeatureConfig.h"
#include "ThingViewController.h"
#include "modules/common/Appearance.h"
#include "modules/common/AvatarButton.h"
#include "modules/common/ErrorAlert.h"
#include "modules/common/ErrorTexts.h"
#include "modules/common/SnackBarView.h"
#include "modules/common/controller/menu/ActionMenuViewController.h"
#include "ombrix/VextraView.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/StringFormat.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/security/Keychain.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Application.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Pickers.h"
#include "services/common/Log.h"
#include "services/common/Networking.h"
#include "services/common/Plexa.h"
#include "services/common/User.h"
#include "services/location/LocationService.h"
#include "services/scan/HistoryService.h"
#include "services/scan/Scan.h"
#include "services/thing/ThingService.h"
#include "Application/Settings/Settings.h"

#include <algorithm>

namespace halvane {

namespace {

// The loading page of the covers, when it is shipped and readable as text.
std::optional<std::string> loaderPage() {
  auto path = platform::Bundle::main()->pathForResource("loader", "html");
  // If the page is not at the top level of the resources, the "cover" folder is tried next.
  if (!path) path = platform::Bundle::main()->pathForResource("loader", "html", "cover");
  if (!path) return std::nullopt;
  auto page = platform::readWholeFile(*path);
  // A missing, unreadable or non-UTF-8 page gives nothing, and viewDidLoad then leaves the scanner
  // view without a page.
  if (!page || !platform::isValidUtf8(*page)) return std::nullopt;
  return *std::move(page);
}

// A picture of the resources' "images" folder; a blank one when missing.
platform::Image namedImage(const std::string& name) {
  if (auto path = platform::Bundle::main()->pathForResource(name, "png", "images")) {
    if (auto loaded = platform::Image::load(*path)) return *loaded;
  }
  // A missing or unloadable file gives an empty image, so a menu entry still appears, just without
  // an icon.
  return platform::Image();
}

std::shared_ptr<platform::Button> roundButton(platform::Rect frame, std::string identifier, std::string image) {
  auto button = std::make_shared<platform::Button>(frame);
  button->setAccessibilityIdentifier(std::move(identifier));
  button->setImageName(std::move(image));
  // White at 0.9 alpha, behind the button's image.
  button->setBackgroundColor(platform::Color::white(1, 0.9));
  return button;
}

}  // namespace

ScanViewController::~ScanViewController() = default;

std::shared_ptr<ScanViewController> ScanViewController::self() {
  // Valid only while the screen is owned by a shared_ptr; shared_from_this throws otherwise.
  return std::static_pointer_cast<ScanViewController>(shared_from_this());
}

std::shared_ptr<SwipeNavigationViewController> ScanViewController::swipeNavigationController() const {
  // Empty when no swipe controller was set or it has been released; callers check before use.
  return swipeNavigationController_.lock();
}

void ScanViewController::setSwipeNavigationController(const std::shared_ptr<SwipeNavigationViewController>& controller) {
  swipeNavigationController_ = controller;
}

void ScanViewController::setSimpleURIResolver(std::shared_ptr<SimpleScanCoverResolver> resolver) {
  simpleURIResolver_ = std::move(resolver);
  // Passing null clears the simple resolver but leaves the machine with whichever resolver it
  // already had.
  if (!simpleURIResolver_) return;
  simpleURIResolver_->setDelegate(std::static_pointer_cast<SimpleScanCoverResolverDelegate>(self()));
  // Before viewDidLoad there is no machine yet; viewDidLoad then picks the simple resolver up
  // itself.
  if (stateMachine) stateMachine->setCoverResolver(simpleURIResolver_);
}

void ScanViewController::loadView() {
  BaseViewController::loadView();
  auto root = view();
  const platform::Rect bounds = root->bounds();
  auto scanning = ombrix::VextraView::create(bounds);
  scanning->setLayoutRule(platform::LayoutRule::fillSuperview);
  scanning->setAccessibilityIdentifier("scannerView");
  root->addSubview(scanning);
  // The buttons are 56 points square and sit 34 + 24 points above the bottom edge; for example, a
  // height of 812 gives y = 812 − 58 − 56 = 698.
  const double side = 56;
  const double y = bounds.height() - 34 - 24 - side;
  auto setting = roundButton({24, y, side, side}, "settingButton", "scan_camera_settings");
  // Centred: on a width of 375, x = (375 − 56) / 2 = 159.5.
  auto splash = roundButton({(bounds.width() - side) / 2, y, side, side}, "splashButton", "scan_enter_splash");
  auto options = roundButton({bounds.width() - 24 - side, y, side, side}, "optionsButton", "scan_options");
  setting->addTarget(this, "cameraSettingsButtonDidTouch:", platform::ControlEvent::touchUpInside,
                     [this](platform::Control&) { cameraSettingsButtonDidTouch(); });
  splash->addTarget(this, "splashButtonDidTouch:", platform::ControlEvent::touchUpInside,
                    [this](platform::Control&) { splashButtonDidTouch(); });
  options->addTarget(this, "optionsButtonDidTouch:", platform::ControlEvent::touchUpInside,
                     [this](platform::Control&) { optionsButtonDidTouch(); });
  root->addSubview(setting);
  root->addSubview(splash);
  root->addSubview(options);
  // The root view now holds the views; these members are weak, so they empty when the root lets
  // go.
  scannerView = scanning;
  settingButton = setting;
  splashButton = splash;
  optionsButton = options;
}

void ScanViewController::viewDidLoad() {
  BaseViewController::viewDidLoad();
  makeNavigationBarTransparent(*this);
  auto scanning = scannerView.lock();
  // The scan service's results reach scanServiceDidScan on this screen.
  if (resolver) resolver->setDelegate(std::static_pointer_cast<plexa::ScanServiceDelegate>(self()));
  // The simple resolver takes precedence over the scan service's resolver whenever one was set
  // before loading.
  std::shared_ptr<ombrix::CoverResolver> coverResolver = simpleURIResolver_;
  if (!coverResolver) coverResolver = resolver;
  // With no resolver or no scanner view, no machine is created, and every later stateMachine check
  // does nothing.
  if (coverResolver && scanning) {
    std::weak_ptr<ScanViewController> weak = self();
    stateMachine = ombrix::MonoTagStateMachine::create(coverResolver, [weak](ombrix::State from, ombrix::State to) {
      if (auto screen = weak.lock()) screen->handleStateChange(from, to);
    });
    // The wait between trackings is zero; every other duration keeps the library's default.
    stateMachine->setCustomDurations([](ombrix::Duration duration) -> std::int64_t {
      return duration == ombrix::Duration::betweenTracking ? 0 : ombrix::defaultDuration(duration);
    });
    scanning->setStateMachine(stateMachine);
    scanning->setInteractionDelegate(std::static_pointer_cast<ombrix::CoverViewInteractionDelegate>(self()));
  }
  for (const auto& weakButton : {splashButton, settingButton, optionsButton}) {
    if (auto button = weakButton.lock()) {
      // A radius of half the height makes each square button a circle.
      button->layer().cornerRadius = button->frame().height() / 2;
      button->layer().masksToBounds = true;
    }
  }
  // Splash and options start hidden, because setButton only animates a button into view when it is
  // hidden.
  if (auto splash = splashButton.lock()) splash->setHidden(true);
  if (auto options = optionsButton.lock()) options->setHidden(true);
  if (scanning) {
    if (auto page = loaderPage()) scanning->set(*page);
  }
  if (auto swipe = swipeNavigationController()) {
    swipe->delegate = std::static_pointer_cast<SwipeNavigationViewControllerDelegate>(self());
  }
  if (locationService) locationService->requestAuthorization();
  // Once photo mode has been opened, the tips are never shown again on later loads.
  doNotShowTips = platform::UserDefaults::standard()->boolean(photoModeUsedKey).value_or(false);
  std::weak_ptr<ScanViewController> weak = self();
  // After 15 seconds, the tip appears unless a state change or a stored flag has set doNotShowTips
  // by then.
  platform::DispatchQueue::main().asyncAfter(std::chrono::seconds(15), [weak] {
    if (auto screen = weak.lock()) screen->showTips();
  });
}

void ScanViewController::viewWillAppear(bool animated) {
  BaseViewController::viewWillAppear(animated);
  // The avatar item is rebuilt on every appearance and replaces the left bar item each time.
  auto avatar = std::make_shared<AvatarButton>(platform::Rect(0, 0, 30, 30));
  avatar->setAccessibilityIdentifier("profilButtonItem");
  avatar->refresh();
  avatar->addTarget(this, "profilButtonItemDidTouch:", platform::ControlEvent::touchUpInside,
                    [this](platform::Control&) { profilButtonItemDidTouch(); });
  avatar->layer().borderWidth = 1;
  avatar->layer().cornerRadius = avatar->frame().width() / 2;
  avatar->layer().borderColor = platform::Color::white(1, 1);
  auto item = std::make_shared<platform::BarButtonItem>(avatar);
  item->setAccessibilityIdentifier("profilButtonItem");
  item->setAction([this](platform::BarButtonItem&) { profilButtonItemDidTouch(); });
  navigationItem().setLeftBarButtonItem(item);
  profilButtonItem = item;

  auto scanning = scannerView.lock();
  if (!scanning) return;
  // The vibration setting is read again on each appearance, so a change made in settings applies
  // on return.
  if (auto machine = scanning->stateMachine()) machine->setVibrationEnabled(Settings::shared().vibration());
  scanning->startCapture();
  if (locationService) locationService->startUpdating();
  const auto swipe = swipeNavigationController();
  // Detection runs only while the swipe container shows the main position; without a container it
  // stays off.
  scanning->setDetectionEnabled(swipe && swipe->currentPosition == SwipeViewPosition::main);
}

void ScanViewController::viewDidAppear(bool animated) {
  BaseViewController::viewDidAppear(animated);
  const auto& arguments = platform::Application::shared().launchArguments();
  // With the fakeScan launch argument, the fixed code is forced into a splash one second after
  // appearing.
  if (std::ranges::find(arguments, std::string("fakeScan")) != arguments.end()) {
    std::weak_ptr<ScanViewController> weak = self();
    platform::DispatchQueue::main().asyncAfter(std::chrono::seconds(1), [weak] {
      auto screen = weak.lock();
      if (screen && screen->stateMachine) screen->stateMachine->forceSplash(std::string(fakeScanVxcode));
    });
  }
  if (needToShowQuorbVxcode) {
    if (stateMachine) stateMachine->forceSplash(needToShowQuorbVxcode);
    // A code found by the sniper is forced once and then cleared, so a later appearance does not
    // replay it.
    needToShowQuorbVxcode.reset();
  }
}

void ScanViewController::viewDidDisappear(bool animated) {
  BaseViewController::viewDidDisappear(animated);
  auto scanning = scannerView.lock();
  // Detection is turned off and location updates stop before capture ends.
  if (scanning) scanning->setDetectionEnabled(false);
  if (locationService) locationService->stopUpdating();
  if (scanning) scanning->stopCatpure();
}

void ScanViewController::handleStateChange(ombrix::State /*from*/, ombrix::State to) {
  // Only the target state matters; the previous state is not read.
  const StateLook look = stateLook(to);
  auto splash = splashButton.lock();
  // An empty image in the look leaves the splash button's current picture as it is.
  if (splash && !look.splashImage.empty()) splash->setImage(look.splashImage, platform::ControlState::normal);
  setButton(splash, look.splashVisible);
  if (look.forgetsScan) {
    userScanned.reset();
    currentScan.reset();
    setButton(optionsButton.lock(), false);
  }
  if (look.remembersUser) userScanned = plexa::User::current();
  if (look.stopsTips) {
    doNotShowTips = true;
    // The tip is dismissed once a cover is on screen, and the flag also stops the delayed
    // showTips.
    if (tipsView) tipsView->dismiss();
  }
}

void ScanViewController::setButton(const std::shared_ptr<platform::Button>& button, bool visible) {
  if (!button) return;
  // One animator slot per button, keyed by the raw pointer; operator[] inserts an empty slot on
  // first use.
  auto& animator = animators[button.get()];
  if (!animator) animator = std::make_shared<platform::PropertyAnimator>(std::chrono::duration<double>(0.3), 0.6);
  if (animator->isRunning()) {
    // A running move is stopped and set to its end state before the new move is prepared.
    animator->stopAnimation(false);
    animator->finishAnimation(platform::ViewAnimatingPosition::end);
  }
  // A fresh animator for the new move: the stopped one has run its course.
  animator = std::make_shared<platform::PropertyAnimator>(std::chrono::duration<double>(0.3), 0.6);
  if (visible) {
    // An already visible button returns here; the fresh animator stays in the map but is never
    // started.
    if (!button->isHidden()) return;
    button->setAlpha(0);
    // The button starts transparent and shrunk to 0.001, then grows back to full size and opacity.
    button->setTransform(platform::AffineTransform::scale(0.001, 0.001));
    button->setHidden(false);
    animator->addAnimations([button] {
      button->setAlpha(1);
      button->setTransform(platform::AffineTransform::identity());
    });
  } else {
    if (button->isHidden()) return;
    animator->addAnimations([button] {
      button->setAlpha(0);
      button->setTransform(platform::AffineTransform::scale(0.001, 0.001));
    });
    // Hides the button unless a later move has taken over since.
    std::weak_ptr<ScanViewController> weakScreen = self();
    std::weak_ptr<platform::Button> weakButton = button;
    std::weak_ptr<platform::PropertyAnimator> weakAnimator = animator;
    animator->addCompletion([weakScreen, weakButton, weakAnimator](platform::ViewAnimatingPosition position) {
      auto screen = weakScreen.lock();
      auto hidden = weakButton.lock();
      if (!screen || !hidden || position != platform::ViewAnimatingPosition::end) return;
      const auto current = screen->animators.find(hidden.get());
      // The comparison with the map's current animator is what lets a later move cancel this hide.
      if (current == screen->animators.end() || current->second != weakAnimator.lock()) return;
      hidden->setHidden(true);
    });
  }
  animator->startAnimation();
}

void ScanViewController::updateOptionsButton(bool show) {
  if (!show) {
    setButton(optionsButton.lock(), false);
    return;
  }
  const auto user = plexa::User::current();
  // Showing only happens when the options menu would have an entry; otherwise the button keeps its
  // current state.
  if (showsOptionsButton(currentScan.get(), user.get())) setButton(optionsButton.lock(), true);
}

void ScanViewController::showTips() {
  if (doNotShowTips) return;
  auto tip = std::make_shared<platform::TooltipView>(localized("SNIPER_TOOLTIPS_MESSAGE"));
  tip->setTextColor(platform::Color::white(1, 1));
  tip->setBackgroundColor(appearance().mainColor());
  // tipsView is stored before the checks below, so a later dismiss still reaches it even if it was
  // never shown.
  tipsView = tip;
  auto* navigation = navigationController();
  auto setting = settingButton.lock();
  if (!navigation || !setting) return;
  auto container = navigation->view();
  // The tip is placed at the settings button's bounds, converted into the navigation controller's
  // view.
  tip->show(*container, setting->convert(setting->bounds(), container.get()));
}

void ScanViewController::splashButtonDidTouch() {
  if (!stateMachine) return;
  // The button toggles: from splash it resets the machine, from any other state it forces a splash
  // with no code.
  if (stateMachine->currentState() == ombrix::State::splash) {
    stateMachine->reset();
  } else {
    stateMachine->forceSplash(std::nullopt);
  }
}

void ScanViewController::presentMenu(const std::vector<ScanMenuEntry>& entries, bool alignRight,
                                     const std::shared_ptr<platform::Button>& anchor) {
  // The camera menu aligns its labels right and the options menu aligns them left.
  auto menu = ActionMenuViewController::make(alignRight ? ActionMenuLabelPosition::right : ActionMenuLabelPosition::left);
  if (anchor) {
    menu->sourceView = anchor;
    // The anchor rect is the button's frame, in its superview's coordinates.
    menu->sourceRect = anchor->frame();
  }
  auto screen = self();
  for (const auto& entry : entries) {
    const auto action = entry.action;
    ActionMenu item;
    item.title = localized(entry.title);
    item.icon = namedImage(entry.icon);
    item.close = true;
    // Each item captures the screen strongly and its own action by value, so the menu keeps the
    // screen alive while it exists.
    item.action = [screen, action](ActionMenuButton&) { screen->perform(action); };
    menu->add(std::move(item));
  }
  present(menu, true);
}

void ScanViewController::perform(ScanMenuEntry::Action action) {
  auto scanning = scannerView.lock();
  switch (action) {
    case ScanMenuEntry::Action::toggleTorch:
      if (scanning) scanning->scannerView()->captureView()->tooggleTorch();
      break;
    case ScanMenuEntry::Action::switchCamera:
      // The result of the switch, the new position, is ignored.
      if (scanning) scanning->scannerView()->captureView()->switchCameraPosition([](platform::CaptureDevicePosition) {});
      break;
    case ScanMenuEntry::Action::openSniper: openSniper(); break;
    case ScanMenuEntry::Action::unpair: confirmUnpairThing(); break;
    case ScanMenuEntry::Action::showThing: showThing(); break;
  }
}

void ScanViewController::cameraSettingsButtonDidTouch() {
  if (tipsView) tipsView->dismiss();
  // With no scanner view, every ability stays false, so the menu offers only photo mode.
  CameraAbilities camera;
  if (auto scanning = scannerView.lock()) {
    const auto& capture = scanning->scannerView()->captureView();
    camera.hasTorch = capture->hasTorch();
    camera.isTorchOn = capture->isTorchOn();
    camera.canSwitchPosition = capture->isSwitchCameraPositionAvalaible();
    camera.isFrontCamera = capture->cameraPosition() == platform::CaptureDevicePosition::front;
  }
  presentMenu(cameraMenuEntries(camera), true, settingButton.lock());
}

void ScanViewController::optionsButtonDidTouch() {
  const auto user = plexa::User::current();
  presentMenu(optionsMenuEntries(currentScan.get(), user.get()), false, optionsButton.lock());
}

void ScanViewController::openSniper() {
  // Capture stops before the sniper opens; sniperDidCancel starts it again.
  if (auto scanning = scannerView.lock()) scanning->stopCatpure();
  auto screen = presentFeature(*this, Feature(Feature::Sniper{}));
  if (!screen) return;
  if (auto sniper = std::dynamic_pointer_cast<SniperViewController>(screen)) {
    sniper->delegate = std::static_pointer_cast<SniperViewControllerDelegate>(self());
    auto defaults = platform::UserDefaults::standard();
    // Recording that photo mode was used keeps the tips from showing on later loads.
    defaults->setBool(photoModeUsedKey, true);
    (void)defaults->synchronize();
  }
}

void ScanViewController::confirmUnpairThing() {
  const auto user = plexa::User::current();
  if (!currentScan || !currentScan->thing() || !user || !user->workspaces()) return;
  const auto thing = currentScan->thing();
  // A thing without a workspace is checked against an empty workspace name.
  if (!plexa::canUnpair(*user->workspaces(), thing->workspace().value_or(""))) return;
  const std::vector<platform::FormatArgument> arguments{thing->name().value()};
  auto alert = std::make_shared<platform::AlertController>(
      localized("UNPAIRING_ALERT_TITLE"), platform::formatString(localized("UNPAIRING_ALERT_MESSAGE"), arguments),
      platform::AlertControllerStyle::alert);
  auto screen = self();
  alert->addAction(std::make_shared<platform::AlertAction>(
      localized("COMMON_DIALOG_YES_BUTTON"), platform::AlertActionStyle::destructive, [screen, thing](platform::AlertAction&) {
        if (!screen->thingService) return;
        // The scan is captured at confirmation time, so the history record deleted is the one
        // shown then, even if currentScan changes during the request.
        const auto scan = screen->currentScan;
        screen->thingService->unpairThing(*thing, [screen, scan](std::expected<void, plexa::ServerError> result) {
          // A failed unpairing keeps the record and the covers: the tag is
          // still paired on the platform.
          if (!result) {
            showErrorAlert(*screen, result.error(), serverErrorTexts());
            return;
          }
          if (screen->historyService && scan) screen->historyService->delete_(*scan);
          // After a successful unpairing, the machine resets, which clears the covers.
          if (screen->stateMachine) screen->stateMachine->reset();
        });
      }));
  alert->addAction(std::make_shared<platform::AlertAction>(localized("COMMON_DIALOG_NO_BUTTON"), platform::AlertActionStyle::cancel));
  present(alert, true);
}

void ScanViewController::presentThing(const std::string& thingId, const std::string& tenant, std::shared_ptr<plexa::Thing> thing) {
  Feature::Thing feature;
  feature.id = thingId;
  feature.tenant = tenant;
  auto screen = presentFeature(*this, Feature(feature));
  if (!screen) return;
  // Without a thing, the feature is still presented, but the thing screen gets no thing and no
  // delegate.
  if (!thing) return;
  auto* navigation = dynamic_cast<platform::NavigationController*>(screen.get());
  // The thing screen is expected first inside a navigation controller; any other shape is left as
  // presented.
  if (!navigation || navigation->viewControllers().empty()) return;
  if (auto thingScreen = std::dynamic_pointer_cast<ThingViewController>(navigation->viewControllers().front())) {
    thingScreen->thing = std::move(thing);
    thingScreen->delegate = std::static_pointer_cast<ThingViewControllerDelegate>(self());
  }
}

void ScanViewController::showThing() {
  const auto user = plexa::User::current();
  if (!currentScan || !currentScan->thing() || !currentScan->thing()->workspace() || !user || !user->workspaces()) return;
  const auto& thing = *currentScan->thing();
  if (!plexa::canManageThing(*user->workspaces(), *thing.workspace())) return;
  // No thing is passed, so the opened screen does not report back to this one.
  presentThing(thing.id(), user->tenant(), nullptr);
}

void ScanViewController::profilButtonItemDidTouch() {
  if (auto swipe = swipeNavigationController()) swipe->show(SwipeViewPosition::left, true);
}

void ScanViewController::missionsButtonItemDidTouch() {
  if (auto swipe = swipeNavigationController()) swipe->show(SwipeViewPosition::right, true);
}

void ScanViewController::resetIfUserChanged() {
  const auto current = plexa::User::current();
  // A missing user on either side gives an absent id, which userChanged compares as well.
  const std::optional<std::string> scannedId = userScanned ? userScanned->id() : std::nullopt;
  const std::optional<std::string> currentId = current ? current->id() : std::nullopt;
  if (userChanged(scannedId, currentId) && stateMachine) stateMachine->reset();
}

void ScanViewController::scanServiceDidScan(plexa::ScanService& /*service*/, std::shared_ptr<plexa::Scan> scan) {
  std::weak_ptr<ScanViewController> weak = self();
  // The scan is applied on the main queue, and only if the screen still exists.
  platform::DispatchQueue::main().async([weak, scan] {
    auto screen = weak.lock();
    if (!screen) return;
    screen->currentScan = scan;
    screen->updateOptionsButton(true);
  });
}

void ScanViewController::swipeNavigation(SwipeNavigationViewController& /*controller*/, SwipeViewPosition didShow) {
  // Detection follows the swipe position: on only when the main page is shown.
  if (auto scanning = scannerView.lock()) scanning->setDetectionEnabled(didShow == SwipeViewPosition::main);
}

void ScanViewController::swipeNavigation(SwipeNavigationViewController& /*controller*/, bool /*willAppear*/) {
  // On each swipe appearance, a change of signed-in user since the last parked cover resets the
  // machine.
  resetIfUserChanged();
}

void ScanViewController::sniperDidCancel(SniperViewController& /*viewController*/) {
  if (auto scanning = scannerView.lock()) scanning->startCapture();
}

void ScanViewController::sniper(SniperViewController& /*viewController*/, const std::vector<std::string>& didFind) {
  plexa::Log("", plexa::LogLevel::debug);
  // Only the first code found is kept; an empty result clears any pending code.
  needToShowQuorbVxcode = didFind.empty() ? std::nullopt : std::optional<std::string>(didFind.front());
}

void ScanViewController::thingViewController(platform::ViewController& /*sender*/, std::shared_ptr<plexa::Thing> didUpdate,
                                             bool shouldOpen) {
  // Without a current scan, nothing happens, even when an updated thing arrives.
  if (!currentScan) return;
  if (stateMachine) {
    stateMachine->reset();
    // The machine resets and then replays the splash of the current scan's code.
    stateMachine->forceSplash(currentScan->quorb().vxcode());
  }
  if (!shouldOpen || !didUpdate) return;
  const auto user = plexa::User::current();
  // With no signed-in user, the networking service's default tenant is used.
  const std::string tenant = user ? user->tenant() : plexa::Plexa::networkingService()->defaultTenant();
  presentThing(didUpdate->id(), tenant, didUpdate);
}

void ScanViewController::simpleScanCoverResolverDidFinish() {
  // Control goes back to the scan service's resolver, which needs a reset of the machine first.
  if (resolver && stateMachine) {
    stateMachine->reset();
    stateMachine->setCoverResolver(resolver);
  }
  simpleURIResolver_.reset();
  // Tips may show again once the simple resolver is done.
  doNotShowTips = false;
  if (snackBarView) snackBarView->hide();
}

void ScanViewController::simpleScanCoverResolverDidFail(const plexa::ScenarioError& with) {
  // On failure, the machine resets but keeps the simple resolver, unlike on success.
  if (stateMachine) stateMachine->reset();
  showErrorAlert(*this, with, scenarioErrorTexts());
}

}  // namespace halvane
