#pragma once
// The account scenes of storyboard "Main": the welcome screen (its initial
// scene, inside "HomeNavigationController"), the landing and sign-in method
// screens, "LoginNavigationController" with the sign-in and password
// recovery, "ProfilNavigationController" with the profile and the password
// change, and the web page they open. Segues:
//   Home: "WebviewSegue" (tutorial page), "LoginSegue" (modal, the login stack)
//   Login: "ForgotPasswordSegue", "WebviewSegue"
//   Profil: "ChangePasswordSegue"
// The screen that opens the profile presents "ProfilNavigationController".

namespace platform {
struct StoryboardDefinition;
}

namespace halvane {

// Scene identifiers.
inline constexpr const char* kHomeNavigationScene = "HomeNavigationController";
inline constexpr const char* kLoginNavigationScene = "LoginNavigationController";
inline constexpr const char* kProfilNavigationScene = "ProfilNavigationController";

// Adds the scenes to `main` and makes the welcome screen its initial scene.
void addAccountScenes(platform::StoryboardDefinition& main);

}  // namespace halvane
