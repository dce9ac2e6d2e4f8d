#pragma once
// Stand-in storyboards for the app's tests, with the structure the app
// relies on, built from the screens' classes. Registered for the life of the
// object; the names are unregistered at its end.

#include <memory>
#include <string>
#include <vector>

#include "HVLoginViewController.h"
#include "HVScanViewController.h"
#include "ThingViewController.h"
#include "modules/document/controller/DocumentListTableViewController.h"
#include "modules/document/controller/DocumentViewController.h"
#include "modules/folder/controller/FolderTableViewController.h"
#include "modules/form/PXFormViewController.h"
#include "modules/scanner/controller/ScannerViewController.h"
#include "modules/servicebook/ServiceBookTabBarViewController.h"
#include "modules/sniper/controller/SniperViewController.h"
#include "modules/thing/ThingShapesTableViewController.h"
#include "modules/thing/ThingsTableViewController.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Storyboard.h"

namespace halvane::test {

// A screen with a title, for roots that no shell stands for.
class TitledScreen : public platform::ViewController {
 public:
  explicit TitledScreen(std::string title = "Untitled") { setTitle(std::move(title)); }
};

class StandInStoryboards {
 public:
  using Build = std::function<std::shared_ptr<platform::ViewController>(platform::Storyboard&)>;

  // A scene of a new T.
  template <class T>
  static platform::Scene screen() {
    return {[](platform::Storyboard&) -> std::shared_ptr<platform::ViewController> { return std::make_shared<T>(); }, {}};
  }
  // A navigation screen whose root is the scene `root`.
  static platform::Scene navigation(std::string root) {
    return {[root](platform::Storyboard& storyboard) -> std::shared_ptr<platform::ViewController> {
              return std::make_shared<platform::NavigationController>(storyboard.instantiateViewController(root));
            },
            {}};
  }
  // A storyboard whose initial scene is a navigation screen with a T.
  template <class T>
  void navigationOf(const std::string& name) {
    platform::StoryboardDefinition definition;
    definition.initialScene = "Navigation";
    definition.scenes["Navigation"] = navigation("Root");
    definition.scenes["Root"] = screen<T>();
    add(name, std::move(definition));
  }

  StandInStoryboards() {
    platform::StoryboardDefinition main;
    main.initialScene = "Welcome";
    main.scenes["Welcome"] = {[](platform::Storyboard&) { return std::make_shared<TitledScreen>("Welcome"); }, {}};
    main.scenes["ScanNavigationController"] = navigation("Scan");
    main.scenes["Scan"] = screen<HVScanViewController>();
    main.scenes["LoginNavigationController"] = navigation("Login");
    main.scenes["Login"] = screen<HVLoginViewController>();
    add("Main", std::move(main));

    navigationOf<ServiceBookTabBarViewController>("Servicebook");
    navigationOf<FolderTableViewController>("Folder");
    navigationOf<PXFormViewController>("Form");
    navigationOf<DocumentViewController>("Document");
    navigationOf<ScannerViewController>("Scanner");
    navigationOf<DocumentListTableViewController>("DocumentList");

    platform::StoryboardDefinition sniper;
    sniper.initialScene = "Sniper";
    sniper.scenes["Sniper"] = screen<SniperViewController>();
    add("Sniper", std::move(sniper));

    platform::StoryboardDefinition thing;
    thing.initialScene = "Navigation";
    thing.scenes["Navigation"] = navigation("Thing");
    thing.scenes["Thing"] = screen<ThingViewController>();
    thing.scenes["ThingsNavigationController"] = navigation("Things");
    thing.scenes["Things"] = {[](platform::Storyboard&) {
                                auto list = std::make_shared<ThingsTableViewController>();
                                list->setTitle("Things");
                                return list;
                              },
                              {}};
    thing.scenes["ThingShapesNavigationController"] = navigation("Shapes");
    thing.scenes["Shapes"] = screen<ThingShapesTableViewController>();
    add("Thing", std::move(thing));
  }

  ~StandInStoryboards() {
    for (const auto& name : names_) platform::Storyboard::unregisterStoryboard(name);
  }
  StandInStoryboards(const StandInStoryboards&) = delete;
  StandInStoryboards& operator=(const StandInStoryboards&) = delete;

  // Registers (or replaces) a storyboard for the life of this object.
  void add(const std::string& name, platform::StoryboardDefinition definition) {
    platform::Storyboard::registerStoryboard(name, std::move(definition));
    names_.push_back(name);
  }
  // Takes a storyboard away before the end.
  void remove(const std::string& name) { platform::Storyboard::unregisterStoryboard(name); }

 private:
  std::vector<std::string> names_;
};

}  // namespace halvane::test
