#pragma once
// Storyboard "Main" is made of scenes that several files contribute: the
// scan navigation with its pager, the scan and history pages, and the tag
// picture viewer come from MainStoryboard.cpp; the initial scene and the
// account scenes from the account screens' own file. Each file adds its
// part with a registrar at namespace scope:
//
//   const halvane::MainScenesRegistrar accountScenes([](platform::StoryboardDefinition& main) {
//     main.initialScene = "...";
//     main.scenes["LoginNavigationController"].build = ...;
//   });
//
// The parts are applied in the order of their names when the storyboard is
// defined.

#include <functional>
#include <string>

#include "platform/ui/Storyboard.h"

namespace halvane {

struct MainScenesRegistrar {
  using AddScenes = std::function<void(platform::StoryboardDefinition& main)>;
  // `name` orders the parts and replaces an earlier part of the same name.
  MainScenesRegistrar(std::string name, AddScenes addScenes);
};

// Scene identifiers of the scan navigation.
inline constexpr const char* scanNavigationScene = "ScanNavigationController";
inline constexpr const char* swipeNavigationScene = "SwipeNavigationViewController";
inline constexpr const char* scanPageNavigationScene = "ScanPageNavigationController";
inline constexpr const char* scanScene = "ScanViewController";
inline constexpr const char* historyScene = "HistoryViewController";
inline constexpr const char* imageDisplayerScene = "ImageDisplayerViewController";
// Where the history page's segues lead; the account and settings files
// define these scenes.
inline constexpr const char* loginNavigationScene = "LoginNavigationController";
inline constexpr const char* profilScene = "ProfilViewController";
inline constexpr const char* settingsScene = "SettingsViewController";

}  // namespace halvane
