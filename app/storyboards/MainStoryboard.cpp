#include "storyboards/MainStoryboard.h"

#include <map>
#include <mutex>

#include "Application/History/HistoryTableViewCell.h"
#include "Application/History/ImageDisplayerViewController.h"
#include "Components/SwipeNavigation/SwipeNavigationViewController.h"
#include "HVHistoryViewController.h"
#include "HVScanViewController.h"
#include "platform/ui/NavigationController.h"
#include "storyboards/AppStoryboards.h"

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

platform::SegueTemplate mainSegue(std::string identifier, platform::SegueKind kind, std::string destination,
                              platform::SegueTemplate::Factory factory = {}) {
  platform::SegueTemplate made;
  made.identifier = std::move(identifier);
  made.kind = kind;
  made.destination = std::move(destination);
  made.customClass = std::move(factory);
  return made;
}

// The scan navigation: a navigation screen over the pager, whose pages are
// the history (left) and the scan page in a navigation screen of its own
// (middle).
void addScanScenes(platform::StoryboardDefinition& main) {
  main.scenes[scanNavigationScene].build = [](platform::Storyboard& storyboard) -> std::shared_ptr<platform::ViewController> {
    auto pager = storyboard.instantiateViewController(swipeNavigationScene);
    if (!pager) return nullptr;
    return std::make_shared<platform::NavigationController>(pager);
  };
  main.scenes[swipeNavigationScene].build = [](platform::Storyboard&) { return std::make_shared<SwipeNavigationViewController>(); };
  main.scenes[swipeNavigationScene].segues = {
      mainSegue("SwipeLeftSegue", platform::SegueKind::custom, historyScene, SwipeLeftSegue::factory()),
      mainSegue("SwipeMainSegue", platform::SegueKind::custom, scanPageNavigationScene, SwipeMainSegue::factory()),
  };
  main.scenes[scanPageNavigationScene].build = [](platform::Storyboard& storyboard) -> std::shared_ptr<platform::ViewController> {
    auto page = storyboard.instantiateViewController(scanScene);
    if (!page) return nullptr;
    return std::make_shared<platform::NavigationController>(page);
  };
  main.scenes[scanScene].build = [](platform::Storyboard&) { return std::make_shared<HVScanViewController>(); };
  main.scenes[historyScene].build = [](platform::Storyboard&) { return std::make_shared<HVHistoryViewController>(); };
  main.scenes[historyScene].segues = {
      mainSegue("SettingsSegue", platform::SegueKind::show, settingsScene),
      mainSegue("LoginSegue", platform::SegueKind::modal, loginNavigationScene),
      mainSegue("ProfilSegue", platform::SegueKind::show, profilScene),
      mainSegue("ImageDisplaySegue", platform::SegueKind::modal, imageDisplayerScene),
  };
  main.scenes[imageDisplayerScene].build = [](platform::Storyboard&) {
    auto viewer = std::make_shared<ImageDisplayerViewController>();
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
