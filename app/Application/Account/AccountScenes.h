#pragma once
// The account scenes of storyboard "Main" (added to it as its "account"
// part): the welcome screen (its initial scene, inside
// "HomeNavigationController"), the landing and sign-in method screens,
// "LoginNavigationController" with the sign-in and password recovery, the
// profile "ProfilViewController" (alone, or inside
// "ProfilNavigationController" for a screen that presents it) with the
// password change, and the web page they open. Segues:
//   Home: "WebviewSegue" (tutorial page), "LoginSegue" (modal, the login stack)
//   Login: "ForgotPasswordSegue", "WebviewSegue"
//   Profil: "ChangePasswordSegue"

#include "storyboards/MainStoryboard.h"

namespace halvane {

// Scene identifiers; the login stack's and the profile's are
// loginNavigationScene and profilScene (MainStoryboard.h).
inline constexpr const char* kHomeNavigationScene = "HomeNavigationController";
inline constexpr const char* kProfilNavigationScene = "ProfilNavigationController";

// Adds the scenes to `main` and makes the welcome screen its initial scene.
void addAccountScenes(platform::StoryboardDefinition& main);

}  // namespace halvane
