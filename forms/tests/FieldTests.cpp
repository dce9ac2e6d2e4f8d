// Text, whole-number and decimal fields in a shown form: typing, clearing,
// locale texts, tips, secure values in the trace, and what every value cell
// shares (preview forms, component types, the bundle fallback, rows named
// by id or label).

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Locale.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/ScreenDescriber.h"
#include "tindra/Cell.h"
#include "tindra/FieldCells.h"
#include "tindra/Form.h"
#include "tindra/Section.h"
#include "tindra/SimpleCells.h"
#include "FormTestSupport.h"
#include "LogCapture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <limits>
#include <memory>
#include <string>

namespace tindra_field_tests {

using namespace tindra;

// Every test shows forms built from the engine's nibs, and the locale returns to en_US after each
// test.
class FieldTest : public ::testing::Test {
 protected:
  test::FormFixture fixture{test::engineNibs()};
  ~FieldTest() override { platform::Locale::setCurrent("en_US"); }

  template <class Cell, class C>
  std::shared_ptr<Cell> showOne(const std::shared_ptr<C>& component, DisplayMode mode = DisplayMode::editing) {
    auto form = Form::make("F", mode);
    form << component;
    fixture.showForm(form);
    return std::dynamic_pointer_cast<Cell>(component->baseCell());
  }
};

TEST_F(FieldTest, NumericTextsGiveWholeNumbersOrNone) {
  auto number = NumericFieldComponent::make("Count");
  int changes = 0;
  number->onChange([&](NumericFieldComponent&) { ++changes; });
  auto cell = showOne<NumericFieldCell>(number);
  ASSERT_NE(cell, nullptr);
  EXPECT_EQ(cell->field()->keyboardType(), platform::KeyboardType::numberPad);
  ASSERT_TRUE(cell->field()->insertText("1"));
  ASSERT_TRUE(cell->field()->insertText("2"));
  // Inserting "1" and then "2" builds the text "12", which parses to 12.
  EXPECT_EQ(number->value(), 12);
  ASSERT_TRUE(cell->field()->insertText("a"));
  // "12a" does not parse, so the value becomes none while the field keeps the typed text.
  EXPECT_EQ(number->value(), std::nullopt);
  EXPECT_EQ(cell->field()->text(), "12a");
  // Three inserts run the callback three times, including the change to none.
  EXPECT_EQ(changes, 3);
  number->validate();
  // Validating sets the cell up again, and a value of none empties the field's text.
  EXPECT_EQ(cell->field()->text(), "") << "the next set-up empties a text without value";

  const struct {
    const char* text;
    std::optional<std::int64_t> value;
  } cases[] = {{"-5", -5},
               {"9223372036854775807", std::numeric_limits<std::int64_t>::max()},
               {"-9223372036854775808", std::numeric_limits<std::int64_t>::min()},
               {"9223372036854775808", std::nullopt},
               {"99999999999999999999999", std::nullopt},
               {"1e30", std::nullopt},
               {"3.7", 3},
               {"-3.7", -3},
               {"", std::nullopt},
               {"-", std::nullopt}};
  // Parsing keeps the full int64 range. One past the maximum, longer digit strings and exponents
  // give none, decimals are cut toward zero (3.7 gives 3 and -3.7 gives -3), and an empty text or
  // a lone minus gives none.
  for (const auto& c : cases) EXPECT_EQ(number->parse(c.text), c.value) << c.text;
  auto negative = NumericFieldComponent::make("Neg", std::int64_t{-5}, {});
  // A negative starting value is shown with its minus sign.
  EXPECT_EQ(showOne<NumericFieldCell>(negative)->field()->text(), "-5");
}

// Each locale reads its own decimal separator, drops trailing zeros when shown, and never groups
// thousands.
TEST_F(FieldTest, DecimalTextsFollowTheLocaleWithoutGrouping) {
  const struct {
    const char* locale;
    const char* typed;
    const char* shown;
    const char* thousands;
  } cases[] = {{"en_US", "3.50", "3.5", "1234.5"}, {"fr_FR", "3,50", "3,5", "1234,5"}, {"de_DE", "3,50", "3,5", "1234,5"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.locale);
    platform::Locale::setCurrent(c.locale);
    auto decimal = DecimalFieldComponent::make("Amount");
    auto cell = showOne<DecimalFieldCell>(decimal);
    ASSERT_NE(cell, nullptr);
    ASSERT_TRUE(cell->field()->insertText(c.typed));
    EXPECT_EQ(decimal->value(), 3.5f);
    // Setting the cell up again redraws the text from the value, so "3.50" is shown as "3.5" or
    // "3,5".
    cell->setup();
    EXPECT_EQ(cell->field()->text(), c.shown);
    EXPECT_EQ(decimal->format(1234.5f), c.thousands);
    // Takes the separator from the second character of the shown text: "3.5" gives ".", so 0.1
    // should format as "0.1".
    EXPECT_EQ(decimal->format(0.1f), std::string(c.shown).substr(1, 1) == "." ? "0.1" : "0,1");
  }
  platform::Locale::setCurrent("en_US");
  // 1e60 is beyond the float range, so it parses to none.
  EXPECT_EQ(DecimalFieldComponent::make("x")->parse("1e60"), std::nullopt);
}

TEST_F(FieldTest, ClearGivesNoneWithCallbackAndTipsHideOnceGone) {
  int changes = 0;
  auto text = FieldComponent::make("Name", std::optional<std::string>("Ada"), [](FieldComponent& f) {
    f.setTips("As on the badge");
    f.setPlaceholder("Your name");
  });
  text->onChange([&](FieldComponent&) { ++changes; });
  auto cell = showOne<FieldCell>(text);
  ASSERT_NE(cell, nullptr);
  EXPECT_EQ(cell->field()->text(), "Ada");
  // While editing, a text field always shows its clear button.
  EXPECT_EQ(cell->field()->clearButtonMode(), platform::TextFieldViewMode::always);
  EXPECT_FALSE(cell->tips()->isHidden());
  EXPECT_EQ(cell->tips()->text(), "As on the badge");
  // Clearing sets the value to none, not to an empty text, and runs the callback once.
  ASSERT_TRUE(cell->field()->clear());
  EXPECT_EQ(text->value(), std::nullopt);
  EXPECT_EQ(changes, 1);
  text->setTips(std::nullopt);
  // With no tips left, setting the cell up again hides the tips label and empties it.
  cell->setup();
  EXPECT_TRUE(cell->tips()->isHidden());
  EXPECT_EQ(cell->tips()->text(), "");
}

// The trace must never contain the secure text, yet must still log one line for the field, with
// the value shown as <secure>.
TEST_F(FieldTest, ASecureValueIsMaskedInTheTrace) {
  test_support::LogCapture log;
  auto secret = FieldComponent::make("Password", std::optional<std::string>("hunter2"), [](FieldComponent& f) { f.setIsSecure(true); });
  auto cell = showOne<FieldCell>(secret);
  EXPECT_TRUE(cell->field()->isSecureTextEntry());
  secret->validate();
  bool traced = false;
  for (const auto& line : log.lines()) {
    EXPECT_EQ(line.find("hunter2"), std::string::npos) << line;
    traced = traced || line == "Value of field Password : Optional(<secure>).";
  }
  EXPECT_TRUE(traced);
}

// Preview disables the field, hides its clear button, greys its background and refuses focus.
// Showing the component later in an editing form keeps it read-only.
TEST_F(FieldTest, PreviewMakesFieldsReadOnlyForGoodAndOtherTypesReadAsNone) {
  auto text = FieldComponent::make("Name", std::optional<std::string>("Ada"), {});
  auto cell = showOne<FieldCell>(text, DisplayMode::preview);
  ASSERT_NE(cell, nullptr);
  EXPECT_FALSE(text->editable());
  EXPECT_FALSE(cell->field()->isEnabled());
  EXPECT_EQ(cell->field()->clearButtonMode(), platform::TextFieldViewMode::never);
  EXPECT_EQ(cell->backgroundColor(), platform::SystemColors::systemGray5());
  EXPECT_FALSE(cell->cellCanBecomeFirstResponder());
  EXPECT_FALSE(cell->cellBecomeFirstResponder());
  auto again = Form::make("F", DisplayMode::editing);
  // The component is removed from its first section before being added to the new form.
  text->section()->remove(0);
  again << text;
  fixture.showForm(again);
  EXPECT_FALSE(text->editable()) << "editing mode later does not undo it";

  // A cell typed for the numeric component, given a text field component, reports no component.
  Cell<NumericFieldComponent> other;
  other.setBaseComponant(FieldComponent::make("x"));
  EXPECT_EQ(other.component(), nullptr);
}

// With no engine bundle, nibs come from the main bundle, and the alert shows raw keys as its title
// and button text.
TEST_F(FieldTest, WithoutTheBundleMainBundleNibsAndKeysShow) {
  // The main bundle carries the nibs; the engine's folder has no bundle.
  const auto main = fixture.home() / "main";
  std::filesystem::create_directories(main / "nibs");
  // A minimal nib naming the FieldCell class, enough for the main bundle to build the row's cell.
  std::ofstream(main / "nibs" / "FieldCell.nib") << R"({"class": "FieldCell"})";
  const auto previous = platform::Bundle::main();
  platform::Bundle::setMain(std::make_shared<const platform::Bundle>(platform::Bundle::Info{}, main));
  // Pointing the resource folder at a missing path leaves formResourceBundle returning null.
  setFormResourceFolderForTesting(fixture.home() / "nowhere");
  EXPECT_EQ(formResourceBundle(), nullptr);
  auto text = FieldComponent::make("Code", [](FieldComponent& f) { f.add(RequiredRule<std::string>("Code missing")); });
  auto form = Form::make();
  form << text;
  auto screen = fixture.showForm(form);
  EXPECT_NE(std::dynamic_pointer_cast<FieldCell>(text->baseCell()), nullptr);
  screen->validate(true);
  auto* alert = platform::topOfWindow(*fixture.window()).alert;
  ASSERT_NE(alert, nullptr);
  EXPECT_EQ(alert->alertTitle(), "FORM_PICTURE_SELECT_ERROR");
  EXPECT_EQ(alert->actions().at(0)->title(), "FORM_PICTURE_SELECT_OK");
  // Puts the main bundle back for the tests that follow.
  platform::Bundle::setMain(previous);
}

// A row's control is named by the component's id or by the row's label, as
// the front names it; typing replaces what the component holds, an empty
// text empties it, and the component hears each change.
TEST_F(FieldTest, RowsAreNamedByIdOrLabelAndTypingReplacesTheValue) {
  int changes = 0;
  auto note = FieldComponent::make("Inspector note", std::optional<std::string>("Draft"), [](FieldComponent& c) { c.setId("note"); });
  note->onChange([&](FieldComponent&) { ++changes; });
  auto work = TextAreaComponent::make("Work done", std::optional<std::string>("Seal"), [](TextAreaComponent& c) { c.setId("work"); });
  auto leak = SwitchComponent::make("Leak found", [](SwitchComponent& c) { c.setId("leak"); });
  auto form = Form::make("F", DisplayMode::editing);
  form << note << work << leak;
  fixture.showForm(form);
  auto& driver = fixture.driver();

  ASSERT_TRUE(driver.type("Inspector note", "All good"));
  EXPECT_EQ(note->value(), "All good");
  EXPECT_EQ(changes, 1) << "one edit";
  // Typing an empty text into the id-named field leaves an empty string as the value, not none as
  // clearing does.
  ASSERT_TRUE(driver.type("note", ""));
  EXPECT_EQ(note->value().value_or("-"), "");
  ASSERT_TRUE(driver.type("Work done", "Seal replaced"));
  EXPECT_EQ(work->value(), "Seal replaced");
  ASSERT_TRUE(driver.type("work", "Pump cleaned"));
  EXPECT_EQ(work->value(), "Pump cleaned");
  ASSERT_TRUE(driver.setSwitch("Leak found", true));
  EXPECT_EQ(leak->value(), true);
  // The screen description shows the component's id on the switch's control.
  EXPECT_NE(fixture.describe().find("switch on id=leak"), std::string::npos) << "the id shows on screen: " << fixture.describe();
  ASSERT_TRUE(driver.setSwitch("leak", false));
  EXPECT_EQ(leak->value(), false);
}

}  // namespace tindra_field_tests
