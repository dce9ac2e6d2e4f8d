// The form screen shown in a window: table content, validation with and
// without the alert, the return-key focus chain, the keyboard insets and
// the navigation wrapper.

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/Nib.h"
#include "platform/ui/ScreenDescriber.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"
#include "tindra/BaseCell.h"
#include "tindra/ComponentType.h"
#include "tindra/Editable.h"
#include "tindra/Form.h"
#include "tindra/FormViewController.h"
#include "tindra/Section.h"
#include "tindra/ViewExtensions.h"
#include "FormTestSupport.h"
#include "LogCapture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace tindra_form_screen_tests {

using namespace tindra;
using namespace std::chrono_literals;

// A text component with a cell of its own, registered by the test.
class LineComponent : public ComponentType<LineComponent, BaseEditable<std::string>> {
 public:
  using ComponentType::ComponentType;
  // The reuse identifier, the nib name and the class registered below are all "LineCell", and the
  // fixture writes a nib of that name naming that class, so these three must change together.
  static std::string cellReuseIdentifier() { return "LineCell"; }
  static platform::NibReference nib() { return formNib("LineCell"); }
  std::string reuseIdentifier() const override { return cellReuseIdentifier(); }
};

// A row that takes no focus.
class NoteRow : public ComponentType<NoteRow, BaseComponent> {
 public:
  using ComponentType::ComponentType;
  // NoteRow derives from BaseComponent rather than an editable, so it holds no value, and its
  // NoteCell overrides no focus hook.
  static std::string cellReuseIdentifier() { return "NoteCell"; }
  static platform::NibReference nib() { return formNib("NoteCell"); }
  std::string reuseIdentifier() const override { return cellReuseIdentifier(); }
};

// The cell is its own text field's delegate. Keystrokes are stored in the bound LineComponent, and
// begin-editing and return are handed to the form screen holding the cell, when there is one.
class LineCell : public BaseCell, public platform::TextFieldDelegate {
 public:
  // The field is a subview, so enclosingCell can walk up from the field to this cell, as the last
  // test checks.
  LineCell() { addSubview(field); }
  std::shared_ptr<platform::TextField> field = std::make_shared<platform::TextField>(platform::Rect(0, 0, 200, 30));

  // Null when the bound component is not a LineComponent. setup dereferences the result without a
  // check, so this cell must only be bound to LineComponents.
  std::shared_ptr<LineComponent> line() const { return std::dynamic_pointer_cast<LineComponent>(baseComponant()); }
  void setup() override {
    const auto component = line();
    // The label appears only as the placeholder, and an absent value is shown as empty text.
    field->setPlaceholder(component->label());
    field->setText(component->value().value_or(""));
    // shared_from_this needs the cell to be owned by a shared_ptr, which both the registered
    // factory and the last test provide.
    field->setDelegate(std::dynamic_pointer_cast<LineCell>(shared_from_this()));
  }
  // Both focus hooks are answered by the field. NoteCell does not override them, and the
  // return-key test expects a note row to take no focus.
  bool cellCanBecomeFirstResponder() override { return field->canBecomeFirstResponder(); }
  bool cellBecomeFirstResponder() override { return field->becomeFirstResponder(); }
  // formViewController() is null for a cell outside a form screen, as the last test shows, so the
  // event is then dropped.
  void textFieldDidBeginEditing(platform::TextField& f) override {
    if (auto screen = formViewController()) screen->textInputDidBeginEditing(f, *this);
  }
  // The new text is built by applying the edit to the current text, and it is stored before the
  // field shows it. Returning true lets the field apply the same edit. The first test expects one
  // onChange call per driver type() call.
  bool shouldChangeCharactersIn(platform::TextField& f, platform::TextRange range, const std::string& text) override {
    line()->setValue(platform::replacingCodePoints(f.text(), range, text));
    return true;
  }
  // Outside a form screen, true is returned so the field keeps its own return handling.
  bool textFieldShouldReturn(platform::TextField& f) override {
    auto screen = formViewController();
    return screen ? screen->textInputShouldReturn(f, *this) : true;
  }
};

