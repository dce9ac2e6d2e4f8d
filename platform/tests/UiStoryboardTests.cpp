// Storyboards: scenes, segues, container hooks; nibs.

#include "TestSupport.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/SystemLog.h"
#include "platform/testing/ScreenFixture.h"
#include "platform/ui/Control.h"
#include "platform/ui/Journal.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Nib.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>

namespace platform {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Has no members; tests compare shared pointers to it by identity to see whether a hook injected
// it.
struct Service {};

class ListScreen : public ViewController {
 public:
  // Only "Blocked" is refused, and before prepare, so it never shows up in `prepared`.
  bool shouldPerformSegue(const std::string& identifier, const std::any&) override { return identifier != "Blocked"; }
  // Records identifier, destination class and sender. The sender must hold an int, or any_cast
  // throws.
  void prepare(StoryboardSegue& segue, const std::any& sender) override {
    prepared.push_back(segue.identifier() + " -> " + segue.destination()->className() + " with " +
                       std::to_string(std::any_cast<int>(sender)));
  }
  std::vector<std::string> prepared;
  std::shared_ptr<Service> service;
};

class DetailScreen : public ViewController {
 public:
  std::shared_ptr<Service> service;
};

// A subclass: the hook of its base must not run on it.
class SpecialDetailScreen : public DetailScreen {};

class RecordingSegue : public StoryboardSegue {
 public:
  using StoryboardSegue::StoryboardSegue;
  // Counts perform() calls in a static counter that every instance shares and that nothing here
  // resets.
  void perform() override { ++performed; }
  static inline int performed = 0;
};

// The constructor registers the "Test" storyboard and the destructor unregisters it, so each test
// starts with a fresh registration.
class StoryboardFixture : public ::testing::Test {
 protected:
  StoryboardFixture() {
    StoryboardDefinition definition;
    definition.initialScene = "Navigation";
    // Builds its root through the same storyboard. The List screen is therefore made by the
    // storyboard too, and any container hook for ListScreen runs on it.
    definition.scenes["Navigation"] = {[](Storyboard& storyboard) -> std::shared_ptr<ViewController> {
                                         return std::make_shared<NavigationController>(storyboard.instantiateViewController("List"));
                                       },
                                       {}};
    // The order of these templates is the order that the segue-templates value lists.
    definition.scenes["List"] = {[](Storyboard&) { return std::make_shared<ListScreen>(); },
                                 {{"ShowDetail", SegueKind::show, "Detail", {}},
                                  {"ModalDetail", SegueKind::modal, "Detail", {}},
                                  {"Special", SegueKind::show, "Special", {}},
                                  {"Custom", SegueKind::custom, "Detail",
                                   [](std::string id, auto source, auto destination) {
                                     return std::make_shared<RecordingSegue>(std::move(id), source, destination);
                                   }},
                                  {"Blocked", SegueKind::show, "Detail", {}}}};
    definition.scenes["Detail"] = {[](Storyboard&) { return std::make_shared<DetailScreen>(); }, {}};
    definition.scenes["Special"] = {[](Storyboard&) { return std::make_shared<SpecialDetailScreen>(); }, {}};
    // A factory that yields null stands for a scene that fails to build; instantiating it must
    // give null and log a line.
    definition.scenes["Broken"] = {[](Storyboard&) { return std::shared_ptr<ViewController>(); }, {}};
    Storyboard::registerStoryboard("Test", std::move(definition));
  }
  ~StoryboardFixture() override { Storyboard::unregisterStoryboard("Test"); }

