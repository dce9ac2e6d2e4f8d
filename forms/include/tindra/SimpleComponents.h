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
    : public ComponentType<DatePickerComponent, BaseEditable<std::chrono::system_clock::time_point>> {
 public:
  using ComponentType::ComponentType;
  static std::string cellReuseIdentifier() { return "DatePickerCell"; }
  static platform::NibReference nib() { return formNib(cellReuseIdentifier()); }
  std::string reuseIdentifier() const override { return cellReuseIdentifier(); }
  platform::DatePickerMode mode() const { return mode_; }
  void setMode(platform::DatePickerMode mode) { mode_ = mode; }

 private:
  platform::DatePickerMode mode_ = platform::DatePickerMode::dateAndTime;
};

class SwitchComponent : public ComponentType<SwitchComponent, BaseEditable<bool>> {
 public:
  using ComponentType::ComponentType;
  static std::string cellReuseIdentifier() { return "SwitchCell"; }
  static platform::NibReference nib() { return formNib(cellReuseIdentifier()); }
  std::string reuseIdentifier() const override { return cellReuseIdentifier(); }
};

class TextAreaComponent : public ComponentType<TextAreaComponent, BaseEditable<std::string>> {
 public:
  using ComponentType::ComponentType;
  static std::string cellReuseIdentifier() { return "TextAreaCell"; }
  static platform::NibReference nib() { return formNib(cellReuseIdentifier()); }
  std::string reuseIdentifier() const override { return cellReuseIdentifier(); }
};

class LabelComponent : public ComponentType<LabelComponent, BaseComponent> {
 public:
  using ComponentType::ComponentType;
  static std::string cellReuseIdentifier() { return "LabelCell"; }
  static platform::NibReference nib() { return formNib(cellReuseIdentifier()); }
  std::string reuseIdentifier() const override { return cellReuseIdentifier(); }
  bool isSelectable() const { return isSelectable_; }
  void setIsSelectable(bool selectable) { isSelectable_ = selectable; }
  bool isSelected() const { return isSelected_; }
  void setIsSelected(bool selected) { isSelected_ = selected; }

 private:
  bool isSelectable_ = false;
  bool isSelected_ = false;
};

}  // namespace tindra
