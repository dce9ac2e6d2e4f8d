/*
 * Form rows for a date picker, a switch, a multi-line text area and a plain label. Each editable
 * row copies its component's value and field label into its controls in setup, and writes user
 * changes back through setValue. A row without a component logs that and changes nothing. The text
 * area also takes part in the form's focus handling, which asks it whether it can take and give up
 * the keyboard.
 */
#include "tindra/SimpleCells.h"

#include "platform/ui/TextField.h"
#include "tindra/FormViewController.h"

namespace tindra {

DatePickerCell::DatePickerCell() {
  addSubview(label_);
  addSubview(picker_);
  picker_->addTarget(this, "pickerValueDidChanged:", platform::ControlEvent::valueChanged,
                     [this](platform::Control&) { pickerValueDidChanged(*picker_); });
}

void DatePickerCell::setup() {
  EditableCell::setup();
  const auto shown = component();
  if (!shown) return;
  setSelectionStyle(platform::TableViewCellSelectionStyle::none);
  // With no stored date, the picker keeps whatever date it showed before.
  if (shown->value()) picker_->setDate(*shown->value(), false);
  picker_->setDatePickerMode(shown->mode());
  showFieldLabel(*label_, *shown);
}

void DatePickerCell::pickerValueDidChanged(platform::DatePicker& picker) {
  // Returning the void setValue call ends the method, so the log runs only when there is no
  // component.
  if (const auto shown = component()) return shown->setValue(picker.date());
  logMissingComponent("DatePickerCell", "pickerValueDidChanged");
}

SwitchCell::SwitchCell() {
  addSubview(label_);
  addSubview(uiSwitch_);
  uiSwitch_->addTarget(this, "switchValueChanged:", platform::ControlEvent::valueChanged,
                       [this](platform::Control&) { switchValueChanged(*uiSwitch_); });
}

void SwitchCell::setup() {
  EditableCell::setup();
  const auto shown = component();
  if (!shown) return;
  setSelectionStyle(platform::TableViewCellSelectionStyle::none);
  showFieldLabel(*label_, *shown);
  // An unset value reads as off, the same as false.
  uiSwitch_->setOn(shown->value() == true, true);
  uiSwitch_->setEnabled(shown->editable());
  uiSwitch_->setAccessibilityIdentifier(shown->id().value_or(std::string()));
}

void SwitchCell::switchValueChanged(platform::Switch& control) {
  if (const auto shown = component()) return shown->setValue(control.isOn());
  logMissingComponent("SwitchCell", "switchValueChanged");
}

TextAreaCell::TextAreaCell() {
  addSubview(label_);
  addSubview(textView_);
}

void TextAreaCell::setup() {
  EditableCell::setup();
  const auto shown = component();
  if (!shown) return;
  setSelectionStyle(platform::TableViewCellSelectionStyle::none);
  showFieldLabel(*label_, *shown);
  textView_->setText(shown->value().value_or(std::string()));
  textView_->setTextContainerInset(platform::EdgeInsets{});
  textView_->setEditable(shown->editable());
  textView_->setAccessibilityIdentifier(shown->id().value_or(std::string()));
  textView_->setBackgroundColor(platform::Color::clear());
  textView_->setDelegate(std::dynamic_pointer_cast<platform::TextViewDelegate>(shared_from_this()));
}

bool TextAreaCell::cellCanBecomeFirstResponder() {
  const auto shown = component();
  // Read-only or missing components never take focus, whatever the text view allows.
  return shown && shown->editable() && textView_->canBecomeFirstResponder();
}

bool TextAreaCell::cellBecomeFirstResponder() {
  const auto shown = component();
  return shown && shown->editable() && textView_->becomeFirstResponder();
}

// Giving up focus is always passed to the text view, even for read-only components.
bool TextAreaCell::cellResignFirstResponder() { return textView_->resignFirstResponder(); }

void TextAreaCell::textViewDidBeginEditing(platform::TextView& textView) {
  if (const auto screen = formViewController()) screen->textInputDidBeginEditing(textView, *this);
}

bool TextAreaCell::shouldChangeTextIn(platform::TextView& textView, platform::TextRange range, const std::string& text) {
  // The value is set from the text as it will read after the edit; for example, replacing the
  // middle character of "abc" with "X" gives "aXc". When no new text results, the value stays as
  // it was, yet the edit is always allowed.
  const auto changed = platform::replacingCodePoints(textView.text(), range, text);
  if (const auto shown = component(); shown && changed) shown->setValue(*changed);
  return true;
}

LabelCell::LabelCell() { addSubview(label_); }

void LabelCell::setup() {
  const auto shown = component();
  if (!shown) return logMissingComponent("LabelCell", "setup");
  label_->setText(shown->label());
  setSelectionStyle(shown->isSelectable() ? platform::TableViewCellSelectionStyle::default_
                                          : platform::TableViewCellSelectionStyle::none);
  setAccessoryType(shown->isSelected() ? platform::TableViewCellAccessoryType::checkmark : platform::TableViewCellAccessoryType::none);
}

void LabelCell::didSelect() {
  const auto shown = component();
  if (!shown) return logMissingComponent("LabelCell", "didSelect");
  shown->deselect(true);
  if (!shown->isSelectable()) return;
  // A tap toggles the flag and updates the checkmark in place without a full setup; rows that are
  // not selectable only lose their highlight.
  shown->setIsSelected(!shown->isSelected());
  setAccessoryType(shown->isSelected() ? platform::TableViewCellAccessoryType::checkmark : platform::TableViewCellAccessoryType::none);
}

}  // namespace tindra
