/*
 * Turns a feature value into its screen through a registry of factories keyed by feature case.
 * Each factory in the anonymous namespace reads its case's payload, loads a storyboard or builds
 * the screen in code, and sets the payload and Plexa services on it. A factory that builds nothing
 * writes the cause into one shared failure-reason string. `viewController` clears that string
 * before and after each call and journals it when no screen results. `shared` keeps one
 * process-wide registry behind a mutex, and `pushFeature` and `presentFeature` put that registry's
 * screens on screen.
 */
#include "Components/Features/FeatureConfig.h"

#include <cassert>
#include <mutex>
#include <string>
#include <utility>

#include "ThingViewController.h"
#include "modules/document/controller/DocumentViewController.h"
#include "modules/folder/controller/FolderTableViewController.h"
#include "modules/form/FormPreviewViewController.h"
#include "modules/form/PXFormViewController.h"
#include "modules/scanner/controller/ScannerViewController.h"
#include "modules/servicebook/ServiceBookTabBarViewController.h"
#include "modules/sniper/controller/SniperViewController.h"
#include "modules/thing/ThingShapesTableViewController.h"
#include "modules/thing/ThingTable.h"
#include "modules/thing/ThingsTableViewController.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/SystemLog.h"
#include "platform/ui/Journal.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Storyboard.h"
#include "services/common/Plexa.h"