  std::shared_ptr<Service> service_ = std::make_shared<Service>();
};

TEST_F(StoryboardFixture, SeguesAskPrepareAndShowTheirDestination) {
  test::ScreenFixture fixture;
  auto storyboard = fixture.storyboard("Test");
  ASSERT_TRUE(storyboard);
  auto root = std::dynamic_pointer_cast<NavigationController>(storyboard->instantiateInitialViewController());
  ASSERT_TRUE(root);
  fixture.show(root);
  auto* list = dynamic_cast<ListScreen*>(root->topViewController());
  ASSERT_NE(list, nullptr);

  std::vector<std::string> identifiers;
  // The templates are stored as a std::any under segueTemplatesKey. any_cast throws if that value
  // holds another type.
  for (const auto& t : std::any_cast<std::vector<SegueTemplate>>(list->value(ViewController::segueTemplatesKey)))
    identifiers.push_back(t.identifier);
  EXPECT_THAT(identifiers, ElementsAre("ShowDetail", "ModalDetail", "Special", "Custom", "Blocked"));

  // "Blocked" is refused by shouldPerformSegue and "Nowhere" has no template. Neither pushes
  // anything, and the unknown one writes a journal line naming the source class.
  list->performSegue("Blocked", 0);
  list->performSegue("Nowhere", 0);
  EXPECT_EQ(root->viewControllers().size(), 1u);
  EXPECT_EQ(Journal::lines().back(), "no segue \"Nowhere\" from ListScreen");

  // The custom segue runs prepare with sender 3 and then RecordingSegue::perform, which pushes
  // nothing.
  list->performSegue("Custom", 3);
  EXPECT_EQ(RecordingSegue::performed, 1);
  list->performSegue("ShowDetail", 1);
  // settle() lets the show transition finish before the stack is counted.
  fixture.settle();
  EXPECT_EQ(root->viewControllers().size(), 2u);
  EXPECT_NE(dynamic_cast<DetailScreen*>(root->topViewController()), nullptr);
  // Popped without animation so the modal segue starts from the list screen alone on the stack.
  root->popViewController(false);
  list->performSegue("ModalDetail", 2);
  fixture.settle();
  EXPECT_NE(dynamic_cast<DetailScreen*>(root->presentedViewController()), nullptr);
  EXPECT_THAT(list->prepared,
              ElementsAre("Custom -> DetailScreen with 3", "ShowDetail -> DetailScreen with 1", "ModalDetail -> DetailScreen with 2"));
}

// Hooks match the exact dynamic type. A SpecialDetailScreen is a DetailScreen but still gets no
// service.
TEST_F(StoryboardFixture, ContainerHooksRunOnTheExactTypeOfEveryScreenTheStoryboardBuilds) {
  test::ScreenFixture fixture;
  int navigations = 0;
  auto container = std::make_shared<Container>([&](Container& c) {
    // Captures the fixture so each hooked screen receives the same service_ pointer that the
    // checks compare against.
    c.onInstantiate<ListScreen>([this](ListScreen& screen) { screen.service = service_; });
    c.onInstantiate<DetailScreen>([this](DetailScreen& screen) { screen.service = service_; });
    c.onInstantiate<NavigationController>([&](NavigationController&) { ++navigations; });
  });
  // Passing the container makes every screen this storyboard instantiates go through its hooks,
  // including the nested List and segue destinations.
  auto storyboard = Storyboard::named("Test", container);
  auto root = std::dynamic_pointer_cast<NavigationController>(storyboard->instantiateInitialViewController());
  fixture.show(root);
  auto* list = dynamic_cast<ListScreen*>(root->topViewController());
  // The NavigationController hook ran once, for the initial scene.
  EXPECT_EQ(navigations, 1);
  EXPECT_EQ(list->service, service_);  // a stack child
  list->performSegue("ShowDetail", 0);
  EXPECT_EQ(dynamic_cast<DetailScreen&>(*root->topViewController()).service, service_);  // a segue destination
  list->performSegue("Special", 0);
  EXPECT_EQ(dynamic_cast<DetailScreen&>(*root->topViewController()).service, nullptr);  // not subclasses

  // Built without a container, so no hook runs even for the exact DetailScreen type.
  auto plain = Storyboard::named("Test");  // not made through the container
  auto detail = std::dynamic_pointer_cast<DetailScreen>(plain->instantiateViewController("Detail"));
  ASSERT_TRUE(detail);
  EXPECT_EQ(detail->service, nullptr);
}

TEST_F(StoryboardFixture, UnknownNamesGiveALogLineAndNoScreen) {
  std::vector<std::string> logged;
  // The capture collects every log line until it is cleared below, before `logged` is read.
  SystemLog::setCapture([&](LogPriority, std::string_view line) { logged.emplace_back(line); });
  EXPECT_EQ(Storyboard::named("Nope"), nullptr);
  auto storyboard = Storyboard::named("Test");
  EXPECT_EQ(storyboard->instantiateViewController("Nope"), nullptr);
  EXPECT_EQ(storyboard->instantiateViewController("Broken"), nullptr);
  EXPECT_EQ(storyboard->instantiatePrototypeCell("Cell"), nullptr);
  SystemLog::setCapture({});
  // One line each for the unknown storyboard, the unknown scene, the scene whose factory gave
  // null, and the unknown prototype cell, in that order.
  ASSERT_EQ(logged.size(), 4u);
  EXPECT_THAT(logged[0], HasSubstr("\"Nope\""));
  EXPECT_THAT(logged[1], HasSubstr("no scene with identifier \"Nope\""));
}

TEST(Nibs, BuildRegisteredClassesWithOutletsAndRefuseBadFiles) {
  test::TempHome home;
  const auto resources = home.path() / "resources";
  std::filesystem::create_directories(resources / "nibs");
  // A registered root class with two outlet subviews. Each outlet name maps to the built view in
  // `outlets`.
  std::ofstream(resources / "nibs/ErrorPanel.nib") << R"({"class": "Panel", "frame": [0, 0, 300, 120], "subviews": [
      {"class": "Label", "outlet": "messageLabel", "text": "Oops"},
      {"class": "Button", "outlet": "actionButton", "title": "Retry", "accessibilityIdentifier": "retry"}]})";
  // Each of these must fail: an unregistered class, text that is not JSON, a frame holding a
  // string, and bytes after the object with a NUL among them.
  std::ofstream(resources / "nibs/Unknown.nib") << R"({"class": "Nope"})";
  std::ofstream(resources / "nibs/Garbled.nib") << "{not json";
  std::ofstream(resources / "nibs/BadFrame.nib") << R"({"class": "View", "frame": [1, "x"]})";
  std::ofstream(resources / "nibs/Trailing.nib") << std::string(R"({"class": "View"})") + '\0' + "}";
  // Registered before any instantiate call; "Panel" resolves to a plain View.
  Nib::registerClass("Panel", [] { return std::make_shared<View>(); });
  // An empty info dictionary and the temporary resources folder as root; nibs are looked up under
  // its "nibs" folder.
  Bundle bundle({}, resources);

  auto panel = Nib::instantiate("ErrorPanel", bundle);
  ASSERT_TRUE(panel);
  EXPECT_EQ(panel->root->frame(), Rect(0, 0, 300, 120));
  EXPECT_EQ(dynamic_cast<Label&>(*panel->outlets.at("messageLabel")).text(), "Oops");
  auto& button = dynamic_cast<Button&>(*panel->outlets.at("actionButton"));
  EXPECT_EQ(button.title(), "Retry");
  // Subviews are added to the root, not only recorded as outlets.
  EXPECT_EQ(button.superview(), panel->root.get());

  std::vector<std::string> logged;
  SystemLog::setCapture([&](LogPriority, std::string_view line) { logged.emplace_back(line); });
  // "Missing" has no file and "../nibs/ErrorPanel" climbs out of the nibs folder. Both are refused
  // like the malformed files, each with one log line, for six lines in all.
  for (const char* name : {"Unknown", "Garbled", "BadFrame", "Trailing", "Missing", "../nibs/ErrorPanel"})
    EXPECT_FALSE(Nib::instantiate(name, bundle)) << name;
  SystemLog::setCapture({});
  EXPECT_EQ(logged.size(), 6u);
}

}  // namespace
}  // namespace platform
