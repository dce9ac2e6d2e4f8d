/*
 * Builds view trees from JSON nib resources. A name-to-factory registry, seeded with five view
 * classes and extendable through registerClass, turns each node's "class" into a view. build then
 * applies frame, identifier, text, title and image, records outlets, and recurses into subviews.
 * instantiate finds the resource in a bundle, reads it, parses it as bounded JSON and builds it,
 * logging and returning nothing on any failure. The trailing helpers serve cell reuse.
 */
#include "platform/ui/Nib.h"

#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/BoundedJSON.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/SystemLog.h"
#include "platform/ui/Control.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextField.h"

#include <algorithm>
#include <expected>
#include <mutex>
#include <nlohmann/json.hpp>

namespace platform {

namespace {

// Guards the registry, because registerClass can change it while build looks classes up.
std::mutex nibRegistryMutex;

// The function-local static is initialized once, on first use.
std::map<std::string, Nib::Factory, std::less<>>& classes() {
  static std::map<std::string, Nib::Factory, std::less<>> registry = {
      {"View", [] { return std::make_shared<View>(); }},
      {"Label", [] { return std::make_shared<Label>(); }},
      {"Button", [] { return std::make_shared<Button>(); }},
      {"ImageView", [] { return std::make_shared<ImageView>(); }},
      {"TextField", [] { return std::make_shared<TextField>(); }},
  };
  return registry;
}

// A missing key and a value that is not a string are treated alike, so a mistyped optional key is
// ignored rather than refused.
std::optional<std::string> text(const nlohmann::json& node, const char* key) {
  auto found = node.find(key);
  if (found == node.end() || !found->is_string()) return std::nullopt;
  return found->get<std::string>();
}

// Builds one node and its subviews; an error text on failure.
std::expected<std::shared_ptr<View>, std::string> build(const nlohmann::json& node, NibContents& contents, int depth) {
  // The root is depth 0, so at most 65 nested levels are accepted.
  if (depth > 64) return std::unexpected("views nested too deeply");
  if (!node.is_object()) return std::unexpected("a view is not a JSON object");
  const auto className = text(node, "class");
  if (!className) return std::unexpected("a view has no class");
  Nib::Factory factory;
  {
    std::lock_guard lock(nibRegistryMutex);
    // The factory is copied under the lock and called after it is released. A factory that itself
    // registers classes would otherwise deadlock on the non-recursive mutex.
    if (auto found = classes().find(*className); found != classes().end()) factory = found->second;
  }
  if (!factory) return std::unexpected("unknown class \"" + *className + "\"");
  auto view = factory();
  if (!view) return std::unexpected("class \"" + *className + "\" built nothing");
  if (auto frame = node.find("frame"); frame != node.end()) {
    // Expects [x, y, width, height]. For example, [0, 0, 100] or [0, 0, 100, "a"] fails the whole
    // nib.
    if (!frame->is_array() || frame->size() != 4 || !std::ranges::all_of(*frame, [](const auto& v) { return v.is_number(); }))
      return std::unexpected("a frame is not four numbers");
    view->setFrame(Rect((*frame)[0].get<double>(), (*frame)[1].get<double>(), (*frame)[2].get<double>(), (*frame)[3].get<double>()));
  }
  if (auto identifier = text(node, "accessibilityIdentifier")) view->setAccessibilityIdentifier(*identifier);
  if (auto value = text(node, "text")) {
    // The text is applied only to labels and text fields; other classes ignore it.
    if (auto* label = dynamic_cast<Label*>(view.get())) label->setText(*value);
    else if (auto* field = dynamic_cast<TextField*>(view.get())) field->setText(*value);
  }
  if (auto title = text(node, "title"))
    if (auto* button = dynamic_cast<Button*>(view.get())) button->setTitle(*title);
  if (auto image = text(node, "image")) {
    if (auto* imageView = dynamic_cast<ImageView*>(view.get())) imageView->setImageNamed(*image);
    else if (auto* button = dynamic_cast<Button*>(view.get())) button->setImageName(*image);
  }
  // A repeated outlet name keeps the later view.
  if (auto outlet = text(node, "outlet")) contents.outlets[*outlet] = view;
  if (auto subviews = node.find("subviews"); subviews != node.end()) {
    if (!subviews->is_array()) return std::unexpected("subviews is not a list");
    for (const auto& child : *subviews) {
      auto built = build(child, contents, depth + 1);
      // The first failing child aborts the whole build with its error. Views built so far are
      // dropped.
      if (!built) return built;
      view->addSubview(*built);
    }
  }
  return view;
}

}  // namespace

void Nib::registerClass(std::string name, Factory factory) {
  std::lock_guard lock(nibRegistryMutex);
  // Registering an existing name, including a built-in one, replaces its factory.
  classes()[std::move(name)] = std::move(factory);
}

std::optional<NibContents> Nib::instantiate(std::string_view name, const Bundle& bundle) {
  auto path = bundle.pathForResource(name, "nib", "nibs");
  if (!path) {
    SystemLog::error("Could not load the nib named \"" + std::string(name) + "\"");
    return std::nullopt;
  }
  auto content = readWholeFile(*path);
  // A file that cannot be read is folded into the same "is not JSON" error as a parse refusal.
  auto parsed = content ? parseBoundedJSON(*content) : std::unexpected(JSONRefusal::notJSON);
  if (!parsed) {
    SystemLog::error("The nib \"" + std::string(name) + "\" is not JSON");
    return std::nullopt;
  }
  NibContents contents;
  auto root = build(*parsed, contents, 0);
  if (!root) {
    SystemLog::error("The nib \"" + std::string(name) + "\" cannot be built: " + root.error());
    return std::nullopt;
  }
  // The root is set only after the whole tree has built.
  contents.root = *root;
  return contents;
}

}  // namespace platform

#include "platform/ui/CellReuse.h"

namespace platform {

std::shared_ptr<View> instantiateNibRoot(const NibReference& nib) {
  // Falls back to the main bundle when the reference names none.
  auto bundle = nib.bundle ? nib.bundle : Bundle::main();
  auto contents = Nib::instantiate(nib.name, *bundle);
  return contents ? contents->root : nullptr;
}

void logUnregisteredCell(const std::string& identifier) {
  SystemLog::error("No cell is registered for the reuse identifier \"" + identifier + "\"");
}

}  // namespace platform
