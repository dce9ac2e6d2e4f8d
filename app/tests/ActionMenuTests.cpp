// The action menu on the manual clock: layout of its buttons, the dimming
// layer with its holes, both transitions, confirmations and touches.

#include "modules/common/controller/menu/ActionMenuViewController.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "platform/testing/ScreenFixture.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Control.h"

namespace {

using namespace std::chrono_literals;
using halvane::ActionMenu;
using halvane::ActionMenuViewController;
using platform::AffineTransform;
using platform::BezierPath;
using platform::Rect;

// Each test presents a menu over a shown screen, anchored to a 56-point button at (20, 700). The
// button's frame becomes the menu's source rect, and the menu rotates its transform.
class ActionMenuFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    source_->setFrame(Rect(20, 700, 56, 56));
    screen_->view()->addSubview(source_);
    // The screen is shown and settled before any menu is presented, so presentation starts from an
    // appeared screen.
    fixture_.show(screen_);
    fixture_.settle();
  }

  std::shared_ptr<ActionMenuViewController> open(ActionMenuViewController::LabelPosition alignment, std::vector<ActionMenu> entries) {
    auto menu = ActionMenuViewController::make(alignment);
    for (auto& entry : entries) menu->add(std::move(entry));
    menu->sourceRect = source_->frame();
    menu->sourceView = source_;
    // The journal is cleared just before presenting, so springDelays and fadeDuration see only the
    // opening's animations. Tests clear it again before closing.
    platform::AnimationJournal::clear();
    screen_->present(menu, true);
    return menu;
  }
  void pass(double seconds) {
    // Seconds become nanoseconds on the manual clock; settling then runs the animations and
    // completions that fell due.
    fixture_.clock().advance(std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::duration<double>(seconds)));
    fixture_.settle();
  }
  // The delays of the spring animations, in recorded order, one per button.
  static std::vector<double> springDelays() {
    std::vector<double> delays;
    for (const auto& record : platform::AnimationJournal::records())
      if (record.kind == "spring") delays.push_back(record.delay);
    return delays;
  }
  // The duration of the menu view's fade, the first plain animation.
  static double fadeDuration() {
    for (const auto& record : platform::AnimationJournal::records())
      if (record.kind == "animate") return record.duration;
    // -1 marks that no plain animation was recorded; no expectation uses that value.
    return -1;
  }
  // The action increments the counter through the pointer, which must outlive the menu. The entry
  // has no icon and no confirmation message unless a test sets them.
  static ActionMenu entry(std::string title, int* runs, bool close = true) {
    return ActionMenu{std::move(title), std::nullopt, close, [runs](halvane::ActionMenuButton&) { ++*runs; }, std::nullopt};
  }

  platform::test::ScreenFixture fixture_;
  std::shared_ptr<platform::ViewController> screen_ = std::make_shared<platform::ViewController>();
  std::shared_ptr<platform::Button> source_ = std::make_shared<platform::Button>();
};

// With no entries, the dimming path is the view's bounds plus an oval over the source, filled
// even-odd so the oval is a hole. So (5, 5) is dimmed, while (48, 728), the source's centre at (20
// + 28, 700 + 28), is not. Right alignment gives the source a quarter turn while the menu is open
// and turns it back on close.
TEST_F(ActionMenuFixture, WithoutEntriesOnlyTheSourceIsUndimmed) {
  auto menu = open(ActionMenuViewController::LabelPosition::right, {});
  // An empty menu fades in over 0.2 seconds; with entries the fade takes 0.35.
  EXPECT_DOUBLE_EQ(fadeDuration(), 0.2);
  EXPECT_EQ(menu->modalPresentationStyle(), platform::ModalPresentationStyle::overFullScreen);
  EXPECT_TRUE(menu->isPresenting);
  const auto& shapes = menu->backgroundLayer->path().shapes();
  ASSERT_EQ(shapes.size(), 2u);
  EXPECT_EQ(shapes[0].rect, menu->view()->bounds());
  EXPECT_EQ(shapes[1].kind, BezierPath::Kind::oval);
  EXPECT_EQ(shapes[1].rect, source_->frame());
  EXPECT_EQ(menu->backgroundLayer->fillRule(), platform::FillRule::evenOdd);
  EXPECT_TRUE(menu->backgroundLayer->contains({5, 5}));
  EXPECT_FALSE(menu->backgroundLayer->contains({48, 728}));
  EXPECT_EQ(source_->transform(), AffineTransform::rotation(std::numbers::pi / 2));
  pass(0.2);
  EXPECT_EQ(menu->appearanceState(), platform::AppearanceState::appeared);

  // A touch anywhere closes it.
  platform::AnimationJournal::clear();
  // isPresenting turns false at once on the touch, while the dismissal completes only after the
  // 0.2-second fade.
  menu->view()->touchesBegan({platform::Touch{{5, 5}, menu->view().get()}});
  EXPECT_FALSE(menu->isPresenting);
  EXPECT_DOUBLE_EQ(fadeDuration(), 0.2);
  pass(0.2);
  EXPECT_EQ(screen_->presentedViewController(), nullptr);
  EXPECT_EQ(menu->view()->superview(), nullptr);
  EXPECT_EQ(source_->transform(), AffineTransform::rotation(0));
}