class NoteCell : public BaseCell {
 public:
  void setup() override { textLabel().setText(baseComponant()->label()); }
};

// Runs when this file's globals are initialised, so the nib loader can build LineCell and NoteCell
// from the class names in the fixture's nibs. The value itself is never read.
const bool registered = [] {
  platform::Nib::registerClass("LineCell", [] { return std::make_shared<LineCell>(); });
  platform::Nib::registerClass("NoteCell", [] { return std::make_shared<NoteCell>(); });
  return true;
}();

class FormScreenTest : public ::testing::Test {
 protected:
  // Writes one nib per cell class. The fixture's default strings supply the "Error" and "OK" texts
  // that the alert test expects.
  test::FormFixture fixture{{{"LineCell", "LineCell"}, {"NoteCell", "NoteCell"}}};

  static std::shared_ptr<LineComponent> required(const std::string& label, const std::string& message) {
    // The configure lambda runs inside make, so the captured reference to message is only read
    // while message is alive.
    return LineComponent::make(label, [&](LineComponent& c) { c.add(RequiredRule<std::string>(message)); });
  }
  // Unlike the fixture's showForm, this registers LineComponent and NoteRow with the form screen
  // before showing it. Settling and laying out afterwards gives the table its visible cells before
  // any check.
  std::shared_ptr<TindraViewController> show(const std::shared_ptr<Form>& form) {
    auto screen = std::make_shared<TindraViewController>(form);
    screen->formViewController()->register_<LineComponent, NoteRow>();
    fixture.show(screen);
    fixture.settle();
    fixture.window()->layoutIfNeeded();
    return screen;
  }
  platform::Responder* focused() const { return fixture.window()->firstResponder(); }
  // Null while the row has no cell, for example a row never scrolled into view.
  std::shared_ptr<LineCell> cellOf(const std::shared_ptr<Component>& component) const {
    return std::dynamic_pointer_cast<LineCell>(component->baseCell());
  }
};

TEST_F(FormScreenTest, ShowsSectionsAndTypingReachesTheValueAndTheCallback) {
  int changes = 0;
  // Two type calls give two onChange calls, and the second replaces the text, leaving "Ada".
  auto name = LineComponent::make("Name")->onChange([&](LineComponent&) { ++changes; });
  auto form = Form::make("Visit");
  form << (Section::make("Person") << name) << (Section::make("Notes") << NoteRow::make("Bring the badge"));
  show(form);
  const auto text = fixture.describe();
  EXPECT_NE(text.find("Visit"), std::string::npos) << text;
  EXPECT_NE(text.find("Person"), std::string::npos) << text;
  EXPECT_NE(text.find("Notes"), std::string::npos) << text;
  EXPECT_NE(text.find("Bring the badge"), std::string::npos) << text;
  ASSERT_TRUE(fixture.driver().type("Name", "A"));
  ASSERT_TRUE(fixture.driver().type("Name", "Ada"));
  EXPECT_EQ(name->value(), "Ada");
  EXPECT_EQ(changes, 2);
}

TEST_F(FormScreenTest, AnEmptyFormValidatesToNothingWithoutAlert) {
  auto screen = show(Form::make());
  // Even with the alert requested, no errors means no alert. The settle gives any alert time to
  // appear before the check.
  EXPECT_TRUE(screen->validate(true).empty());
  fixture.settle();
  EXPECT_EQ(platform::topOfWindow(*fixture.window()).alert, nullptr);
}

