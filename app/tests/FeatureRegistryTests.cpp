/*
 * Tests FeatureConfig, the registry that maps each Feature case to a factory building its screen,
 * often a navigation screen from a storyboard. The fixture installs its own registry as the shared
 * one in SetUp and clears it in TearDown, so presentFeature and pushFeature use that registry.
 * StandInStoryboards supplies storyboards that a test can remove or replace. The tests cover
 * equality by case alone, a single shared instance across threads, and replacing a factory. They
 * also cover the values each default factory sets, missing or misshapen storyboards, and that
 * every app storyboard builds its scenes.
 */
#include <gtest/gtest.h>

#include <thread>
#include <unordered_set>

#include "Components/Features/FeatureConfig.h"
#include "app/tests/StandInStoryboards.h"
#include "modules/form/FormPreviewViewController.h"
#include "platform/foundation/Bundle.h"
#include "platform/testing/ScreenFixture.h"
#include "platform/ui/Journal.h"
#include "services/common/Plexa.h"
#include "storyboards/AppStoryboards.h"

namespace halvane {
namespace {

using platform::NavigationController;
using platform::ViewController;
using plexa::ThingFilter;

// The last screen of a navigation screen's stack. It is null for any other screen or for an empty
// stack, so casts on it fail instead of crashing.
std::shared_ptr<ViewController> registryLastOf(const std::shared_ptr<ViewController>& screen) {
  auto navigation = std::dynamic_pointer_cast<NavigationController>(screen);
  return navigation && !navigation->viewControllers().empty() ? navigation->viewControllers().back() : nullptr;
}

// The stack's last screen cast to T, or null when it is not a T.
template <class T>
std::shared_ptr<T> registryLastAs(const std::shared_ptr<ViewController>& screen) {
  return std::dynamic_pointer_cast<T>(registryLastOf(screen));
}

// True only when the journal holds exactly this line; a partial match does not count.
bool registryJournalHas(const std::string& line) {
  const auto lines = platform::Journal::lines();
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

class FeatureRegistryTest : public ::testing::Test {
 protected:
  void SetUp() override { FeatureConfig::setShared(registry); }
  void TearDown() override { FeatureConfig::setShared(nullptr); }

  platform::test::ScreenFixture screens;
  test::StandInStoryboards storyboards;
  std::shared_ptr<FeatureConfig> registry = std::make_shared<FeatureConfig>();
};

TEST_F(FeatureRegistryTest, FeaturesAreEqualAndHashedByCaseAlone) {
  // a and b differ in every associated value but share the Thing case.
  const Feature a = Feature::Thing{.id = "a", .tenant = "t1"};
  const Feature b = Feature::Thing{.id = "b", .tenant = "t2", .editable = true};
  const Feature things = Feature::Things{.workspace = "w1"};
  // Equality and hashing look only at the case, so a and b are equal with equal hashes, while a
  // and things differ.
  EXPECT_EQ(a, b);
  EXPECT_EQ(std::hash<Feature>{}(a), std::hash<Feature>{}(b));
  EXPECT_NE(a, things);
  EXPECT_EQ(a.rawValue(), "thing");
  // A raw value alone builds no feature, even though "thing" is the Thing case's raw value.
  EXPECT_EQ(Feature::init("thing"), std::nullopt);
  std::unordered_set<Feature> set{a, b, things, Feature::Scanner{}};
  // Four inserts leave three elements, since a and b collide as one key.
  EXPECT_EQ(set.size(), 3u);
  // The default registry holds 11 factories.
  EXPECT_EQ(registry->config().size(), 11u);
}

TEST_F(FeatureRegistryTest, TheSharedRegistryIsMadeOnceWhateverTheThread) {
  // Cleared first, so every thread races to create the shared registry.
  FeatureConfig::setShared(nullptr);
  std::vector<std::shared_ptr<FeatureConfig>> seen(8);
  std::vector<std::thread> threads;
  for (auto& slot : seen) threads.emplace_back([&slot] { slot = FeatureConfig::shared(); });
  for (auto& thread : threads) thread.join();
  // All eight threads get the same instance, and it is a new one rather than the fixture's.
  for (const auto& shared : seen) EXPECT_EQ(shared, seen.front());
  EXPECT_NE(seen.front(), registry);
  // Setting the registry back makes shared() return the fixture's instance again.
  FeatureConfig::setShared(registry);
  EXPECT_EQ(FeatureConfig::shared(), registry);
}

TEST_F(FeatureRegistryTest, RegisteringReplacesTheFactoryOfTheCaseOnly) {
  auto replacement = std::make_shared<test::TitledScreen>("Replacement");
  // register_ returns the registry, so calls chain; each call replaces only its own case's
  // factory.
  registry->register_(Feature::Thing{.id = "any"}, [replacement](const Feature&) { return replacement; })
      .register_(Feature::Scanner{}, [](const Feature&) { return nullptr; });
  // The Thing key matches any Thing, so the replacement also answers for id "other".
  EXPECT_EQ(registry->viewController(Feature::Thing{.id = "other", .tenant = "t1"}), replacement);
  EXPECT_EQ(registry->viewController(Feature::Scanner{}), nullptr);
  // Folder keeps its default factory, whose navigation screen ends in a folder list.
  EXPECT_TRUE(registryLastAs<FolderTableViewController>(registry->viewController(Feature::Folder{.path = "a", .tenant = "t1"})));
}

TEST_F(FeatureRegistryTest, AnEmptyRegistryGivesNoScreenAndNoCompletion) {
  // With no factories, viewController gives null and journals the reason.
  registry->setConfig({});
  screens.show(std::make_shared<test::TitledScreen>("Root"));
  bool completed = false;
  // presentFeature returns null, presents nothing and never calls its completion.
  EXPECT_EQ(presentFeature(*screens.window()->rootViewController(), Feature::Scanner{}, [&] { completed = true; }), nullptr);
  screens.settle();
  EXPECT_FALSE(completed);
  EXPECT_EQ(screens.window()->rootViewController()->presentedViewController(), nullptr);
  EXPECT_EQ(registry->viewController(Feature::Form{"f1", "t1", "halvane"}), nullptr);
  EXPECT_TRUE(registryJournalHas("no screen for feature \"form\": no factory"));
}

TEST_F(FeatureRegistryTest, PushTakesTheFirstChildAndPresentKeepsTheNavigationScreen) {
  auto root = std::make_shared<test::TitledScreen>("Root");
  auto navigation = std::make_shared<NavigationController>(root);
  screens.show(navigation);
  // pushFeature pushes the first child of the factory's navigation screen, not the navigation
  // screen itself.
  auto pushed = pushFeature(*navigation, Feature::Thing{.id = "x1", .tenant = "t1"}, false);
  ASSERT_TRUE(std::dynamic_pointer_cast<ThingViewController>(pushed));
  EXPECT_EQ(navigation->topViewController(), pushed.get());

  bool completed = false;
  // presentFeature presents the factory's screen as built, a navigation screen, and the completion
  // has run after settle.
  auto presented = presentFeature(*navigation, Feature::Form{"f1", "t1", "halvane"}, [&] { completed = true; });
  screens.settle();
  ASSERT_TRUE(std::dynamic_pointer_cast<NavigationController>(presented));
  EXPECT_EQ(navigation->presentedViewController(), presented.get());
  EXPECT_TRUE(completed);
}

TEST_F(FeatureRegistryTest, DefaultFactoriesSetTheirScreens) {
  // Each default factory injects the shared Plexa services and copies the feature's values onto
  // its screen.
  auto book = registry->viewController(
      Feature::Servicebook{.thing = "t9", .thingName = "Pump", .labels = std::vector<std::string>{"a"}, .tenant = "acme"});
  auto bookScreen = std::dynamic_pointer_cast<ServiceBookTabBarViewController>(
      std::dynamic_pointer_cast<NavigationController>(book)->viewControllers().front());
  ASSERT_TRUE(bookScreen);
  EXPECT_EQ(bookScreen->formService, plexa::Plexa::formService());
  EXPECT_EQ(bookScreen->thingService, plexa::Plexa::thingService());
  EXPECT_EQ(bookScreen->thingId, "t9");
  EXPECT_EQ(bookScreen->thingName, "Pump");
  EXPECT_EQ(bookScreen->labels, std::vector<std::string>{"a"});
  EXPECT_EQ(bookScreen->tenant, "acme");

  auto folder = registryLastAs<FolderTableViewController>(
      registry->viewController(Feature::Folder{.path = "/a", .tenant = "acme", .bucket = plexa::Bucket::custom("b1")}));
  ASSERT_TRUE(folder);
  EXPECT_EQ(folder->storeService, plexa::Plexa::storeService());
  EXPECT_EQ(folder->within, "/a");
  EXPECT_EQ(folder->tenant, "acme");
  EXPECT_EQ(folder->bucket, plexa::Bucket::custom("b1"));

  auto preview = std::dynamic_pointer_cast<FormPreviewViewController>(
      registry->viewController(Feature::FormPreview{.reportName = "report:x", .tenant = plexa::Tenant::custom("acme")}));
  ASSERT_TRUE(preview);
  EXPECT_EQ(preview->formService, plexa::Plexa::formService());
  EXPECT_EQ(preview->reportName, "report:x");
  EXPECT_EQ(preview->tenant, plexa::Tenant::custom("acme"));

  auto form = registryLastAs<PXFormViewController>(registry->viewController(Feature::Form{"f1", "t1", "acme"}));
  ASSERT_TRUE(form);
  EXPECT_EQ(form->formTemplateId, "f1");
  EXPECT_EQ(form->thingId, "t1");
  EXPECT_EQ(form->tenant, "acme");

  auto document = registryLastAs<DocumentViewController>(registry->viewController(
      Feature::Document{DocumentViewController::Origin::path("a/b.pdf"), plexa::Bucket::custom("b1"), plexa::Tenant::custom("acme")}));
  ASSERT_TRUE(document);
  EXPECT_EQ(document->storeService, plexa::Plexa::storeService());
  EXPECT_EQ(document->downloadService, plexa::Plexa::downloadService());
  EXPECT_EQ(document->origin, DocumentViewController::Origin::path("a/b.pdf"));
  EXPECT_EQ(document->bucket, plexa::Bucket::custom("b1"));
  EXPECT_EQ(document->tenant, plexa::Tenant::custom("acme"));
  EXPECT_TRUE(document->webView);

  // The image from the feature is set on the screen.
  auto sniper = std::dynamic_pointer_cast<SniperViewController>(registry->viewController(Feature::Sniper{platform::Image()}));
  ASSERT_TRUE(sniper);
  EXPECT_TRUE(sniper->image);

  // Of the module names "image", "Image", "buttons" and "other", the result is image | buttons.
  // Without modules, the screen's modules stay unset, as plainThing shows.
  auto thing = registryLastAs<ThingViewController>(registry->viewController(
      Feature::Thing{.id = "x1", .tenant = "acme", .modules = std::vector<std::string>{"image", "Image", "buttons", "other"},
                     .attributesHidden = std::vector<std::string>{"k"}, .editable = true}));
  ASSERT_TRUE(thing);
  EXPECT_EQ(thing->thingId, "x1");
  EXPECT_EQ(thing->tenant, plexa::Tenant::custom("acme"));
  EXPECT_EQ(thing->modules, ThingTable::Modules::image | ThingTable::Modules::buttons);
  EXPECT_EQ(thing->attributesHidden, std::vector<std::string>{"k"});
  // attributesDisplayed was not given and stays unset.
  EXPECT_EQ(thing->attributesDisplayed, std::nullopt);
  EXPECT_EQ(thing->editable, true);
  auto plainThing = registryLastAs<ThingViewController>(registry->viewController(Feature::Thing{.id = "x1", .tenant = "acme"}));
  EXPECT_EQ(plainThing->modules, std::nullopt);

  auto shapes = registryLastAs<ThingShapesTableViewController>(registry->viewController(Feature::ThingShapes{.workspace = "w1"}));
  ASSERT_TRUE(shapes);
  EXPECT_EQ(shapes->thingShapeService, plexa::Plexa::thingShapeService());
  // The shapes list starts with no filters.
  EXPECT_TRUE(shapes->filters().empty());
  EXPECT_EQ(shapes->workspace, "w1");

  auto scanner = std::dynamic_pointer_cast<NavigationController>(registry->viewController(Feature::Scanner{}));
  ASSERT_TRUE(scanner);
  // The scanner is a navigation screen presented full screen.
  EXPECT_EQ(scanner->modalPresentationStyle(), platform::ModalPresentationStyle::fullScreen);
}

TEST_F(FeatureRegistryTest, ThingListsAndThePairingPicker) {
  // The filter a pairing list adds: things that have no vxcode.
  const ThingFilter untagged({.vxcode_exists = false});
  const ThingFilter named({.name = "pump"});
  // A vxcode turns the list into a pairing picker: its title becomes PAIRING_TITLE, and the
  // untagged filter is appended after the given one.
  auto picker = registryLastAs<ThingsTableViewController>(
      registry->viewController(Feature::Things{.filter = named, .vxcode = "abc", .workspace = "w1"}));
  ASSERT_TRUE(picker);
  EXPECT_EQ(picker->title(), platform::Bundle::main()->localizedString("PAIRING_TITLE"));
  EXPECT_EQ(picker->pairingVxcode, "abc");
  EXPECT_EQ(picker->filters(), (std::vector{named, untagged}));
  EXPECT_TRUE(picker->sorts().empty());
  EXPECT_EQ(picker->thingService, plexa::Plexa::thingService());
  EXPECT_EQ(picker->workspace, "w1");

  auto plain = registryLastAs<ThingsTableViewController>(registry->viewController(Feature::Things{.workspace = "w1"}));
  // Without a title, the list shows "Things", and no filter or vxcode is set.
  EXPECT_EQ(plain->title(), "Things");
  EXPECT_TRUE(plain->filters().empty());
  EXPECT_EQ(plain->pairingVxcode, std::nullopt);
  auto titled = registryLastAs<ThingsTableViewController>(registry->viewController(
      Feature::Things{.sorts = std::vector{plexa::ThingSort::name(plexa::SortableDirection::desc)}, .title = "Pumps", .workspace = "w1"}));
  EXPECT_EQ(titled->title(), "Pumps");
  EXPECT_EQ(titled->sorts().size(), 1u);

  // The untagged filter comes twice: once from the pairing, once from the list.
  auto pairing = registryLastAs<ThingsTableViewController>(registry->viewController(Feature::Pairing{.vxcode = "abc", .workspace = "w1"}));
  ASSERT_TRUE(pairing);
  EXPECT_EQ(pairing->filters(), (std::vector{untagged, untagged}));
  EXPECT_TRUE(pairing->defaultFilters().empty());
  auto labelled = registryLastAs<ThingsTableViewController>(registry->viewController(
      Feature::Pairing{.vxcode = "abc", .workspace = "w1", .labels = std::vector<std::string>{"pump", "valve"}}));
  // Labels become the default filters, as one labels_in filter holding all of them.
  EXPECT_EQ(labelled->defaultFilters(), std::vector{ThingFilter({.labels_in = std::vector<std::string>{"pump", "valve"}})});
}

TEST_F(FeatureRegistryTest, ThePairingFactoryHoldsItsRegistryWeakly) {
  // The factory is copied out of the config, so it outlives the registry.
  auto factory = registry->config().at(Feature::Pairing{});
  std::weak_ptr<FeatureConfig> weak = registry;
  FeatureConfig::setShared(nullptr);
  registry.reset();
  EXPECT_TRUE(weak.expired());
  // With the registry gone, the pairing factory builds nothing, which shows the factory does not
  // keep its registry alive.
  EXPECT_EQ(factory(Feature::Pairing{.vxcode = "abc", .workspace = "w1"}), nullptr);
}

TEST_F(FeatureRegistryTest, MissingOrMisshapenStoryboards) {
  // Removing a storyboard makes its factory return null and journal the storyboard's name.
  storyboards.remove("Form");
  EXPECT_EQ(registry->viewController(Feature::Form{"f1", "t1", "halvane"}), nullptr);
  EXPECT_TRUE(registryJournalHas("no screen for feature \"form\": storyboard \"Form\" is not registered"));
  storyboards.remove("Thing");
  EXPECT_EQ(registry->viewController(Feature::Pairing{.vxcode = "abc", .workspace = "w1"}), nullptr);
  EXPECT_TRUE(registryJournalHas("no screen for feature \"pairing\": storyboard \"Thing\" is not registered"));

  // The service book tolerates a first child of another class.
  storyboards.navigationOf<test::TitledScreen>("Servicebook");
  EXPECT_TRUE(std::dynamic_pointer_cast<NavigationController>(registry->viewController(Feature::Servicebook{.thing = "t1"})));
  // A scanner storyboard that does not start with a navigation screen gives none.
  platform::StoryboardDefinition scanner;
  // The initial scene is the scanner itself, not a navigation screen.
  scanner.initialScene = "Scanner";
  scanner.scenes["Scanner"] = test::StandInStoryboards::screen<ScannerViewController>();
  storyboards.add("Scanner", std::move(scanner));
  EXPECT_EQ(registry->viewController(Feature::Scanner{}), nullptr);

  // Any other storyboard without its structure is a programming error: it
  // stops a debug build; a release build builds no screen.
  storyboards.navigationOf<test::TitledScreen>("Form");
  // The threadsafe style re-runs the test binary for the death test instead of forking, as gtest
  // advises when threads may exist.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // In a debug build the call must stop with this message; in a release build it runs, and the
  // inner check expects null.
  EXPECT_DEBUG_DEATH(EXPECT_EQ(registry->viewController(Feature::Form{"f1", "t1", "halvane"}), nullptr),
                     "structure its feature factory relies on");
}

// Every scene of every storyboard the app registers builds a screen, and the
// storyboards the app's code relies on have the structure it expects.
TEST_F(FeatureRegistryTest, EveryAppStoryboardBuildsItsScenes) {
  // Extra checks keyed by storyboard name; storyboards not listed here only have their scenes
  // instantiated.
  const std::map<std::string, std::function<bool(const platform::Storyboard&, const std::shared_ptr<ViewController>&)>> shapes = {
      {"Folder", [](auto&, auto& initial) { return registryLastAs<FolderTableViewController>(initial) != nullptr; }},
      {"Form", [](auto&, auto& initial) { return registryLastAs<PXFormViewController>(initial) != nullptr; }},
      {"Document", [](auto&, auto& initial) { return registryLastAs<DocumentViewController>(initial) != nullptr; }},
      {"Sniper", [](auto&, auto& initial) { return std::dynamic_pointer_cast<SniperViewController>(initial) != nullptr; }},
      {"Scanner", [](auto&, auto& initial) { return std::dynamic_pointer_cast<NavigationController>(initial) != nullptr; }},
      {"Servicebook", [](auto&, auto& initial) { return std::dynamic_pointer_cast<NavigationController>(initial) != nullptr; }},
      {"DocumentList",
       [](auto&, auto& initial) {
         auto navigation = std::dynamic_pointer_cast<NavigationController>(initial);
         return navigation && !navigation->viewControllers().empty() &&
                std::dynamic_pointer_cast<DocumentListTableViewController>(navigation->viewControllers().front());
       }},
      {"Thing",
       [](auto& storyboard, auto& initial) {
         // The check receives the storyboard as const; the cast lets it instantiate named scenes.
         auto& named = const_cast<platform::Storyboard&>(storyboard);
         // The Thing storyboard must also hold the things and thing-shapes navigation scenes, each
         // ending in its own list.
         return registryLastAs<ThingViewController>(initial) &&
                registryLastAs<ThingsTableViewController>(named.instantiateViewController("ThingsNavigationController")) &&
                registryLastAs<ThingShapesTableViewController>(named.instantiateViewController("ThingShapesNavigationController"));
       }},
      {"Main",
       [](auto& storyboard, auto&) {
         auto& named = const_cast<platform::Storyboard&>(storyboard);
         // Main must hold the scan and login navigation scenes.
         return named.instantiateViewController("ScanNavigationController") && named.instantiateViewController("LoginNavigationController");
       }},
  };
  for (const auto& name : AppStoryboards::names()) {
    auto definition = AppStoryboards::definition(name);
    ASSERT_TRUE(definition) << name;
    storyboards.add(name, *definition);
    auto storyboard = platform::Storyboard::named(name, screens.container());
    ASSERT_TRUE(storyboard) << name;
    // Every scene must build, not only the initial one.
    for (const auto& [scene, ignored] : definition->scenes)
      EXPECT_TRUE(storyboard->instantiateViewController(scene)) << name << ": scene " << scene;
    auto initial = storyboard->instantiateInitialViewController();
    EXPECT_TRUE(initial) << name;
    if (const auto shape = shapes.find(name); shape != shapes.end()) {
      EXPECT_TRUE(shape->second(*storyboard, initial)) << name;
    }
  }
}

}  // namespace
}  // namespace halvane
