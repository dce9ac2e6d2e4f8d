// The side scenes of storyboard "Main" (its "side" part, applied after the
// "account" and "scan" parts): the settings screen with its row prototype,
// the about screens, the tutorial and its pages, the upgrade page as the
// pager's right page, the customer sign-up host with its form, and the
// two-step sign-up. Segues:
//   Settings: "TutorialSegue" (the web page of the PDF tutorial), "AboutSegue"
//   About: "WebsiteSegue", "WebViewSegue"
//   Upgrade: "WebviewSegue"
//   Home (the welcome screen): "SignUpSegue" to the sign-up host
//   SignUp: "NextSignUpSegue"

#include "Application/Account/SideScenes.h"

#include "Application/Account/AboutViewController.h"
#include "Application/Account/SignUpViewController.h"
#include "Application/Account/TutorialViewController.h"
#include "Application/Account/UpgradeAccountViewController.h"
#include "Application/Settings/SettingSwitchTableViewCell.h"
#include "Components/SwipeNavigation/SwipeNavigationViewController.h"
#include "HVAboutViewController.h"
#include "HVHomeSignInViewController.h"
#include "HVSettingsViewController.h"
#include "HVSignInViewController.h"
#include "modules/common/WebViewViewController.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Storyboard.h"
#include "storyboards/MainStoryboard.h"

namespace halvane {

namespace {

constexpr const char* kWebViewScene = "WebView";
constexpr const char* kAboutScene = "HVAboutViewController";
constexpr const char* kSignUpFormScene = "HVSignInViewController";

template <class Screen>
platform::Scene sideScene(std::vector<platform::SegueTemplate> segues = {}) {
  return platform::Scene{[](platform::Storyboard&) { return std::make_shared<Screen>(); }, std::move(segues)};
}

platform::SegueTemplate sideSegue(std::string identifier, std::string destination,
                                  platform::SegueKind kind = platform::SegueKind::show) {
  return platform::SegueTemplate{std::move(identifier), kind, std::move(destination), {}};
}

}  // namespace

void addSideScenes(platform::StoryboardDefinition& main) {
  auto& scenes = main.scenes;
  if (!scenes.contains(kWebViewScene)) scenes[kWebViewScene] = sideScene<WebViewViewController>();

  scenes[settingsScene] = sideScene<HVSettingsViewController>(
      {sideSegue("TutorialSegue", kWebViewScene), sideSegue("AboutSegue", kAboutScene)});
  main.prototypeCells[SettingSwitchTableViewCell::reuseIdentifier] = [] {
    return std::make_shared<SettingSwitchTableViewCell>();
  };
  const std::vector<platform::SegueTemplate> aboutSegues{sideSegue("WebsiteSegue", kWebViewScene),
                                                         sideSegue("WebViewSegue", kWebViewScene)};
  scenes[kAboutScene] = sideScene<HVAboutViewController>(aboutSegues);
  scenes["AboutViewController"] = sideScene<AboutViewController>(aboutSegues);
  scenes["TutorialViewController"] = sideScene<TutorialViewController>();
  scenes[TutorialPageViewController::sceneIdentifier] = sideScene<TutorialPageViewController>();

  scenes["UpgradeAccountViewController"] = sideScene<UpgradeAccountViewController>({sideSegue("WebviewSegue", kWebViewScene)});
  if (auto pager = scenes.find(swipeNavigationScene); pager != scenes.end()) {
    pager->second.segues.push_back(platform::SegueTemplate{"SwipeRightSegue", platform::SegueKind::custom,
                                                           "UpgradeAccountViewController", SwipeRightSegue::factory()});
  }

  // The sign-up host embeds the form as its first child.
  scenes["HVHomeSignInViewController"] = platform::Scene{
      [](platform::Storyboard& storyboard) -> std::shared_ptr<platform::ViewController> {
        auto host = std::make_shared<HVHomeSignInViewController>();
        if (auto form = storyboard.instantiateViewController(kSignUpFormScene)) {
          host->addChild(form);
          form->didMove(host.get());
        }
        return host;
      },
      {}};
  scenes[kSignUpFormScene] = sideScene<HVSignInViewController>();
  if (auto home = scenes.find("Home"); home != scenes.end())
    home->second.segues.push_back(sideSegue("SignUpSegue", "HVHomeSignInViewController"));

  scenes["SignUpNavigationController"] = platform::Scene{
      [](platform::Storyboard& storyboard) -> std::shared_ptr<platform::ViewController> {
        auto first = storyboard.instantiateViewController("SignUpViewController");
        if (!first) return nullptr;
        return std::make_shared<platform::NavigationController>(std::move(first));
      },
      {}};
  scenes["SignUpViewController"] = sideScene<SignUpViewController>({sideSegue("NextSignUpSegue", "NextSignUpViewController")});
  scenes["NextSignUpViewController"] = sideScene<NextSignUpViewController>();
}

namespace {

const MainScenesRegistrar sideScenes("side", addSideScenes);

}  // namespace

}  // namespace halvane
