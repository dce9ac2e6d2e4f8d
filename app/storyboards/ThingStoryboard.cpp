// Storyboard "Thing": the thing screen in the initial navigation screen,
// with the segue to the attribute editor; the thing list and the
// thing-shape list in navigation screens of their own; and the prototype
// cells of the four.

#include "ThingViewController.h"
#include "modules/thing/EditAttributeViewController.h"
#include "modules/thing/ThingRowCells.h"
#include "modules/thing/ThingShapesTableViewController.h"
#include "modules/thing/ThingsTableViewController.h"
#include "storyboards/AppStoryboards.h"
#include "storyboards/SceneItems.h"

namespace halvane {

namespace {

template <class Cell>
void addThingPrototype(platform::StoryboardDefinition& definition) {
  definition.prototypeCells[Cell::reuseIdentifier] = [] { return std::make_shared<Cell>(); };
}

const StoryboardRegistrar thingStoryboard("Thing", [] {
  platform::StoryboardDefinition thing;
  thing.initialScene = "ThingNavigationController";
  thing.scenes["ThingNavigationController"] = navigationScene("ThingViewController");
  thing.scenes["ThingViewController"] = screenScene<ThingViewController>(
      {sceneSegue(ThingViewController::editAttributeSegue, "EditAttributeViewController")});
  thing.scenes["EditAttributeViewController"] = screenScene<EditAttributeViewController>();
  thing.scenes["ThingsNavigationController"] = navigationScene("ThingsTableViewController");
  thing.scenes["ThingsTableViewController"] = screenScene<ThingsTableViewController>();
  thing.scenes["ThingShapesNavigationController"] = navigationScene("ThingShapesTableViewController");
  thing.scenes["ThingShapesTableViewController"] = screenScene<ThingShapesTableViewController>();
  addThingPrototype<ImageTableViewCell>(thing);
  addThingPrototype<ValueTableViewCell>(thing);
  addThingPrototype<AttributeTableViewCell>(thing);
  addThingPrototype<ButtonTableViewCell>(thing);
  addThingPrototype<EditAttributeTableViewCell>(thing);
  return thing;
});

}  // namespace

}  // namespace halvane
