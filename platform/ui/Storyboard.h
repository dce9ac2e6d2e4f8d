#pragma once
// Storyboards are scene builders registered by name: each scene is a
// factory that builds a screen (with its child screens and outlets), and
// lists the segues that leave it. A storyboard made through a Container
// runs the container's hooks on every screen it builds: roots, their stack
// children and segue destinations.

#include "platform/ui/ViewController.h"

#include <any>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <vector>

namespace platform {

class Storyboard;

class StoryboardSegue {
 public:
  StoryboardSegue(std::string identifier, std::shared_ptr<ViewController> source, std::shared_ptr<ViewController> destination)
      : identifier_(std::move(identifier)), source_(std::move(source)), destination_(std::move(destination)) {}
  virtual ~StoryboardSegue() = default;

  const std::string& identifier() const { return identifier_; }
  const std::shared_ptr<ViewController>& source() const { return source_; }
  const std::shared_ptr<ViewController>& destination() const { return destination_; }
  // Shows the destination; a custom segue does what its class says.
  virtual void perform() {}

 private:
  std::string identifier_;
  std::shared_ptr<ViewController> source_;
  std::shared_ptr<ViewController> destination_;
};

// Pushes on the source's navigation stack, else presents.
class ShowSegue : public StoryboardSegue {
 public:
  using StoryboardSegue::StoryboardSegue;
  void perform() override;
};

class PresentModallySegue : public StoryboardSegue {
 public:
  using StoryboardSegue::StoryboardSegue;
  void perform() override;
};

enum class SegueKind { show, modal, custom };

struct SegueTemplate {
  using Factory = std::function<std::shared_ptr<StoryboardSegue>(std::string identifier, std::shared_ptr<ViewController> source,
                                                                 std::shared_ptr<ViewController> destination)>;
  std::string identifier;
  SegueKind kind = SegueKind::show;
  // The destination scene's identifier in the same storyboard.
  std::string destination;
  // For custom segues: makes the segue object.
  Factory customClass;

  std::shared_ptr<StoryboardSegue> make(std::string id, std::shared_ptr<ViewController> source,
                                        std::shared_ptr<ViewController> destinationScreen) const;
};

struct Scene {
  std::function<std::shared_ptr<ViewController>(Storyboard&)> build;
  std::vector<SegueTemplate> segues;
};

struct StoryboardDefinition {
  std::string initialScene;
  std::map<std::string, Scene, std::less<>> scenes;
  // Prototype cells by reuse identifier.
  std::map<std::string, std::function<std::shared_ptr<View>()>, std::less<>> prototypeCells;
};

// The dependency container: one registration step, run once at creation,
// adds hooks that run on screens a storyboard made through it builds.
class Container {
 public:
  explicit Container(const std::function<void(Container&)>& registration = {}) {
    if (registration) registration(*this);
  }

  // Runs `hook` on every built screen whose dynamic type is exactly T.
  template <class T>
  void onInstantiate(std::function<void(T&)> hook) {
    hooks_[std::type_index(typeid(T))] = [hook = std::move(hook)](ViewController& screen) { hook(static_cast<T&>(screen)); };
  }
  void runHooks(ViewController& screen) const;

 private:
  std::map<std::type_index, std::function<void(ViewController&)>> hooks_;
};

class Storyboard : public std::enable_shared_from_this<Storyboard> {
 public:
  static void registerStoryboard(std::string name, StoryboardDefinition definition);
  static void unregisterStoryboard(std::string_view name);
  // The storyboard registered as `name`, made through `container` when one
  // is given; nothing (and a log line) when no storyboard has that name.
  static std::shared_ptr<Storyboard> named(std::string_view name, std::shared_ptr<Container> container = nullptr);

  const std::string& name() const { return name_; }
  const std::shared_ptr<Container>& container() const { return container_; }

  // Nothing (and a log line) for an unknown scene or a factory that builds
  // nothing.
  std::shared_ptr<ViewController> instantiateInitialViewController();
  std::shared_ptr<ViewController> instantiateViewController(std::string_view identifier);
  std::vector<SegueTemplate> segueTemplates(std::string_view scene) const;
  std::shared_ptr<View> instantiatePrototypeCell(std::string_view reuseIdentifier) const;

  Storyboard(std::string name, std::shared_ptr<const StoryboardDefinition> definition, std::shared_ptr<Container> container)
      : name_(std::move(name)), definition_(std::move(definition)), container_(std::move(container)) {}

 private:
  std::string name_;
  std::shared_ptr<const StoryboardDefinition> definition_;
  std::shared_ptr<Container> container_;
  int building_ = 0;
};

}  // namespace platform
