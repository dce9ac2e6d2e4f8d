#pragma once
// Cells with a label, a one-line text field and a tips line under it. The
// text field's edits go to the component's value through parse(); the
// value comes back into the field through format() at each set-up.

#include "platform/ui/Label.h"
#include "platform/ui/TextField.h"
#include "tindra/Cell.h"
#include "tindra/FieldComponents.h"
#include "tindra/FormViewController.h"

#include <memory>
#include <string>

namespace tindra {

template <class T>
class FieldCellBase : public EditableCell<T>, public platform::TextFieldDelegate {
 public:
  FieldCellBase() {
    this->addSubview(label_);
    this->addSubview(field_);
    this->addSubview(tips_);
  }

  const std::shared_ptr<platform::Label>& label() const { return label_; }
  const std::shared_ptr<platform::TextField>& field() const { return field_; }
  const std::shared_ptr<platform::Label>& tips() const { return tips_; }

  // The shared text-field set-up; the concrete cells add setupField().
  void setup() override {
    EditableCell<T>::setup();
    const auto shown = this->component();
    if (!shown) return;
    this->setSelectionStyle(platform::TableViewCellSelectionStyle::none);
    field_->setText(shown->value() ? shown->format(*shown->value()).value_or(std::string()) : std::string());
    // Named by the component's id, so a tester or the front can reach it.
    field_->setAccessibilityIdentifier(shown->id().value_or(std::string()));
    field_->setEnabled(shown->editable());
    field_->setClearButtonMode(shown->editable() ? platform::TextFieldViewMode::always : platform::TextFieldViewMode::never);
    showFieldLabel(*label_, *shown);
  }

  void onValidationChange() override {
    if (const auto shown = this->component())
      label_->setTextColor(shown->validationErrors().empty() ? platform::Color{0, 0, 0, 1} : platform::SystemColors::red());
  }

  bool cellCanBecomeFirstResponder() override {
    const auto shown = this->component();
    return shown && shown->editable() && field_->canBecomeFirstResponder();
  }
  bool cellBecomeFirstResponder() override {
    const auto shown = this->component();
    return shown && shown->editable() && field_->becomeFirstResponder();
  }
  bool cellResignFirstResponder() override { return field_->resignFirstResponder(); }

  bool textFieldShouldBeginEditing(platform::TextField&) override {
    const auto shown = this->component();
    if (!shown) logMissingComponent("FieldCell", "textFieldShouldBeginEditing");
    return shown && shown->editable();
  }
  void textFieldDidBeginEditing(platform::TextField& field) override {
    if (const auto screen = this->formViewController()) screen->textInputDidBeginEditing(field, *this);
  }
  bool textFieldShouldReturn(platform::TextField& field) override {
    const auto screen = this->formViewController();
    return screen ? screen->textInputShouldReturn(field, *this) : true;
  }
  bool textFieldShouldClear(platform::TextField&) override {
    if (const auto shown = this->component()) shown->setValue(std::nullopt);
    return true;
  }
  bool shouldChangeCharactersIn(platform::TextField& field, platform::TextRange range, const std::string& text) override {
    const auto changed = platform::replacingCodePoints(field.text(), range, text);
    const auto shown = this->component();
    if (!shown || !changed) return true;
    shown->setValue(shown->parse(*changed));
    return true;
  }

 protected:
  // Placeholder, keyboard, secure entry, delegate and tips.
  void setupField() {
    const auto shown = this->component();
    if (!shown) return;
    field_->setPlaceholder(shown->placeholder());
    field_->setKeyboardType(shown->keyboardType());
    field_->setSecureTextEntry(shown->isSecure());
    field_->setDelegate(std::dynamic_pointer_cast<platform::TextFieldDelegate>(this->shared_from_this()));
    tips_->setHidden(!shown->tips());
    tips_->setText(shown->tips().value_or(std::string()));
  }

 private:
  std::shared_ptr<platform::Label> label_ = std::make_shared<platform::Label>();
  std::shared_ptr<platform::TextField> field_ = std::make_shared<platform::TextField>();
  std::shared_ptr<platform::Label> tips_ = std::make_shared<platform::Label>();
};

class FieldCell : public FieldCellBase<FieldComponent> {
 public:
  void setup() override {
    FieldCellBase::setup();
    setupField();
  }
};

class NumericFieldCell : public FieldCellBase<NumericFieldComponent> {
 public:
  void setup() override {
    FieldCellBase::setup();
    setupField();
  }
};

class DecimalFieldCell : public FieldCellBase<DecimalFieldComponent> {
 public:
  void setup() override {
    FieldCellBase::setup();
    setupField();
  }
};

// The date field: its own date picker replaces the keyboard. Focus gives
// the field the picker's date at once; a read-only field takes no focus and
// keeps its value.
class DateFieldCell : public FieldCellBase<DateFieldComponent> {
 public:
  DateFieldCell();

  const std::shared_ptr<platform::DatePicker>& datePicker() const { return datePicker_; }
  void setup() override;
  bool canBecomeFirstResponder() const override;
  bool cellCanBecomeFirstResponder() override { return canBecomeFirstResponder(); }
  bool cellBecomeFirstResponder() override;
  // Shown in place of the keyboard: the picker, set to the value if any.
  std::shared_ptr<platform::View> inputView();
  virtual void datePickerValueChanged(platform::DatePicker& picker);

 private:
  std::shared_ptr<platform::DatePicker> datePicker_ = std::make_shared<platform::DatePicker>();
};

}  // namespace tindra
