/*
 * Fills the main storyboard definition with the account scenes and their segues. The filler is
 * registered under the name "account" through a namespace-scope registrar object.
 */
#include "Application/Account/AccountScenes.h"

#include "Application/Account/GetStartViewController.h"
#include "Application/Account/SelectSignInMethodViewController.h"
#include "HVChangePasswordViewController.h"
#include "HVForgotPasswordViewController.h"
#include "HVHomeViewController.h"
#include "HVLoginViewController.h"
#include "HVProfilViewController.h"
#include "modules/common/WebViewViewController.h"
#include "platform/ui/Storyboard.h"
#include "storyboards/MainStoryboard.h"
#include "storyboards/SceneItems.h"

namespace halvane {

void addAccountScenes(platform::StoryboardDefinition& main) {
  using platform::SegueKind;
  // This part makes the welcome stack the storyboard's starting scene.
  main.initialScene = kHomeNavigationScene;
  auto& scenes = main.scenes;
  scenes[kHomeNavigationScene] = navigationScene("Home");
  // Only the login segue is modal; the others use sceneSegue's default kind.
  scenes["Home"] = screenScene<HVHomeViewController>(
      {sceneSegue("WebviewSegue", "WebView"), sceneSegue("LoginSegue", loginNavigationScene, SegueKind::modal)});
  scenes["GetStartViewController"] = screenScene<GetStartViewController>();
  scenes["SelectSignInMethodViewController"] = screenScene<SelectSignInMethodViewController>();
  // A navigation scene names its root scene; the login stack starts at "Login".
  scenes[loginNavigationScene] = navigationScene("Login");
  scenes["Login"] = screenScene<HVLoginViewController>(
      {sceneSegue("ForgotPasswordSegue", "ForgotPassword"), sceneSegue("WebviewSegue", "WebView")});
  scenes["ForgotPassword"] = screenScene<HVForgotPasswordViewController>();
  scenes[kProfilNavigationScene] = navigationScene(profilScene);
  scenes[profilScene] = screenScene<HVProfilViewController>({sceneSegue("ChangePasswordSegue", "ChangePassword")});
  scenes["ChangePassword"] = screenScene<HVChangePasswordViewController>();
  // This one web page scene serves the "WebviewSegue" of both the home and login screens.
  scenes["WebView"] = screenScene<WebViewViewController>();
}

namespace {

// A namespace-scope object, so it is constructed along with the program's other static objects.
const MainScenesRegistrar accountScenes("account", addAccountScenes);

}  // namespace

}  // namespace halvane
