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

#include <string>

namespace halvane {

namespace {

template <class Screen>
platform::Scene screenScene(std::vector<platform::SegueTemplate> segues = {}) {
  return platform::Scene{[](platform::Storyboard&) { return std::make_shared<Screen>(); }, std::move(segues)};
}

platform::Scene navigationScene(std::string root) {
  return platform::Scene{[root](platform::Storyboard& storyboard) -> std::shared_ptr<platform::ViewController> {
                           auto screen = storyboard.instantiateViewController(root);
                           if (!screen) return nullptr;
                           return std::make_shared<platform::NavigationController>(std::move(screen));
                         },
                         {}};
}

platform::SegueTemplate segue(std::string identifier, platform::SegueKind kind, std::string destination) {
  return platform::SegueTemplate{std::move(identifier), kind, std::move(destination), {}};
}

}  // namespace

void addAccountScenes(platform::StoryboardDefinition& main) {
  using platform::SegueKind;
  main.initialScene = kHomeNavigationScene;
  auto& scenes = main.scenes;
  scenes[kHomeNavigationScene] = navigationScene("Home");
  scenes["Home"] = screenScene<HVHomeViewController>(
      {segue("WebviewSegue", SegueKind::show, "WebView"), segue("LoginSegue", SegueKind::modal, kLoginNavigationScene)});
  scenes["GetStartViewController"] = screenScene<GetStartViewController>();
  scenes["SelectSignInMethodViewController"] = screenScene<SelectSignInMethodViewController>();
  scenes[kLoginNavigationScene] = navigationScene("Login");
  scenes["Login"] = screenScene<HVLoginViewController>(
      {segue("ForgotPasswordSegue", SegueKind::show, "ForgotPassword"), segue("WebviewSegue", SegueKind::show, "WebView")});
  scenes["ForgotPassword"] = screenScene<HVForgotPasswordViewController>();
  scenes[kProfilNavigationScene] = navigationScene("Profil");
  scenes["Profil"] = screenScene<HVProfilViewController>({segue("ChangePasswordSegue", SegueKind::show, "ChangePassword")});
  scenes["ChangePassword"] = screenScene<HVChangePasswordViewController>();
  scenes["WebView"] = screenScene<WebViewViewController>();
}

}  // namespace halvane
