/*
 * Date field cell: a text field whose input view is a date picker, with the picker's mode taken
 * from the component. Picking a date or focusing the field writes the picker's date into the
 * component and shows it formatted in the field.
 */
#include "tindra/FieldCells.h"

namespace tindra {

DateFieldCell::DateFieldCell() = default;

// The base setup runs before the field and picker are configured; without a component the picker
// keeps its defaults and gets no change handler.
void DateFieldCell::setup() {
  FieldCellBase::setup();
  setupField();
  const auto shown = component();
  if (!shown) return;
  datePicker_->setDatePickerMode(shown->mode());
  datePicker_->addTarget(this, "datePickerValueChanged:", platform::ControlEvent::valueChanged,
                         [this](platform::Control&) { datePickerValueChanged(*datePicker_); });
  datePicker_->setPreferredDatePickerStyle(platform::DatePickerStyle::wheels);
}

bool DateFieldCell::canBecomeFirstResponder() const {
  const auto shown = component();
  if (!shown) logMissingComponent("DateFieldCell", "canBecomeFirstResponder");
  return shown && shown->editable();
}

std::shared_ptr<platform::View> DateFieldCell::inputView() {
  if (const auto shown = component(); shown && shown->value()) datePicker_->setDate(*shown->value(), false);
  return datePicker_;
}

bool DateFieldCell::cellBecomeFirstResponder() {
  const auto shown = component();
  // A read-only field neither takes focus nor receives the picker's date.
  if (!shown || !shown->editable()) return false;
  // The picker shows the value first, so a field that has one keeps it.
  inputView();
  // A field without a value takes the picker's current date as soon as it is focused.
  shown->setValue(datePicker_->date());
  field()->setText(shown->format(datePicker_->date()).value_or(std::string()));
  return becomeFirstResponder();
}

void DateFieldCell::datePickerValueChanged(platform::DatePicker& picker) {
  const auto shown = component();
  if (!shown) return logMissingComponent("DateFieldCell", "datePickerValueChanged");
  shown->setValue(picker.date());
  // A date the component cannot format leaves the field empty.
  field()->setText(shown->format(picker.date()).value_or(std::string()));
}

}  // namespace tindra
