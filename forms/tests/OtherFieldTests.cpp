// Date fields and the date picker, switch, text area and label rows in a
// shown form.

#include "platform/foundation/Locale.h"
#include "platform/ui/TextView.h"
#include "tindra/FieldCells.h"
#include "tindra/Form.h"
#include "tindra/Section.h"
#include "tindra/SimpleCells.h"
#include "FormTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

namespace tindra_other_field_tests {

using namespace tindra;
using namespace std::chrono_literals;

const Date kNoon = Date(std::chrono::sys_days(std::chrono::year(2024) / 5 / 6)) + 12h + 34min;

class OtherFieldTest : public ::testing::Test {
 protected:
  test::FormFixture fixture{test::engineNibs()};

  template <class Cell>
  std::shared_ptr<Cell> cellOf(const std::shared_ptr<Component>& component) const {
    return std::dynamic_pointer_cast<Cell>(component->baseCell());
  }
  std::shared_ptr<TindraViewController> show(std::vector<std::shared_ptr<Component>> components, DisplayMode mode = DisplayMode::editing) {
    auto form = Form::make("F", mode);
    auto section = Section::make("S");
    for (auto& c : components) section << c;
    form << section;
    return fixture.showForm(form);
  }
};

// The formatted text is checked only for the separators the US locale uses: '/' marks a date part
// and ':' marks a time part, so any other locale would make these checks meaningless.
TEST_F(OtherFieldTest, DateTextsFollowTheMode) {
  platform::Locale::setCurrent("en_US");
  auto field = DateFieldComponent::make("When");
  // Each case gives a picker mode and whether its text should hold a date part and a time part;
  // the three cases cover every combination the field can show.
  const struct {
    platform::DatePickerMode mode;
    bool date;
    bool time;
  } cases[] = {{platform::DatePickerMode::date, true, false},
               {platform::DatePickerMode::time, false, true},
               {platform::DatePickerMode::dateAndTime, true, true}};
  for (const auto& c : cases) {
    field->setMode(c.mode);
    // A failed format becomes an empty text, which then fails every check that expects a date or
    // time part.
    const auto text = field->format(kNoon).value_or("");
    SCOPED_TRACE(text);
    EXPECT_EQ(text.find('/') != std::string::npos, c.date);
    EXPECT_EQ(text.find(':') != std::string::npos, c.time);
    // ICU 72 and later put a narrow no-break space before AM/PM.
    EXPECT_EQ(text.find("\u202F") != std::string::npos, c.time);
  }
  // After the loop the field is still in date-and-time mode, so the test expects a text with only
  // a date part to read as none.
  EXPECT_EQ(field->parse("5/6/24"), std::nullopt);
}

// Three rows in order: an empty editable field, one holding a value, and a read-only one whose
// required rule guarantees exactly one validation error.
TEST_F(OtherFieldTest, FocusFillsAnEditableEmptyDateButNotAReadOnlyOne) {
  auto open = DateFieldComponent::make("Open");
  auto kept = DateFieldComponent::make("Kept", kNoon, {});
  auto locked = DateFieldComponent::make("Locked", [](DateFieldComponent& f) {
    f.setEditable(false);
    f.add(RequiredRule<Date>("Locked is missing"));
  });
  auto screen = show({open, kept, locked});
  auto table = screen->formViewController()->tableView();

  // Focusing the empty editable field fills it, and the cell's text must be the component's own
  // format of that new value.
  ASSERT_TRUE(table->tapRow({0, 0}));
  EXPECT_TRUE(open->value().has_value());
  EXPECT_EQ(cellOf<DateFieldCell>(open)->field()->text(), open->format(*open->value()));
  EXPECT_EQ(cellOf<DateFieldCell>(open)->datePicker()->preferredDatePickerStyle(), platform::DatePickerStyle::wheels);
  ASSERT_TRUE(table->tapRow({0, 1}));
  // Row 1 already holds a value, so focusing it must leave that value unchanged.
  EXPECT_EQ(kept->value(), kNoon) << "a date already there is kept";

  // The validation scroll focuses the failing row directly.
  const auto errors = screen->validate(false);
  // Waiting lets the scroll and focus started by validation finish before the read-only field is
  // checked.
  fixture.driver().wait(1s);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(locked->value(), std::nullopt);
  // The read-only field refuses focus, so it is neither filled by validation nor by a direct
  // request, and the error count stays at one.
  EXPECT_FALSE(cellOf<DateFieldCell>(locked)->cellBecomeFirstResponder());
  EXPECT_EQ(locked->value(), std::nullopt);
  EXPECT_EQ(screen->validate(false).size(), 1u);

  // One day later, so the value picked next cannot match the one filled by focusing.
  const auto turned = kNoon + 24h;
  cellOf<DateFieldCell>(open)->datePicker()->pick(turned);
  EXPECT_EQ(open->value(), turned);
}

// Neither control may write a value just because it is shown; only a user change writes one.
TEST_F(OtherFieldTest, SwitchesAndPickersReadNoneUntilTouched) {
  int changes = 0;
  auto toggle = SwitchComponent::make("Done")->onChange([&](SwitchComponent&) { ++changes; });
  auto picker = DatePickerComponent::make("Day");
  show({toggle, picker});
  auto switchCell = cellOf<SwitchCell>(toggle);
  auto pickerCell = cellOf<DatePickerCell>(picker);
  ASSERT_NE(switchCell, nullptr);
  ASSERT_NE(pickerCell, nullptr);
  // The switch is drawn off, yet its value is none rather than false until it is toggled.
  EXPECT_FALSE(switchCell->uiSwitch()->isOn());
  EXPECT_EQ(toggle->value(), std::nullopt);
  EXPECT_EQ(picker->value(), std::nullopt);
  switchCell->uiSwitch()->toggle(true);
  EXPECT_EQ(toggle->value(), true);
  switchCell->uiSwitch()->toggle(false);
  EXPECT_EQ(toggle->value(), false);
  // Each toggle writes the value and fires onChange once, so two toggles give exactly two changes.
  EXPECT_EQ(changes, 2);
  pickerCell->picker()->pick(kNoon);
  EXPECT_EQ(picker->value(), kNoon);
}

// The first half edits a text area in editing mode; the second half shows a text area with a value
// in preview mode.
TEST_F(OtherFieldTest, TextAreasReadTheEmptyTextAndTakeNoFocusInPreview) {
  auto notes = TextAreaComponent::make("Notes");
  show({notes});
  auto cell = cellOf<TextAreaCell>(notes);
  ASSERT_NE(cell, nullptr);
  ASSERT_TRUE(cell->cellBecomeFirstResponder());
  ASSERT_TRUE(cell->textView()->insertText("ab"));
  EXPECT_EQ(notes->value(), "ab");
  // Replacing both characters with nothing leaves an empty string as the value, not none.
  ASSERT_TRUE(cell->textView()->replace({0, 2}, ""));
  EXPECT_EQ(notes->value(), "");
  EXPECT_TRUE(cell->cellResignFirstResponder());

  // The text area starts with a value, so preview mode has text to show while staying read-only.
  auto preview = TextAreaComponent::make("Old", std::optional<std::string>("kept"), {});
  auto screen = show({preview}, DisplayMode::preview);
  auto readOnly = cellOf<TextAreaCell>(preview);
  EXPECT_FALSE(readOnly->textView()->isEditable());
  EXPECT_FALSE(readOnly->cellCanBecomeFirstResponder());
  // Tapping the row in preview mode must leave no first responder in the window.
  ASSERT_TRUE(screen->formViewController()->tableView()->tapRow({0, 0}));
  EXPECT_EQ(fixture.window()->firstResponder(), nullptr);
}

// Tapping the selectable row toggles a checkmark, and the table's row selection is cleared after
// each tap; the plain row gets no selection style and never ticks.
TEST_F(OtherFieldTest, SelectableLabelsTickAndAreDeselectedPlainOnesDoNot) {
  int taps = 0;
  auto choice = LabelComponent::make("Choice", [](LabelComponent& l) { l.setIsSelectable(true); })
                    ->onCellSelected([&](LabelComponent&) { ++taps; });
  auto plain = LabelComponent::make("Plain")->onCellSelected([&](LabelComponent&) { ++taps; });
  auto screen = show({choice, plain});
  auto table = screen->formViewController()->tableView();
  EXPECT_EQ(cellOf<LabelCell>(plain)->selectionStyle(), platform::TableViewCellSelectionStyle::none);
  // Two taps on the same row: the first ticks it, the second unticks it.
  for (const bool ticked : {true, false}) {
    ASSERT_TRUE(table->tapRow({0, 0}));
    EXPECT_EQ(choice->isSelected(), ticked);
    EXPECT_EQ(cellOf<LabelCell>(choice)->accessoryType(),
              ticked ? platform::TableViewCellAccessoryType::checkmark : platform::TableViewCellAccessoryType::none);
    EXPECT_EQ(table->indexPathForSelectedRow(), std::nullopt);
  }
  ASSERT_TRUE(table->tapRow({0, 1}));
  EXPECT_FALSE(plain->isSelected());
  EXPECT_EQ(cellOf<LabelCell>(plain)->accessoryType(), platform::TableViewCellAccessoryType::none);
  // onCellSelected fires for plain rows too: two taps on the selectable row plus one on the plain
  // row make three.
  EXPECT_EQ(taps, 3);
}

TEST_F(OtherFieldTest, LabelsTurnRedAfterFailingAndBackAfterPassing) {
  auto toggle = SwitchComponent::make("Agree", [](SwitchComponent& s) { s.add(RequiredRule<bool>("Agree first")); });
  auto picker = DatePickerComponent::make("Day", [](DatePickerComponent& p) { p.add(RequiredRule<Date>("Pick a day")); });
  auto notes = TextAreaComponent::make("Notes", [](TextAreaComponent& t) { t.add(RequiredRule<std::string>("Write")); });
  auto screen = show({toggle, picker, notes});
  // Reads the three label colours at call time, so the same lambda can be used after each
  // validation.
  const auto labels = [&] {
    return std::vector<platform::Color>{cellOf<SwitchCell>(toggle)->label()->textColor(), cellOf<DatePickerCell>(picker)->label()->textColor(),
                                        cellOf<TextAreaCell>(notes)->label()->textColor()};
  };
  // All three components start with no value, so every required rule fails and every label turns
  // red.
  screen->validate(false);
  for (const auto& color : labels()) EXPECT_EQ(color, platform::SystemColors::red());
  toggle->setValue(true);
  picker->setValue(kNoon);
  notes->setValue("x");
  // With all three values set, validating again must turn every label back to the normal label
  // colour.
  screen->validate(false);
  for (const auto& color : labels()) EXPECT_EQ(color, platform::SystemColors::label());
}

}  // namespace tindra_other_field_tests
