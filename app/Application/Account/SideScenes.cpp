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
#include "platform/ui/Storyboard.h"
#include "storyboards/MainStoryboard.h"
#include "storyboards/SceneItems.h"

namespace halvane {

namespace {

constexpr const char* kWebViewScene = "WebView";
constexpr const char* kAboutScene = "HVAboutViewController";
constexpr const char* kSignUpFormScene = "HVSignInViewController";

}  // namespace

void addSideScenes(platform::StoryboardDefinition& main) {
  auto& scenes = main.scenes;
  if (!scenes.contains(kWebViewScene)) scenes[kWebViewScene] = screenScene<WebViewViewController>();

  scenes[settingsScene] = screenScene<HVSettingsViewController>(
      {sceneSegue("TutorialSegue", kWebViewScene), sceneSegue("AboutSegue", kAboutScene)});
  main.prototypeCells[SettingSwitchTableViewCell::reuseIdentifier] = [] {
    return std::make_shared<SettingSwitchTableViewCell>();
  };
  const std::vector<platform::SegueTemplate> aboutSegues{sceneSegue("WebsiteSegue", kWebViewScene),
                                                         sceneSegue("WebViewSegue", kWebViewScene)};
  scenes[kAboutScene] = screenScene<HVAboutViewController>(aboutSegues);
  scenes["AboutViewController"] = screenScene<AboutViewController>(aboutSegues);
  scenes["TutorialViewController"] = screenScene<TutorialViewController>();
  scenes[TutorialPageViewController::sceneIdentifier] = screenScene<TutorialPageViewController>();

  scenes["UpgradeAccountViewController"] = screenScene<UpgradeAccountViewController>({sceneSegue("WebviewSegue", kWebViewScene)});
  if (auto pager = scenes.find(swipeNavigationScene); pager != scenes.end()) {
    pager->second.segues.push_back(
        sceneSegue("SwipeRightSegue", "UpgradeAccountViewController", platform::SegueKind::custom, SwipeRightSegue::factory()));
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
  scenes[kSignUpFormScene] = screenScene<HVSignInViewController>();
  if (auto home = scenes.find("Home"); home != scenes.end())
    home->second.segues.push_back(sceneSegue("SignUpSegue", "HVHomeSignInViewController"));

  scenes["SignUpNavigationController"] = navigationScene("SignUpViewController");
  scenes["SignUpViewController"] = screenScene<SignUpViewController>({sceneSegue("NextSignUpSegue", "NextSignUpViewController")});
  scenes["NextSignUpViewController"] = screenScene<NextSignUpViewController>();
}

namespace {

const MainScenesRegistrar sideScenes("side", addSideScenes);

}  // namespace

}  // namespace halvane