// Three entries spring in at 0.05-second steps, from the bottom button up. The dimming fill
// animates to Color::white(0, 0.3) over 0.1 seconds.
TEST_F(ActionMenuFixture, ThreeEntriesStackUpAndSpringInBottomUp) {
  int runs = 0;
  auto menu = open(ActionMenuViewController::LabelPosition::right, {entry("One", &runs), entry("Two", &runs), entry("Three", &runs)});
  EXPECT_DOUBLE_EQ(fadeDuration(), 0.35);
  EXPECT_EQ(springDelays(), (std::vector<double>{0, 0.05, 0.1}));
  const auto* fill = menu->backgroundLayer->layer().animation("fillColor");
  ASSERT_NE(fill, nullptr);
  EXPECT_EQ(fill->toValue, platform::LayerValue(platform::Color::white(0, 0.3)));
  EXPECT_DOUBLE_EQ(fill->duration, 0.1);

  // 20 points above the source, then 20 points between buttons, 20 from the left edge.
  ASSERT_EQ(menu->actionsView.size(), 3u);
  // The first button sits 20 points above the source. Its bottom is 700 - 20 = 680, so with height
  // 45 its top is 635, which is the first oval hole.
  const Rect first = menu->actionsView[0]->frame();
  EXPECT_EQ(first.origin.y + first.height(), 680);
  EXPECT_EQ(first.origin.x, 20);
  EXPECT_EQ(first.height(), 45);
  // Each next button's bottom is 20 points above the previous top: for the second, 635 - 20 = 615,
  // so its origin is 570.
  EXPECT_EQ(menu->actionsView[1]->frame().origin.y + 45, first.origin.y - 20);
  EXPECT_EQ(menu->actionsView[0]->label->text(), "One");
  // At rest every button is opaque with an unscaled icon, and none of these entries has an image.
  for (const auto& button : menu->actionsView) {
    EXPECT_EQ(button->alpha(), 1);
    EXPECT_EQ(button->icon->transform(), AffineTransform::scale(1, 1));
    EXPECT_EQ(button->icon->image(), std::nullopt);
  }
  // The holes: the whole screen, an oval and a pill per button, the source.
  const auto& shapes = menu->backgroundLayer->path().shapes();
  // One screen rect, an oval and a pill for each of the three buttons, and the source oval: 1 + 3
  // × 2 + 1 = 8.
  ASSERT_EQ(shapes.size(), 8u);
  EXPECT_EQ(shapes[1].rect, Rect(20, 635, 45, 45));
  EXPECT_EQ(shapes[2].kind, BezierPath::Kind::roundedRect);
  // The first pill starts at 75, which equals the button's x of 20 plus the 45-point icon plus a
  // 10-point gap.
  EXPECT_EQ(shapes[2].rect.origin.x, 75);
  EXPECT_EQ(shapes[2].cornerRadius, 12.5);
  pass(0.35);

  platform::AnimationJournal::clear();
  // An empty touch set closes the menu too. Closing reuses the opening's fade and delays, clears
  // the fill at once, and starts with the top button, index 2.
  menu->view()->touchesBegan({});
  EXPECT_DOUBLE_EQ(fadeDuration(), 0.35);
  EXPECT_EQ(springDelays(), (std::vector<double>{0, 0.05, 0.1}));
  EXPECT_EQ(menu->backgroundLayer->fillColor(), platform::Color::clear());
  // Folded from the top down: the top button first.
  EXPECT_EQ(menu->actionsView[2]->alpha(), 0);
  EXPECT_EQ(menu->actionsView[2]->label->transform(), AffineTransform::scale(0.001, 1));
  pass(0.35);
  EXPECT_EQ(screen_->presentedViewController(), nullptr);
  EXPECT_EQ(runs, 0);  // a touch outside runs nothing
}

