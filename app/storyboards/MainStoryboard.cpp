/*
 * Assembles storyboard "Main" from parts that files contribute: each MainScenesRegistrar stores a
 * named function in a mutex-guarded map, and the "Main" builder copies that map, then applies
 * every non-empty part in name order to one definition, so a later name overwrites scenes an
 * earlier part set. This file contributes the "scan" part: the scan navigation, the pager with its
 * two custom swipe segues, the scan and history pages, the picture viewer and the history cell
 * prototype. The builder reads the parts only when the definition is asked for, so every part
 * registered before then is included.
 */
#include "storyboards/MainStoryboard.h"

#include <map>
#include <mutex>

#include "Application/History/HistoryTableViewCell.h"
#include "Application/History/ImageDisplayerViewController.h"
#include "Components/SwipeNavigation/SwipeNavigationViewController.h"
#include "HVHistoryViewController.h"
#include "HVScanViewController.h"
#include "storyboards/AppStoryboards.h"
#include "storyboards/SceneItems.h"

namespace halvane {

namespace {

struct MainParts {
  std::mutex lock;
  std::map<std::string, MainScenesRegistrar::AddScenes> parts;
};

MainParts& mainParts() {
  static MainParts parts;
  return parts;
}

// The scan navigation: a navigation screen over the pager, whose pages are
// the history (left) and the scan page in a navigation screen of its own
// (middle).
void addScanScenes(platform::StoryboardDefinition& main) {
  // The scan navigation's root is the pager, not the scan page.
  main.scenes[scanNavigationScene] = navigationScene(swipeNavigationScene);
  main.scenes[swipeNavigationScene] = screenScene<SwipeNavigationViewController>({
      sceneSegue("SwipeLeftSegue", historyScene, platform::SegueKind::custom, SwipeLeftSegue::factory()),
      sceneSegue("SwipeMainSegue", scanPageNavigationScene, platform::SegueKind::custom, SwipeMainSegue::factory()),
  });
  main.scenes[scanPageNavigationScene] = navigationScene(scanScene);
  main.scenes[scanScene] = screenScene<HVScanViewController>();
  main.scenes[historyScene] = screenScene<HVHistoryViewController>({
      sceneSegue("SettingsSegue", settingsScene),
      sceneSegue("LoginSegue", loginNavigationScene, platform::SegueKind::modal),
      sceneSegue("ProfilSegue", profilScene),
      sceneSegue("ImageDisplaySegue", imageDisplayerScene, platform::SegueKind::modal),
  });
  // Only the build function of this entry is set, so segues another part gave it stay.
  main.scenes[imageDisplayerScene].build = [](platform::Storyboard&) {
    auto viewer = std::make_shared<ImageDisplayerViewController>();
    // Over-full-screen presentation keeps the presenting screen in place beneath the viewer.
    viewer->setModalPresentationStyle(platform::ModalPresentationStyle::overFullScreen);
    return viewer;
  };
  main.prototypeCells[HistoryTableViewCell::reuseIdentifier] = [] { return std::make_shared<HistoryTableViewCell>(); };
}

const MainScenesRegistrar scanScenes("scan", addScanScenes);

const StoryboardRegistrar mainStoryboard("Main", [] {
  platform::StoryboardDefinition main;
  std::map<std::string, MainScenesRegistrar::AddScenes> parts;
  {
    auto& all = mainParts();
    std::lock_guard guard(all.lock);
    // The copy lets the lock go before the parts run, so a part that registers another part does
    // not deadlock; a part added during the loop is not applied to this definition.
    parts = all.parts;
  }
  for (const auto& [name, addScenes] : parts)
    if (addScenes) addScenes(main);
  return main;
});

}  // namespace

MainScenesRegistrar::MainScenesRegistrar(std::string name, AddScenes addScenes) {
  auto& all = mainParts();
  std::lock_guard guard(all.lock);
  all.parts[std::move(name)] = std::move(addScenes);
}

}  // namespace halvane
