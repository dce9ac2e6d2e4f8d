// Storyboard "Sniper": the still-image scan screen alone.

#include "modules/sniper/controller/SniperViewController.h"
#include "storyboards/AppStoryboards.h"

namespace halvane {

namespace {

const StoryboardRegistrar sniperStoryboard("Sniper", [] {
  platform::StoryboardDefinition sniper;
  sniper.initialScene = "SniperViewController";
  sniper.scenes["SniperViewController"].build = [](platform::Storyboard&) { return SniperViewController::make(); };
  return sniper;
});

}  // namespace

}  // namespace halvane