// The first tap only swaps the label for the confirmation message. After 0.2 seconds the label has
// widened and the pill hole follows it, with the menu still presented. The second tap closes the
// menu, and the action runs only once the 0.25 seconds of closing have passed.
TEST_F(ActionMenuFixture, AConfirmationAsksFirstThenClosesAndActs) {
  int runs = 0;
  ActionMenu remove = entry("Delete", &runs);
  remove.confirmMessage = "Really delete this picture?";
  auto menu = open(ActionMenuViewController::LabelPosition::right, {remove});
  pass(0.25);
  auto& button = *menu->actionsView[0];
  // Read after the opening settled, so this is the caption's resting width.
  const double narrow = button.label->frame().width();

  ASSERT_TRUE(button.tap());
  EXPECT_EQ(button.label->text(), "Really delete this picture?");
  EXPECT_EQ(runs, 0);
  pass(0.2);
  EXPECT_GT(button.label->frame().width(), narrow);
  const auto& pill = menu->backgroundLayer->path().shapes()[2];
  // shapes[2] is this button's pill: the label frame converted from the button's coordinates to
  // the menu view's.
  EXPECT_EQ(pill.rect, button.convert(button.label->frame(), menu->view().get()));
  EXPECT_EQ(screen_->presentedViewController(), menu.get());

  ASSERT_TRUE(button.tap());
  EXPECT_EQ(runs, 0);  // once the menu has gone
  pass(0.25);
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(screen_->presentedViewController(), nullptr);
}

// With close off, the tap runs the action as soon as the run loop settles, without waiting on any
// animation, and the menu stays presented.
TEST_F(ActionMenuFixture, AnEntryThatDoesNotCloseActsAndStaysOpen) {
  int runs = 0;
  auto menu = open(ActionMenuViewController::LabelPosition::right, {entry("Torch", &runs, false)});
  pass(0.25);
  ASSERT_TRUE(menu->actionsView[0]->tap());
  fixture_.settle();
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(screen_->presentedViewController(), menu.get());
}

TEST_F(ActionMenuFixture, OpeningAndClosingWriteNothingToTheStandardOutput) {
  // The command-line front writes its journal there.
  int runs = 0;
  ::testing::internal::CaptureStdout();
  // Stdout is captured over a full open and close. GetCapturedStdout both stops the capture and
  // returns what was written, so any text fails the test.
  auto menu = open(ActionMenuViewController::LabelPosition::right, {entry("Torch", &runs)});
  pass(0.25);
  menu->view()->touchesBegan({platform::Touch{{5, 5}, menu->view().get()}});
  pass(0.25);
  const std::string written = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(screen_->presentedViewController(), nullptr);
  EXPECT_EQ(written, "");
}

// With labels on the left, the button sits 20 points in from the right edge and the icon fills its
// last 45 points. The caption ends 10 points before the icon, so its x is negative. The source
// turns the other way, by -π/2.
TEST_F(ActionMenuFixture, LeftAlignmentKeepsToTheRightEdgeWithCaptionsLeftOfIcons) {
  int runs = 0;
  // A 2 × 2 image of 16 bytes, four per pixel. The menu renders it as a template tinted with
  // Color{1, 1, 1, 1}.
  auto icon = platform::Image::fromRGBA(2, 2, std::vector<std::uint8_t>(16, 255));
  ActionMenu withIcon = entry("Options", &runs);
  withIcon.icon = *icon;
  auto menu = open(ActionMenuViewController::LabelPosition::left, {withIcon});
  auto& button = *menu->actionsView[0];
  const double width = menu->view()->bounds().width();
  EXPECT_EQ(button.frame().origin.x + button.frame().width(), width - 20);
  EXPECT_EQ(button.icon->frame().origin.x + 45, button.frame().width());
  // The caption ends 10 points left of the icon, outside the button's bounds.
  EXPECT_EQ(button.label->frame().origin.x + button.label->frame().width(), button.icon->frame().origin.x - 10);
  EXPECT_LT(button.label->frame().origin.x, 0);
  EXPECT_EQ(source_->transform(), AffineTransform::rotation(-std::numbers::pi / 2));
  ASSERT_TRUE(button.icon->image().has_value());
  EXPECT_EQ(button.icon->image()->renderingMode(), platform::ImageRenderingMode::alwaysTemplate);
  EXPECT_EQ(button.icon->tintColor(), (platform::Color{1, 1, 1, 1}));
}

}  // namespace
