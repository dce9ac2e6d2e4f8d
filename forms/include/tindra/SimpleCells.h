#pragma once
// The cells of the date picker, switch, text area and label rows.

#include "platform/ui/Controls.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextView.h"
#include "tindra/Cell.h"
#include "tindra/SimpleComponents.h"

#include <memory>

namespace tindra {

class DatePickerCell : public EditableCell<DatePickerComponent> {
 public:
  DatePickerCell();
  const std::shared_ptr<platform::Label>& label() const { return label_; }
  const std::shared_ptr<platform::DatePicker>& picker() const { return picker_; }
  void setup() override;
  // The picker's value-changed action.
  virtual void pickerValueDidChanged(platform::DatePicker& picker);

 private:
  std::shared_ptr<platform::Label> label_ = std::make_shared<platform::Label>();
  std::shared_ptr<platform::DatePicker> picker_ = std::make_shared<platform::DatePicker>();
};

class SwitchCell : public EditableCell<SwitchComponent> {
 public:
  SwitchCell();
  const std::shared_ptr<platform::Label>& label() const { return label_; }
  const std::shared_ptr<platform::Switch>& uiSwitch() const { return uiSwitch_; }
  void setup() override;
  // The switch's value-changed action.
  virtual void switchValueChanged(platform::Switch& control);

 private:
  std::shared_ptr<platform::Label> label_ = std::make_shared<platform::Label>();
  std::shared_ptr<platform::Switch> uiSwitch_ = std::make_shared<platform::Switch>();
};

// Multi-line text; the return key writes a line break, so it is not part of
// the focus chain.
class TextAreaCell : public EditableCell<TextAreaComponent>, public platform::TextViewDelegate {
 public:
  TextAreaCell();
  const std::shared_ptr<platform::Label>& label() const { return label_; }
  const std::shared_ptr<platform::TextView>& textView() const { return textView_; }
  void setup() override;
  bool cellCanBecomeFirstResponder() override;
  bool cellBecomeFirstResponder() override;
  bool cellResignFirstResponder() override;
  void textViewDidBeginEditing(platform::TextView& textView) override;
  bool shouldChangeTextIn(platform::TextView& textView, platform::TextRange range, const std::string& text) override;

 private:
  std::shared_ptr<platform::Label> label_ = std::make_shared<platform::Label>();
  std::shared_ptr<platform::TextView> textView_ = std::make_shared<platform::TextView>();
};

class LabelCell : public Cell<LabelComponent> {
 public:
  LabelCell();
  const std::shared_ptr<platform::Label>& label() const { return label_; }
  void setup() override;
  // Deselects the row; a selectable label flips its tick.
  void didSelect() override;

 private:
  std::shared_ptr<platform::Label> label_ = std::make_shared<platform::Label>();
};

}  // namespace tindra
