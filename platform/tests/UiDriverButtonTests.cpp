// The driver's names for buttons: a title, else the caption a title-less
// button holds (a round icon with a caption beside it), else an identifier.

#include "platform/testing/ScreenFixture.h"
#include "platform/ui/Control.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace platform {
namespace {

// Five buttons, each a different case of naming, whose handlers record the name given here rather
// than the one the driver uses ("titled" against "Titled").
class CaptionedButtonsScreen : public ViewController {
 public:
  std::vector<std::string> heard;

  void viewDidLoad() override {
    double y = 0;
    // y grows by 50 before each frame, so the buttons stand at 50, 100, 150 and on, one below the
    // other.
    const auto add = [&](std::shared_ptr<Button> button, const std::string& name) {
      button->setFrame(Rect(0, y += 50, 200, 44));
      // name is captured by value so each handler records its own button's name.
      button->addTarget(this, name, ControlEvent::touchUpInside, [this, name](Control&) { heard.push_back(name); });
      view()->addSubview(button);
      return button;
    };
    // No title, an icon and then a caption: the driver names these buttons by the caption's text.
    for (const std::string caption : {"Unpair", "See"}) {
      auto button = add(std::make_shared<Button>(), caption);
      button->addSubview(std::make_shared<ImageView>());
      auto label = std::make_shared<Label>();
      label->setText(caption);
      button->addSubview(label);
    }
    // The title wins over the empty label inside it.
    add(std::make_shared<Button>("Titled", Rect()), "titled")->addSubview(std::make_shared<Label>());
    add(std::make_shared<Button>(), "identified")->setAccessibilityIdentifier("identified");
    // An empty caption leaves the button to its identifier.
    auto empty = add(std::make_shared<Button>(), "empty");
    // Its label has no text, so the identifier names it.
    empty->setAccessibilityIdentifier("emptyCaption");
    empty->addSubview(std::make_shared<Label>());
  }
  std::string className() const override { return "CaptionedButtonsScreen"; }
};

TEST(UiDriverButtons, ATitlelessButtonIsNamedByItsCaption) {
  test::ScreenFixture fixture;
  auto screen = std::make_shared<CaptionedButtonsScreen>();
  fixture.show(std::make_shared<NavigationController>(screen));
  fixture.settle();

  const auto offered = fixture.driver().candidates();
  // Each name is offered exactly once; a count of 2 would mean a button was offered under two ways
  // of naming.
  for (const char* name : {"Unpair", "See", "Titled", "identified", "emptyCaption"})
    EXPECT_EQ(std::ranges::count(offered, name), 1) << name << " in " << ::testing::PrintToString(offered);
  // Tapped in another order than they were added, so heard follows the taps, not the layout.
  for (const char* name : {"See", "Unpair", "Titled", "identified", "emptyCaption"}) EXPECT_TRUE(fixture.driver().tap(name)) << name;
  EXPECT_EQ(screen->heard, (std::vector<std::string>{"See", "Unpair", "titled", "identified", "empty"}));
}

}  // namespace
}  // namespace platform
