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

namespace platform {
struct StoryboardDefinition;
}

namespace halvane {

// Scene identifiers.
inline constexpr const char* kHomeNavigationScene = "HomeNavigationController";
inline constexpr const char* kLoginNavigationScene = "LoginNavigationController";
inline constexpr const char* kProfilNavigationScene = "ProfilNavigationController";
inline constexpr const char* kProfilScene = "ProfilViewController";

// Adds the scenes to `main` and makes the welcome screen its initial scene.
void addAccountScenes(platform::StoryboardDefinition& main);

}  // namespace halvane
