// Storyboard "Thing": the thing screen in the initial navigation screen,
// with the segue to the attribute editor; the thing list and the
// thing-shape list in navigation screens of their own; and the prototype
// cells of the four.

#include "ThingViewController.h"
#include "modules/thing/EditAttributeViewController.h"
#include "modules/thing/ThingRowCells.h"
#include "modules/thing/ThingShapesTableViewController.h"
#include "modules/thing/ThingsTableViewController.h"
#include "platform/ui/NavigationController.h"
#include "storyboards/AppStoryboards.h"

namespace halvane {

namespace {

platform::Scene thingNavigationScene(std::string root) {
  return {[root](platform::Storyboard& storyboard) -> std::shared_ptr<platform::ViewController> {
            return std::make_shared<platform::NavigationController>(storyboard.instantiateViewController(root));
          },
          {}};
}

template <class T>
platform::Scene thingScene(std::vector<platform::SegueTemplate> segues = {}) {
  return {[](platform::Storyboard&) -> std::shared_ptr<platform::ViewController> { return std::make_shared<T>(); }, std::move(segues)};
}

template <class Cell>
void addThingPrototype(platform::StoryboardDefinition& definition) {
  definition.prototypeCells[Cell::reuseIdentifier] = [] { return std::make_shared<Cell>(); };
}

const StoryboardRegistrar thingStoryboard("Thing", [] {
  platform::StoryboardDefinition thing;
  thing.initialScene = "ThingNavigationController";
  thing.scenes["ThingNavigationController"] = thingNavigationScene("ThingViewController");
  thing.scenes["ThingViewController"] = thingScene<ThingViewController>(
      {platform::SegueTemplate{ThingViewController::editAttributeSegue, platform::SegueKind::show, "EditAttributeViewController", {}}});
  thing.scenes["EditAttributeViewController"] = thingScene<EditAttributeViewController>();
  thing.scenes["ThingsNavigationController"] = thingNavigationScene("ThingsTableViewController");
  thing.scenes["ThingsTableViewController"] = thingScene<ThingsTableViewController>();
  thing.scenes["ThingShapesNavigationController"] = thingNavigationScene("ThingShapesTableViewController");
  thing.scenes["ThingShapesTableViewController"] = thingScene<ThingShapesTableViewController>();
  addThingPrototype<ImageTableViewCell>(thing);
  addThingPrototype<ValueTableViewCell>(thing);
  addThingPrototype<AttributeTableViewCell>(thing);
  addThingPrototype<ButtonTableViewCell>(thing);
  addThingPrototype<EditAttributeTableViewCell>(thing);
  return thing;
});

}  // namespace

}  // namespace halvane