TEST_F(FormScreenTest, AFailingRowIsScrolledToAndFocusedOrShownInAnAlertFirst) {
  // Each pass builds and shows a fresh form, so the two modes share no rows or focus.
  for (const bool displayAlert : {false, true}) {
    SCOPED_TRACE(displayAlert);
    // This row has a starting value and no rules, so only the second section's row fails.
    auto first = LineComponent::make("First", std::optional<std::string>("ok"), {});
    auto failing = required("Code", "Code is missing");
    auto form = Form::make("Checks");
    form << (Section::make("One") << first) << (Section::make("Two") << failing);
    auto screen = show(form);
    const auto errors = screen->validate(displayAlert);
    ASSERT_EQ(errors.size(), 1u);
    auto* alert = platform::topOfWindow(*fixture.window()).alert;
    // With the alert, its title and button text come from the fixture's strings. The scroll to the
    // failing row waits for OK, so one second later nothing is focused yet.
    if (displayAlert) {
      ASSERT_NE(alert, nullptr);
      EXPECT_EQ(alert->alertTitle(), "Error");
      EXPECT_EQ(alert->message(), "Code is missing");
      ASSERT_EQ(alert->actions().size(), 1u);
      EXPECT_EQ(alert->actions()[0]->title(), "OK");
      fixture.driver().wait(1s);
      EXPECT_EQ(focused(), nullptr) << "the scroll waits for the button";
      ASSERT_TRUE(fixture.driver().tap("OK"));
    } else {
      EXPECT_EQ(alert, nullptr);
      EXPECT_EQ(focused(), nullptr) << "focus comes when the scroll ends";
    }
    // In both modes, 400 ms is expected to be enough for the failing row's field to hold focus.
    fixture.driver().wait(400ms);
    ASSERT_NE(cellOf(failing), nullptr);
    EXPECT_EQ(focused(), cellOf(failing)->field.get());
  }
}

TEST_F(FormScreenTest, TwoFailingRowsShowTheFirstInFormOrderAndReturnBoth) {
  auto a = LineComponent::make("A", [](LineComponent& c) { c.add(RequiredRule<std::string>("A first")); });
  auto b = LineComponent::make("B", [](LineComponent& c) {
    c.add(RequiredRule<std::string>("B one"));
    c.add(RequiredRule<std::string>("B two"));
  });
  auto form = Form::make();
  form << (Section::make() << a << b);
  auto screen = show(form);
  const auto errors = screen->validate(true);
  // validate returns every error of every row: three here, counting B's two rules. The alert shows
  // only the first error in form order.
  EXPECT_EQ(errors.size(), 3u);
  auto* alert = platform::topOfWindow(*fixture.window()).alert;
  ASSERT_NE(alert, nullptr);
  EXPECT_EQ(alert->message(), "A first");
}

TEST_F(FormScreenTest, SettingTheFormRetitlesAndTheWrapperAnswersOnlyForAFormScreenRoot) {
  auto form = Form::make("Old");
  // A component added straight to the form goes into an unnamed section.
  form << required("X", "X missing");
  auto screen = show(form);
  EXPECT_EQ(screen->formViewController()->title(), "Old");
  screen->setForm(Form::make("New"));
  EXPECT_EQ(screen->formViewController()->title(), "New");
  screen->setForm(Form::make());
  EXPECT_EQ(screen->formViewController()->title(), "");

  auto failing = Form::make();
  failing << required("Y", "Y missing");
  screen->setForm(failing);
  // The wrapper answers validate through the form screen at the root of its stack. A screen pushed
  // on top keeps the answer, but once the root is a plain ViewController, no errors are returned.
  EXPECT_EQ(screen->validate(false).size(), 1u);
  screen->pushViewController(std::make_shared<platform::ViewController>(), false);
  EXPECT_EQ(screen->validate(false).size(), 1u) << "a pushed screen does not change the answer";
  screen->setViewControllers({std::make_shared<platform::ViewController>()}, false);
  EXPECT_TRUE(screen->validate(false).empty());
}

