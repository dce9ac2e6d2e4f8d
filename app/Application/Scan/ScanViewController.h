#pragma once
// The live scan page: the camera with covers laid over the tags it sees, a
// splash button that parks or releases the cover, a camera menu (torch,
// camera switch, still-image scan) and an options menu for the scanned thing
// (unpair, open). The middle page of the home pager; the scan service's
// delegate, the cover view's interaction delegate (the cover links), and the
// delegate of the still-image scan and of the thing screens.

#include "Application/Scan/ScanRules.h"
#include "Components/SwipeNavigation/SwipeNavigationViewController.h"
#include "ThingViewControllerDelegate.h"
#include "modules/common/BaseViewController.h"
#include "modules/common/SimpleScanCoverResolver.h"
#include "modules/sniper/controller/SniperViewController.h"
#include "ombrix/CoverView.h"
#include "ombrix/MonoTagStateMachine.h"
#include "platform/ui/Animation.h"
#include "services/scan/ScanService.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ombrix {
class VextraView;
}
namespace platform {
class BarButtonItem;
class Button;
class TooltipView;
}  // namespace platform
namespace plexa {
class HistoryService;
class LocationService;
class Scan;
class ThingService;
class User;
}  // namespace plexa

namespace halvane {

class SnackBarView;

class ScanViewController : public BaseViewController,
                           public SwipableViewController,
                           public SwipeNavigationViewControllerDelegate,
                           public plexa::ScanServiceDelegate,
                           public SniperViewControllerDelegate,
                           public ThingViewControllerDelegate,
                           public ombrix::CoverViewInteractionDelegate,
                           public SimpleScanCoverResolverDelegate {
 public:
  static constexpr const char* photoModeUsedKey = "isPhotoModeAlreadyUsedFlag";
  // The code the "fakeScan" launch argument shows, the samples' one.
  static constexpr const char* fakeScanVxcode = "4abcdefgh";

  ScanViewController() = default;
  ~ScanViewController() override;

  // Outlets, made with the view.
  std::weak_ptr<platform::BarButtonItem> profilButtonItem;
  std::weak_ptr<ombrix::VextraView> scannerView;
  std::weak_ptr<platform::Button> splashButton;
  std::weak_ptr<platform::Button> settingButton;
  std::weak_ptr<platform::Button> optionsButton;

  std::map<const platform::Button*, std::shared_ptr<platform::PropertyAnimator>> animators;
  bool doNotShowTips = false;
  std::shared_ptr<platform::TooltipView> tipsView;
  // Given before the view loads.
  std::shared_ptr<plexa::ScanService> resolver;
  std::shared_ptr<plexa::ThingService> thingService;
  std::shared_ptr<plexa::HistoryService> historyService;
  std::shared_ptr<plexa::LocationService> locationService;
  std::shared_ptr<ombrix::MonoTagStateMachine> stateMachine;
  std::shared_ptr<plexa::Scan> currentScan;
  std::shared_ptr<plexa::User> userScanned;
  std::optional<std::string> needToShowQuorbVxcode;
  std::shared_ptr<SnackBarView> snackBarView;

  // A resolver that hands scans to another application; while set it is
  // the cover machine's resolver and this screen its delegate.
  const std::shared_ptr<SimpleScanCoverResolver>& simpleURIResolver() const { return simpleURIResolver_; }
  void setSimpleURIResolver(std::shared_ptr<SimpleScanCoverResolver> resolver);

  // The pager is held weakly: it owns this page.
  std::shared_ptr<SwipeNavigationViewController> swipeNavigationController() const override;
  void setSwipeNavigationController(const std::shared_ptr<SwipeNavigationViewController>& controller) override;

  void loadView() override;
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewDidAppear(bool animated) override;
  void viewDidDisappear(bool animated) override;
  std::string className() const override { return "ScanViewController"; }

  virtual void updateOptionsButton(bool show);
  virtual void setButton(const std::shared_ptr<platform::Button>& button, bool visible);
  virtual void showTips();
  virtual void splashButtonDidTouch();
  virtual void cameraSettingsButtonDidTouch();
  virtual void optionsButtonDidTouch();
  virtual void openSniper();
  virtual void confirmUnpairThing();
  virtual void showThing();
  void profilButtonItemDidTouch();
  void missionsButtonItemDidTouch();

  // The cover machine's state handler, on the main queue.
  void handleStateChange(ombrix::State from, ombrix::State to);
  // Resets the covers when the signed-in user is not the one who scanned.
  void resetIfUserChanged();

  // ScanServiceDelegate: any queue.
  void scanServiceDidScan(plexa::ScanService& service, std::shared_ptr<plexa::Scan> scan) override;
  // SwipeNavigationViewControllerDelegate.
  void swipeNavigation(SwipeNavigationViewController& controller, SwipeViewPosition didShow) override;
  void swipeNavigation(SwipeNavigationViewController& controller, bool willAppear) override;
  // SniperViewControllerDelegate.
  void sniperDidCancel(SniperViewController& viewController) override;
  void sniper(SniperViewController& viewController, const std::vector<std::string>& didFind) override;
  // ThingViewControllerDelegate.
  void thingViewController(platform::ViewController& sender, std::shared_ptr<plexa::Thing> didUpdate, bool shouldOpen) override;
  // CoverViewInteractionDelegate: the cover links (see ScanViewControllerCoverLinks.cpp).
  void hasCoverCreated(ombrix::CoverView& coverView, const std::string& forVxcode) override;
  void hasCoverIitialized(ombrix::CoverView& coverView, const std::string& forVxcode) override;
  void hasCoverReady(ombrix::CoverView& coverView, const std::string& forVxcode) override;
  void didReceiveInteraction(ombrix::CoverView& coverView, const std::string& action, const std::string& forVxcode) override;
  // SimpleScanCoverResolverDelegate.
  void simpleScanCoverResolverDidFinish() override;
  void simpleScanCoverResolverDidFail(const plexa::ScenarioError& with) override;

  // Routes one interaction link: rewritten, then resolved by the deep-link
  // grammar; a pairing link opens the pairing list here, anything else goes
  // to the system's link opener.
  void route(const std::string& interaction);

 private:
  std::shared_ptr<ScanViewController> self();
  void presentMenu(const std::vector<ScanMenuEntry>& entries, bool alignRight, const std::shared_ptr<platform::Button>& anchor);
  void perform(ScanMenuEntry::Action action);
  void presentThing(const std::string& thingId, const std::string& tenant, std::shared_ptr<plexa::Thing> thing);

  std::weak_ptr<SwipeNavigationViewController> swipeNavigationController_;
  std::shared_ptr<SimpleScanCoverResolver> simpleURIResolver_;
};

}  // namespace halvane
