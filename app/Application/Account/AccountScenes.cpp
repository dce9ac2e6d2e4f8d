#include "Application/Account/AccountScenes.h"

#include "Application/Account/GetStartViewController.h"
#include "Application/Account/SelectSignInMethodViewController.h"
#include "HVChangePasswordViewController.h"
#include "HVForgotPasswordViewController.h"
#include "HVHomeViewController.h"
#include "HVLoginViewController.h"
#include "HVProfilViewController.h"
#include "modules/common/WebViewViewController.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Storyboard.h"
#include "storyboards/MainStoryboard.h"

#include <string>

namespace halvane {

namespace {

template <class Screen>
platform::Scene accountScreenScene(std::vector<platform::SegueTemplate> segues = {}) {
  return platform::Scene{[](platform::Storyboard&) { return std::make_shared<Screen>(); }, std::move(segues)};
}

platform::Scene accountNavigationScene(std::string root) {
  return platform::Scene{[root](platform::Storyboard& storyboard) -> std::shared_ptr<platform::ViewController> {
                           auto screen = storyboard.instantiateViewController(root);
                           if (!screen) return nullptr;
                           return std::make_shared<platform::NavigationController>(std::move(screen));
                         },
                         {}};
}

platform::SegueTemplate accountSegue(std::string identifier, platform::SegueKind kind, std::string destination) {
  return platform::SegueTemplate{std::move(identifier), kind, std::move(destination), {}};
}

}  // namespace

void addAccountScenes(platform::StoryboardDefinition& main) {
  using platform::SegueKind;
  main.initialScene = kHomeNavigationScene;
  auto& scenes = main.scenes;
  scenes[kHomeNavigationScene] = accountNavigationScene("Home");
  scenes["Home"] = accountScreenScene<HVHomeViewController>(
      {accountSegue("WebviewSegue", SegueKind::show, "WebView"), accountSegue("LoginSegue", SegueKind::modal, kLoginNavigationScene)});
  scenes["GetStartViewController"] = accountScreenScene<GetStartViewController>();
  scenes["SelectSignInMethodViewController"] = accountScreenScene<SelectSignInMethodViewController>();
  scenes[kLoginNavigationScene] = accountNavigationScene("Login");
  scenes["Login"] = accountScreenScene<HVLoginViewController>(
      {accountSegue("ForgotPasswordSegue", SegueKind::show, "ForgotPassword"), accountSegue("WebviewSegue", SegueKind::show, "WebView")});
  scenes["ForgotPassword"] = accountScreenScene<HVForgotPasswordViewController>();
  scenes[kProfilNavigationScene] = accountNavigationScene(kProfilScene);
  scenes[kProfilScene] = accountScreenScene<HVProfilViewController>({accountSegue("ChangePasswordSegue", SegueKind::show, "ChangePassword")});
  scenes["ChangePassword"] = accountScreenScene<HVChangePasswordViewController>();
  scenes["WebView"] = accountScreenScene<WebViewViewController>();
}

namespace {

const MainScenesRegistrar accountScenes("account", addAccountScenes);

}  // namespace

}  // namespace halvane
