/*
 * Keeps one program-wide, mutex-guarded map from storyboard name to a function that builds its
 * definition; registrars at namespace scope fill it through add, and the function-local static
 * lets them run before this file's own statics. registerAll walks the sorted names and hands the
 * platform a freshly built definition of each, skipping names whose builder is empty.
 */
#include "storyboards/AppStoryboards.h"

#include <map>
#include <mutex>
#include <utility>

namespace halvane {

namespace {

struct AppStoryboardList {
  std::mutex lock;
  std::map<std::string, AppStoryboards::Define, std::less<>> defines;
};

// Built on first use, so that registrars in any file may run before it.
AppStoryboardList& appStoryboardList() {
  static AppStoryboardList list;
  return list;
}

}  // namespace

void AppStoryboards::add(std::string name, Define define) {
  auto& list = appStoryboardList();
  std::lock_guard guard(list.lock);
  list.defines[std::move(name)] = std::move(define);
}

std::vector<std::string> AppStoryboards::names() {
  auto& list = appStoryboardList();
  std::lock_guard guard(list.lock);
  std::vector<std::string> names;
  for (const auto& entry : list.defines) names.push_back(entry.first);
  return names;
}

std::optional<platform::StoryboardDefinition> AppStoryboards::definition(std::string_view name) {
  Define define;
  {
    auto& list = appStoryboardList();
    std::lock_guard guard(list.lock);
    const auto found = list.defines.find(name);
    // An empty Define counts as no storyboard, so it is never called and cannot throw
    // bad_function_call.
    if (found == list.defines.end() || !found->second) return std::nullopt;
    define = found->second;
  }
  // The builder is copied under the lock and called after it is released, so a builder that itself
  // calls add or names does not deadlock on the non-recursive mutex.
  return define();
}

void AppStoryboards::registerAll() {
  for (const auto& name : names())
    if (auto definition = AppStoryboards::definition(name)) platform::Storyboard::registerStoryboard(name, std::move(*definition));
}

}  // namespace halvane
