/*
 * Keeps a process-wide, mutex-guarded registry of storyboard definitions by name, and builds
 * screens, segues and prototype cells from a shared, immutable definition. named copies the
 * definition pointer out under the lock, so a later re-registration leaves storyboards already
 * made unchanged. Scene builders may call instantiateViewController again; the building_ depth
 * lets only the outermost call run the Container hooks, over the finished screen tree.
 */
#include "platform/ui/Storyboard.h"

#include "platform/foundation/SystemLog.h"
#include "platform/ui/NavigationController.h"

#include <mutex>

namespace platform {

namespace {

std::mutex registryMutex;
std::map<std::string, std::shared_ptr<const StoryboardDefinition>, std::less<>>& registry() {
  static std::map<std::string, std::shared_ptr<const StoryboardDefinition>, std::less<>> storyboards;
  return storyboards;
}

void runHooksOnTree(const Container& container, ViewController& screen) {
  container.runHooks(screen);
  // Walks a copy of the children list, so a hook that adds or removes children cannot disturb the
  // iteration.
  for (const auto& child : std::vector(screen.children())) runHooksOnTree(container, *child);
}

}  // namespace

void ShowSegue::perform() { source()->show(destination(), {}); }

void PresentModallySegue::perform() { source()->present(destination(), true); }

std::shared_ptr<StoryboardSegue> SegueTemplate::make(std::string id, std::shared_ptr<ViewController> source,
                                                     std::shared_ptr<ViewController> destinationScreen) const {
  switch (kind) {
    case SegueKind::show: return std::make_shared<ShowSegue>(std::move(id), std::move(source), std::move(destinationScreen));
    case SegueKind::modal:
      return std::make_shared<PresentModallySegue>(std::move(id), std::move(source), std::move(destinationScreen));
    case SegueKind::custom:
      // A custom kind with no factory, or a factory that returns null, falls back to the base
      // segue, whose perform does nothing.
      if (customClass)
        if (auto segue = customClass(id, source, destinationScreen)) return segue;
      break;
  }
  return std::make_shared<StoryboardSegue>(std::move(id), std::move(source), std::move(destinationScreen));
}

void Container::runHooks(ViewController& screen) const {
  // Lookup is by exact dynamic type, so a hook registered for a base class does not run on a
  // subclass.
  auto found = hooks_.find(std::type_index(typeid(screen)));
  if (found != hooks_.end()) found->second(screen);
}

void Storyboard::registerStoryboard(std::string name, StoryboardDefinition definition) {
  std::lock_guard lock(registryMutex);
  // Registering an existing name replaces its definition.
  registry()[std::move(name)] = std::make_shared<const StoryboardDefinition>(std::move(definition));
}

void Storyboard::unregisterStoryboard(std::string_view name) {
  std::lock_guard lock(registryMutex);
  // An unknown name is ignored.
  if (auto found = registry().find(name); found != registry().end()) registry().erase(found);
}

std::shared_ptr<Storyboard> Storyboard::named(std::string_view name, std::shared_ptr<Container> container) {
  std::shared_ptr<const StoryboardDefinition> definition;
  {
    std::lock_guard lock(registryMutex);
    // Only the pointer copy happens under the lock; the storyboard is constructed after the lock
    // is released.
    if (auto found = registry().find(name); found != registry().end()) definition = found->second;
  }
  if (!definition) {
    SystemLog::error("Could not find a storyboard named \"" + std::string(name) + "\"");
    return nullptr;
  }
  return std::make_shared<Storyboard>(std::string(name), std::move(definition), std::move(container));
}

std::shared_ptr<ViewController> Storyboard::instantiateInitialViewController() {
  if (definition_->initialScene.empty()) {
    SystemLog::error("Storyboard \"" + name_ + "\" has no initial scene");
    return nullptr;
  }
  return instantiateViewController(definition_->initialScene);
}

std::shared_ptr<ViewController> Storyboard::instantiateViewController(std::string_view identifier) {
  auto scene = definition_->scenes.find(identifier);
  if (scene == definition_->scenes.end() || !scene->second.build) {
    SystemLog::error("Storyboard \"" + name_ + "\" has no scene with identifier \"" + std::string(identifier) + "\"");
    return nullptr;
  }
  // Example: a root builder that instantiates a child scene takes the depth to 1, then to 2 inside
  // the child's call. The child's call returns at depth 1 and runs no hooks; the root's call
  // returns at 0 and runs hooks on both root and child.
  ++building_;
  std::shared_ptr<ViewController> screen = scene->second.build(*this);
  --building_;
  if (!screen) {
    SystemLog::error("Storyboard \"" + name_ + "\" built nothing for scene \"" + std::string(identifier) + "\"");
    return nullptr;
  }
  // Nested screens also record this storyboard and their own scene identifier.
  screen->setStoryboard(shared_from_this(), std::string(identifier));
  // Hooks run once the whole tree is built, on every screen of it.
  if (building_ == 0 && container_) runHooksOnTree(*container_, *screen);
  return screen;
}

std::vector<SegueTemplate> Storyboard::segueTemplates(std::string_view sceneIdentifier) const {
  auto scene = definition_->scenes.find(sceneIdentifier);
  // Returns a copy; an unknown scene gives an empty list.
  return scene == definition_->scenes.end() ? std::vector<SegueTemplate>{} : scene->second.segues;
}

std::shared_ptr<View> Storyboard::instantiatePrototypeCell(std::string_view reuseIdentifier) const {
  auto cell = definition_->prototypeCells.find(reuseIdentifier);
  if (cell == definition_->prototypeCells.end() || !cell->second) {
    SystemLog::error("Storyboard \"" + name_ + "\" has no prototype cell \"" + std::string(reuseIdentifier) + "\"");
    return nullptr;
  }
  // The factory runs on every call; nothing is cached.
  return cell->second();
}

}  // namespace platform