TEST_F(FormScreenTest, ReturnKeyWalksTheFocusChain) {
  auto a = LineComponent::make("A");
  auto b = LineComponent::make("B");
  auto note = NoteRow::make("Note");
  auto c = LineComponent::make("C");
  auto form = Form::make();
  // A and B share a section, and the note and C are in the next one. From B, the next row is the
  // note, which takes no focus, so the keyboard goes even though B's key still reads next. C is
  // the last row and reads done.
  form << (Section::make() << a << b) << (Section::make() << note << c);
  show(form);

  // Typing empty text is used here only to focus a row.
  ASSERT_TRUE(fixture.driver().type("A", ""));
  EXPECT_EQ(cellOf(a)->field->returnKeyType(), platform::ReturnKeyType::next);
  ASSERT_TRUE(fixture.driver().pressReturn("A"));
  EXPECT_EQ(focused(), cellOf(b)->field.get());
  ASSERT_TRUE(fixture.driver().pressReturn("B"));
  EXPECT_EQ(focused(), nullptr) << "a note takes no focus: the keyboard goes";
  EXPECT_EQ(cellOf(b)->field->returnKeyType(), platform::ReturnKeyType::next);

  ASSERT_TRUE(fixture.driver().type("C", ""));
  EXPECT_EQ(cellOf(c)->field->returnKeyType(), platform::ReturnKeyType::done);
  ASSERT_TRUE(fixture.driver().pressReturn("C"));
  EXPECT_EQ(focused(), nullptr);
}

TEST_F(FormScreenTest, ReturnBeforeARowNeverShownDismissesAndDraggingEndsEditing) {
  auto form = Form::make();
  auto section = Section::make();
  std::vector<std::shared_ptr<LineComponent>> lines;
  // Sixty rows are more than fit, so the row after the last visible one has no cell yet, and
  // return there dismisses the keyboard.
  for (int i = 0; i < 60; ++i) {
    lines.push_back(LineComponent::make("F" + std::to_string(i)));
    section << lines.back();
  }
  form << section;
  auto screen = show(form);
  const auto visible = screen->formViewController()->tableView()->indexPathsForVisibleRows();
  ASSERT_FALSE(visible.empty());
  // Takes the last visible row as the highest one; the next assertion requires a row after it.
  const auto last = static_cast<std::size_t>(visible.back().row);
  ASSERT_LT(last + 1, lines.size());
  ASSERT_EQ(lines[last + 1]->baseCell(), nullptr);
  const auto label = lines[last]->label();
  ASSERT_TRUE(fixture.driver().type(label, ""));
  ASSERT_TRUE(fixture.driver().pressReturn(label));
  EXPECT_EQ(focused(), nullptr);

  ASSERT_TRUE(fixture.driver().type("F0", ""));
  ASSERT_NE(focused(), nullptr);
  screen->formViewController()->tableView()->drag(platform::Point{0, 100});
  EXPECT_EQ(focused(), nullptr);
}

TEST_F(FormScreenTest, KeyboardInsetsAreSavedOnceAndRestored) {
  auto a = LineComponent::make("A");
  auto b = LineComponent::make("B");
  auto form = Form::make();
  form << (Section::make() << a << b);
  auto screen = show(form);
  auto formScreen = screen->formViewController();
  auto table = formScreen->tableView();

  // Trace: focusing A saves a bottom inset of 0 and raises the content inset, with the indicator
  // inset kept equal. Moving to B keeps the saved 0 instead of the raised value. Ending editing
  // restores 0 and clears the saved value.
  ASSERT_TRUE(fixture.driver().type("A", ""));
  fixture.driver().wait(1s);
  EXPECT_EQ(formScreen->oldBottomInset(), 0.0);
  EXPECT_GT(table->contentInset().bottom, 0.0);
  EXPECT_EQ(table->scrollIndicatorInsets().bottom, table->contentInset().bottom);
  ASSERT_TRUE(fixture.driver().type("B", ""));
  fixture.driver().wait(1s);
  EXPECT_EQ(formScreen->oldBottomInset(), 0.0) << "the second appearance keeps the first saved inset";
  formScreen->endEditing();
  fixture.driver().wait(1s);
  EXPECT_EQ(formScreen->oldBottomInset(), std::nullopt);
  EXPECT_EQ(table->contentInset().bottom, 0.0);
  EXPECT_EQ(table->scrollIndicatorInsets().bottom, 0.0);

  // A keyboard that does not reach past the inset changes nothing.
  auto insets = table->contentInset();
  // With a bottom inset of 2000, the keyboard does not reach past it: 2000 is saved, the content
  // inset stays at 2000, and the indicator inset is left at 0.
  insets.bottom = 2000;
  table->setContentInset(insets);
  ASSERT_TRUE(fixture.driver().type("A", ""));
  fixture.driver().wait(1s);
  EXPECT_EQ(formScreen->oldBottomInset(), 2000.0);
  EXPECT_EQ(table->contentInset().bottom, 2000.0);
  EXPECT_EQ(table->scrollIndicatorInsets().bottom, 0.0);
}

