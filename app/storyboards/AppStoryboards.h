#pragma once
// The app's storyboards. Each storyboard file under app/storyboards/ defines
// one storyboard and adds it to this list with a registrar at namespace
// scope:
//
//   const halvane::StoryboardRegistrar thingStoryboard("Thing", [] {
//     platform::StoryboardDefinition thing;
//     ...
//     return thing;
//   });
//
// The program registers the whole list with the platform at start-up
// (registerAll); until a storyboard is registered, Storyboard::named answers
// nothing for its name.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/Storyboard.h"

namespace halvane {

class AppStoryboards {
 public:
  using Define = std::function<platform::StoryboardDefinition()>;

  AppStoryboards() = delete;

  // Adds a storyboard to the list; a second one of the same name replaces it.
  static void add(std::string name, Define define);
  // The names in the list, sorted.
  static std::vector<std::string> names();
  // A fresh definition of the storyboard `name`, or nothing.
  static std::optional<platform::StoryboardDefinition> definition(std::string_view name);
  // Registers every storyboard of the list with the platform.
  static void registerAll();
};

// Adds its storyboard to the list when the program starts.
struct StoryboardRegistrar {
  StoryboardRegistrar(std::string name, AppStoryboards::Define define) {
    AppStoryboards::add(std::move(name), std::move(define));
  }
};

}  // namespace halvane
