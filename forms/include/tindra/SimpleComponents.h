/*
 * Each component names its cell through cellName. The editable ones hold a value through
 * BaseEditable: a system_clock time point for the date picker, a bool for the switch and text for
 * the text area. The label row holds no value, and its tick is kept in two plain flags.
 */
#pragma once
// An inline date picker, an on/off switch, a multi-line text and a label row
// that can be ticked like a list choice.

#include "platform/ui/Controls.h"
#include "tindra/ComponentType.h"
#include "tindra/Editable.h"
#include "tindra/FormResources.h"

#include <chrono>
#include <string>

namespace tindra {

class DatePickerComponent
    : public XibComponentType<DatePickerComponent, BaseEditable<std::chrono::system_clock::time_point>> {
 public:
  using XibComponentType::XibComponentType;
  static constexpr const char* cellName = "DatePickerCell";
  platform::DatePickerMode mode() const { return mode_; }
  void setMode(platform::DatePickerMode mode) { mode_ = mode; }

 private:
  // Both date and time are offered until setMode picks another mode.
  platform::DatePickerMode mode_ = platform::DatePickerMode::dateAndTime;
};

class SwitchComponent : public XibComponentType<SwitchComponent, BaseEditable<bool>> {
 public:
  using XibComponentType::XibComponentType;
  static constexpr const char* cellName = "SwitchCell";
};

class TextAreaComponent : public XibComponentType<TextAreaComponent, BaseEditable<std::string>> {
 public:
  using XibComponentType::XibComponentType;
  static constexpr const char* cellName = "TextAreaCell";
};

class LabelComponent : public XibComponentType<LabelComponent, BaseComponent> {
 public:
  using XibComponentType::XibComponentType;
  static constexpr const char* cellName = "LabelCell";
  bool isSelectable() const { return isSelectable_; }
  void setIsSelectable(bool selectable) { isSelectable_ = selectable; }
  bool isSelected() const { return isSelected_; }
  void setIsSelected(bool selected) { isSelected_ = selected; }

 private:
  // A label row starts neither tickable nor ticked. The two setters are independent, so setting
  // isSelected_ does not make the row tickable.
  bool isSelectable_ = false;
  bool isSelected_ = false;
};

}  // namespace tindra