namespace halvane {

namespace {

using platform::NavigationController;
using platform::Storyboard;
using platform::ViewController;
using plexa::Plexa;
using FeatureScreen = std::shared_ptr<ViewController>;

// Why the last factory built no screen; the registry journals it. Factories
// run on the main thread only.
std::string& featureFailureReason() {
  // A function-local static: one string for the whole process, made on first call and never freed.
  static std::string reason;
  return reason;
}

// The storyboard `name` of the app's bundle, loaded directly (not through
// the dependency container); nothing, with the reason noted, when it is not
// registered.
std::shared_ptr<Storyboard> featureStoryboard(const char* name) {
  auto storyboard = Storyboard::named(name);
  // A missing "Folder" storyboard, for example, leaves the reason `storyboard "Folder" is not
  // registered`, which viewController adds to its journal line.
  if (!storyboard) featureFailureReason() = std::string("storyboard \"") + name + "\" is not registered";
  return storyboard;
}

// A storyboard without the structure its factory relies on is a programming
// error: it stops a debug build, and a release build logs it and builds no
// screen.
std::nullptr_t storyboardStructureFault(const std::string& what) {
  // The reason is set before the assert so that a release build, where the assert is gone, still
  // journals it. Returning nullptr lets a factory write `return storyboardStructureFault(...)`, as
  // sniperScreen does.
  featureFailureReason() = what;
  platform::SystemLog::error("Feature registry: " + what);
  assert(false && "a storyboard lacks the structure its feature factory relies on");
  return nullptr;
}

// The storyboard's initial screen as a navigation screen.
std::shared_ptr<NavigationController> featureInitialNavigation(Storyboard& storyboard) {
  // dynamic_pointer_cast gives null both when the storyboard has no initial screen and when that
  // screen is another class, so one message covers both cases.
  auto navigation = std::dynamic_pointer_cast<NavigationController>(storyboard.instantiateInitialViewController());
  if (!navigation) storyboardStructureFault("storyboard \"" + storyboard.name() + "\" does not start with a navigation screen");
  return navigation;
}

// The same as featureInitialNavigation, but it picks the stack by storyboard identifier, because
// the "Thing" storyboard holds more than one navigation stack.
std::shared_ptr<NavigationController> featureIdentifiedNavigation(Storyboard& storyboard, const char* identifier) {
  auto navigation = std::dynamic_pointer_cast<NavigationController>(storyboard.instantiateViewController(identifier));
  if (!navigation)
    storyboardStructureFault("storyboard \"" + storyboard.name() + "\" has no navigation screen \"" + identifier + "\"");
  return navigation;
}

// The last screen of the stack, which must be a T.
template <class T>
std::shared_ptr<T> featureLastChild(const NavigationController& navigation, const Storyboard& storyboard) {
  const auto& stack = navigation.viewControllers();
  // Emptiness is checked first because back() on an empty vector is undefined.
  auto screen = stack.empty() ? nullptr : std::dynamic_pointer_cast<T>(stack.back());
  if (!screen)
    storyboardStructureFault("the navigation screen of storyboard \"" + storyboard.name() + "\" does not end with the expected screen");
  return screen;
}

// The navigation screen of `storyboardName` configured by `configure` on its
// last child, a T.
template <class T>
FeatureScreen featureNavigationEndingWith(const char* storyboardName, const std::function<void(T&)>& configure) {
  // Each step below has already noted its reason when it fails, so the early returns add nothing.
  // `configure` runs only once storyboard, navigation and last child all exist, and the navigation
  // is returned, not the child.
  auto storyboard = featureStoryboard(storyboardName);
  if (!storyboard) return nullptr;
  auto navigation = featureInitialNavigation(*storyboard);
  if (!navigation) return nullptr;
  auto screen = featureLastChild<T>(*navigation, *storyboard);
  if (!screen) return nullptr;
  configure(*screen);
  return navigation;
}

// Matches things with no vxcode. thingsScreen's pairing branch and the pairing factory both use
// it.
plexa::ThingFilter untaggedThingsFilter() { return plexa::ThingFilter({.vxcode_exists = false}); }

FeatureScreen servicebookScreen(const Feature& feature) {
  const auto* servicebook = feature.as<Feature::Servicebook>();
  // A payload of another case returns null with no reason noted, so the journal line for it
  // carries no detail after the feature name.
  if (!servicebook) return nullptr;
  auto storyboard = featureStoryboard("Servicebook");
  if (!storyboard) return nullptr;
  auto navigation = featureInitialNavigation(*storyboard);
  if (!navigation) return nullptr;
  // A first child of another class, or none, is returned unconfigured.
  const auto& stack = navigation->viewControllers();
  // This reads the front of the stack, whereas featureLastChild reads the back. A first child of
  // another class is skipped silently rather than treated as a structure fault.
  if (auto book = stack.empty() ? nullptr : std::dynamic_pointer_cast<ServiceBookTabBarViewController>(stack.front())) {
    book->formService = Plexa::formService();
    book->thingService = Plexa::thingService();
    book->thingId = servicebook->thing;
    book->thingName = servicebook->thingName;
    book->labels = servicebook->labels;
    book->tenant = servicebook->tenant;
  }
  return navigation;
}

FeatureScreen folderScreen(const Feature& feature) {
  const auto* folder = feature.as<Feature::Folder>();
  if (!folder) return nullptr;
  // The lambda captures `folder` by reference. That is sound because featureNavigationEndingWith
  // calls it before returning, while `feature` is still alive.
  return featureNavigationEndingWith<FolderTableViewController>("Folder", [&](FolderTableViewController& screen) {
    screen.storeService = Plexa::storeService();
    screen.within = folder->path;
    screen.tenant = folder->tenant;
    screen.bucket = folder->bucket;
  });
}

FeatureScreen formPreviewScreen(const Feature& feature) {
  const auto* preview = feature.as<Feature::FormPreview>();
  if (!preview) return nullptr;
  // Built in code with no storyboard, so the only way to get null here is a payload of another
  // case.
  auto screen = std::make_shared<FormPreviewViewController>();
  screen->formDataDetails = preview->formData;
  screen->reportName = preview->reportName;
  screen->tenant = preview->tenant;
  return screen;
}

FeatureScreen formScreen(const Feature& feature) {
  const auto* form = feature.as<Feature::Form>();
  if (!form) return nullptr;
  return featureNavigationEndingWith<PXFormViewController>("Form", [&](PXFormViewController& screen) {
    screen.formTemplateId = form->formTemplateId;
    screen.thingId = form->thingId;
    screen.tenant = form->tenant;
  });
}

FeatureScreen documentScreen(const Feature& feature) {
  const auto* document = feature.as<Feature::Document>();
  if (!document) return nullptr;
  return featureNavigationEndingWith<DocumentViewController>("Document", [&](DocumentViewController& screen) {
    screen.storeService = Plexa::storeService();
    screen.downloadService = Plexa::downloadService();
    screen.origin = document->origin;
    screen.bucket = document->bucket;
    screen.tenant = document->tenant;
  });
}

FeatureScreen sniperScreen(const Feature& feature) {
  const auto* sniper = feature.as<Feature::Sniper>();
  if (!sniper) return nullptr;
  auto storyboard = featureStoryboard("Sniper");
  if (!storyboard) return nullptr;
  // Sniper's initial screen is the scan screen itself, with no navigation stack around it.
  auto screen = std::dynamic_pointer_cast<SniperViewController>(storyboard->instantiateInitialViewController());
  if (!screen) return storyboardStructureFault("storyboard \"Sniper\" does not start with the still-image scan screen");
  screen->image = sniper->image;
  return screen;
}

FeatureScreen thingScreen(const Feature& feature) {
  const auto* thing = feature.as<Feature::Thing>();
  if (!thing) return nullptr;
  return featureNavigationEndingWith<ThingViewController>("Thing", [&](ThingViewController& screen) {
    screen.thingId = thing->id;
    screen.tenant = plexa::Tenant::custom(thing->tenant);
    // Modules are converted to ThingTable::Modules only when present; an absent value stays
    // nullopt.
    screen.modules = thing->modules ? std::optional(ThingTable::Modules(*thing->modules)) : std::nullopt;
    screen.attributesDisplayed = thing->attributesDisplayed;
    screen.attributesHidden = thing->attributesHidden;
    screen.editable = thing->editable;
    screen.attributesNavigable = thing->attributesNavigable;
  });
}

FeatureScreen thingsScreen(const Feature& feature) {
  const auto* things = feature.as<Feature::Things>();
  if (!things) return nullptr;
  auto storyboard = featureStoryboard("Thing");
  if (!storyboard) return nullptr;
  // The things list lives in the "Thing" storyboard under this identifier, not as that
  // storyboard's initial screen.
  auto navigation = featureIdentifiedNavigation(*storyboard, "ThingsNavigationController");
  if (!navigation) return nullptr;
  auto list = featureLastChild<ThingsTableViewController>(*navigation, *storyboard);
  if (!list) return nullptr;
  list->thingService = Plexa::thingService();
  // The payload filter becomes a one-element list. With no filter, an empty list replaces whatever
  // filters the scene had. Absent sorts also become an empty list.
  list->setFilters(things->filter ? std::vector{*things->filter} : std::vector<plexa::ThingFilter>{});
  list->setSorts(things->sorts.value_or(std::vector<plexa::ThingSort>{}));
  list->workspace = things->workspace;
  // With a vxcode the list becomes the pairing picker. Its title falls back to the localized
  // PAIRING_TITLE, and the untagged filter is appended to the filters already set. A payload
  // filter F gives [F, untagged].
  if (things->vxcode) {
    // The pairing picker: things that carry no tag yet.
    list->setTitle(things->title ? *things->title : platform::Bundle::main()->localizedString("PAIRING_TITLE"));
    list->pairingVxcode = things->vxcode;
    auto filters = list->filters();
    filters.push_back(untaggedThingsFilter());
    list->setFilters(std::move(filters));
  } else if (things->title) {
    list->setTitle(*things->title);
  }
  return navigation;
}

FeatureScreen thingShapesScreen(const Feature& feature) {
  const auto* shapes = feature.as<Feature::ThingShapes>();
  if (!shapes) return nullptr;
  auto storyboard = featureStoryboard("Thing");
  if (!storyboard) return nullptr;
  auto navigation = featureIdentifiedNavigation(*storyboard, "ThingShapesNavigationController");
  if (!navigation) return nullptr;
  auto list = featureLastChild<ThingShapesTableViewController>(*navigation, *storyboard);
  if (!list) return nullptr;
  list->thingShapeService = Plexa::thingShapeService();
  // Same filter rule as thingsScreen: one payload filter, or an empty list.
  list->setFilters(shapes->filter ? std::vector{*shapes->filter} : std::vector<plexa::ThingFilter>{});
  list->workspace = shapes->workspace;
  return navigation;
}

FeatureScreen scannerScreen(const Feature& feature) {
  if (!feature.as<Feature::Scanner>()) return nullptr;
  auto storyboard = featureStoryboard("Scanner");
  if (!storyboard) return nullptr;
  auto navigation = std::dynamic_pointer_cast<NavigationController>(storyboard->instantiateInitialViewController());
  // This branch writes the reason directly instead of calling storyboardStructureFault, so here
  // nothing asserts and nothing goes to the system log; only the journal line shows the cause.
  if (!navigation) {
    featureFailureReason() = "storyboard \"Scanner\" does not start with a navigation screen";
    return nullptr;
  }
  // The style is set on the navigation stack. It takes effect through presentFeature, but
  // pushFeature unwraps the stack to its first child and so drops it.
  navigation->setModalPresentationStyle(platform::ModalPresentationStyle::fullScreen);
  return navigation;
}

}  // namespace

// Members are built before the body runs, so self_ already exists when registerDefaults hands the
// pairing factory a weak_ptr to it. Destroying the registry destroys self_, and that weak_ptr then
// expires.
FeatureConfig::FeatureConfig() : self_(std::make_shared<FeatureConfig*>(this)) { registerDefaults(); }

FeatureConfig::~FeatureConfig() = default;

void FeatureConfig::registerDefaults() {
  register_(Feature::Servicebook{}, servicebookScreen);
  register_(Feature::Folder{}, folderScreen);
  register_(Feature::FormPreview{}, formPreviewScreen);
  register_(Feature::Form{}, formScreen);
  // Document's key is spelled out with explicit values; for lookup only its case matters.
  register_(Feature::Document{DocumentViewController::Origin::path({}), {}, plexa::Tenant::Case::automatic}, documentScreen);
  register_(Feature::Sniper{}, sniperScreen);
  register_(Feature::Thing{}, thingScreen);
  register_(Feature::Things{}, thingsScreen);
  register_(Feature::ThingShapes{}, thingShapesScreen);
  // The things factory is looked up on each call, not when pairing is registered, so replacing the
  // things factory later also changes what pairing builds.
  register_(Feature::Pairing{}, [registry = std::weak_ptr<FeatureConfig*>(self_)](const Feature& feature) -> FeatureScreen {
    const auto* pairing = feature.as<Feature::Pairing>();
    const auto self = registry.lock();
    // A registry that is already gone gives null with no reason noted.
    if (!pairing || !self) return nullptr;
    const auto& config = (*self)->config();
    const auto things = config.find(Feature::Things{});
    if (things == config.end() || !things->second) {
      featureFailureReason() = "no factory for feature \"things\"";
      return nullptr;
    }
    // Because vxcode is set and title is nullopt, thingsScreen takes its pairing branch and titles
    // the list PAIRING_TITLE. The result is cast back to a navigation stack because a replaced
    // things factory may return something else.
    auto navigation = std::dynamic_pointer_cast<NavigationController>(things->second(Feature::Things{
        .filter = untaggedThingsFilter(), .sorts = std::nullopt, .vxcode = pairing->vxcode, .title = std::nullopt,
        .workspace = pairing->workspace}));
    if (!navigation) return nullptr;
    if (pairing->labels) {
      const auto& stack = navigation->viewControllers();
      // Without a things list at the end there is nowhere for the labels to
      // go; the picker is returned as it is.
      if (auto list = stack.empty() ? nullptr : std::dynamic_pointer_cast<ThingsTableViewController>(stack.back())) {
        auto filters = list->defaultFilters();
        // The labels go into the list's default filters, appended after any already there, not
        // into the filters thingsScreen set.
        filters.push_back(plexa::ThingFilter({.labels_in = *pairing->labels}));
        list->setDefaultFilters(std::move(filters));
      }
    }
    return navigation;
  });
  register_(Feature::Scanner{}, scannerScreen);
}

namespace {

struct SharedFeatureConfig {
  std::mutex lock;
  std::shared_ptr<FeatureConfig> registry;
};

SharedFeatureConfig& sharedFeatureConfig() {
  // A function-local static, so C++ initializes it exactly once even when first calls race.
  static SharedFeatureConfig slot;
  return slot;
}

}  // namespace

std::shared_ptr<FeatureConfig> FeatureConfig::shared() {
  auto& slot = sharedFeatureConfig();
  // Holding the lock across the check and the creation means concurrent first calls make only one
  // registry.
  std::lock_guard guard(slot.lock);
  if (!slot.registry) slot.registry = std::make_shared<FeatureConfig>();
  return slot.registry;
}

void FeatureConfig::setShared(std::shared_ptr<FeatureConfig> registry) {
  auto& slot = sharedFeatureConfig();
  std::lock_guard guard(slot.lock);
  // Null is accepted: the next shared() then makes a fresh registry with the defaults. Callers
  // still holding the old registry keep it alive.
  slot.registry = std::move(registry);
}

FeatureConfig& FeatureConfig::register_(const Feature& feature, Factory factory) {
  // insert_or_assign replaces an existing factory for the case instead of keeping the first one.
  config_.insert_or_assign(feature, std::move(factory));
  return *this;
}

std::shared_ptr<ViewController> FeatureConfig::viewController(const Feature& feature) {
  // Cleared first so that a reason left over from an earlier call is not blamed on this one.
  featureFailureReason().clear();
  // This goes through the virtual config() so that a subclass serving its own map is honoured.
  const auto& config = this->config();
  const auto factory = config.find(feature);
  FeatureScreen screen;
  if (factory == config.end() || !factory->second)
    featureFailureReason() = "no factory";
  else
    screen = factory->second(feature);
  if (!screen) {
    // For a feature with raw value X whose storyboard is missing, the line reads: no screen for
    // feature "X": storyboard "Form" is not registered. With no reason noted, the line ends after
    // the quoted name.
    std::string line = "no screen for feature \"" + feature.rawValue() + "\"";
    if (!featureFailureReason().empty()) line += ": " + featureFailureReason();
    platform::Journal::record(line);
  }
  // Cleared again so that the shared string holds no stale text between calls.
  featureFailureReason().clear();
  return screen;
}

std::shared_ptr<ViewController> pushFeature(NavigationController& navigation, const Feature& feature, bool animated) {
  auto screen = FeatureConfig::shared()->viewController(feature);
  if (!screen) return nullptr;
  // Only a stack with children is unwrapped. Its first child is pushed, which for a stack of
  // several screens is not the last child the factory configured.
  if (auto inner = std::dynamic_pointer_cast<NavigationController>(screen); inner && !inner->viewControllers().empty()) {
    // Its first child leaves the stack it was built in and takes its place.
    auto first = inner->viewControllers().front();
    // The child is taken out of the built stack before it is pushed onto `navigation`.
    inner->setViewControllers({}, false);
    screen = std::move(first);
  }
  navigation.pushViewController(screen, animated);
  return screen;
}

std::shared_ptr<ViewController> presentFeature(ViewController& presenter, const Feature& feature,
                                               std::function<void()> completion) {
  auto screen = FeatureConfig::shared()->viewController(feature);
  if (!screen) return nullptr;
  // Presentation is always animated; the caller picks only the completion.
  presenter.present(screen, true, std::move(completion));
  return screen;
}

}  // namespace halvane