TEST_F(FormScreenTest, KeyboardNoticesWithoutInformationOrFocusedCellAreIgnored) {
  auto form = Form::make();
  form << LineComponent::make("A");
  auto screen = show(form);
  auto formScreen = screen->formViewController();
  auto& center = platform::NotificationCenter::defaultCenter();
  // The keyboard frame is 2000 tall, so a handled notice would have to change the insets.
  const std::map<std::string, std::any> info = {
      {platform::Keyboard::frameEndUserInfoKey, platform::Rect(0, 0, 375, 2000)},
      {platform::Keyboard::animationDurationUserInfoKey, 0.25},
      {platform::Keyboard::animationCurveUserInfoKey, 7}};
  center.post(platform::Notification{platform::Keyboard::willShowNotification, {}, nullptr, info});
  EXPECT_EQ(formScreen->oldBottomInset(), std::nullopt) << "no focused form cell";
  ASSERT_TRUE(fixture.driver().type("A", ""));
  // Clears the inset saved by the real keyboard shown for A, so the next check sees only the
  // effect of the bare notice.
  formScreen->setOldBottomInset(std::nullopt);
  center.post(platform::Notification{platform::Keyboard::willShowNotification, {}, nullptr, {}});
  EXPECT_EQ(formScreen->oldBottomInset(), std::nullopt) << "no information";
  // A willHide without information must restore nothing, so the saved 5 stays.
  formScreen->setOldBottomInset(5.0);
  center.post(platform::Notification{platform::Keyboard::willHideNotification, {}, nullptr, {}});
  EXPECT_EQ(formScreen->oldBottomInset(), 5.0);
}

// A row type nothing is registered for.
class StrayRow : public ComponentType<StrayRow, BaseComponent> {
 public:
  using ComponentType::ComponentType;
  // No cell class is registered and no nib is written for this identifier.
  std::string reuseIdentifier() const override { return "StrayCell"; }
};

TEST_F(FormScreenTest, ProgrammingErrorsAreLoggedAndChangeNothing) {
  auto stray = StrayRow::make("Stray");
  auto form = Form::make();
  form << stray;
  auto screen = show(form);
  auto formScreen = screen->formViewController();
  auto table = formScreen->tableView();
  // The table still returns a BaseCell for the stray row, but the component is never bound to it.
  EXPECT_NE(std::dynamic_pointer_cast<BaseCell>(table->cellForRow({0, 0})), nullptr) << "an empty cell stands in";
  EXPECT_EQ(stray->baseCell(), nullptr);
  // Capture starts after show, so only lines from the three calls below are counted.
  tindra::test_support::LogCapture log;
  int selected = 0;
  stray->setBlockOnCellSelected([&] { ++selected; });
  // Row 0 has no bound cell and section 3 does not exist; neither call runs the selection block.
  formScreen->didSelectRowAt(*table, {0, 0});
  formScreen->didSelectRowAt(*table, {3, 0});
  // Row 7 of section 0 does not exist, yet a cell is still returned.
  EXPECT_NE(formScreen->cellForRowAt(*table, {0, 7}), nullptr);
  EXPECT_EQ(selected, 0);
  EXPECT_EQ(log.lines().size(), 3u);
}

TEST_F(FormScreenTest, ACellOutsideAFormScreenHasNone) {
  auto cell = std::make_shared<LineCell>();
  auto holder = std::make_shared<platform::View>();
  holder->addSubview(cell);
  EXPECT_EQ(cell->formViewController(), nullptr);
  EXPECT_EQ(enclosingCell(*cell->field), cell);
}

}  // namespace tindra_form_screen_tests
