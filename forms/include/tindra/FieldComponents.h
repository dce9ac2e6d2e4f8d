#pragma once
// Components typed into a one-line text field. FieldComponentBase<T> adds
// the text-field settings to a value component and converts between the
// value and the field's text: format(value) gives the text shown,
// parse(text) the value typed (none when the text does not convert).

#include "platform/ui/Controls.h"
#include "platform/ui/Keyboard.h"
#include "tindra/ComponentType.h"
#include "tindra/Editable.h"
#include "tindra/FormResources.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace tindra {

template <std::equality_comparable T>
class FieldComponentBase : public BaseEditable<T> {
 public:
  using BaseEditable<T>::BaseEditable;

  const std::string& placeholder() const { return placeholder_; }
  void setPlaceholder(std::string placeholder) { placeholder_ = std::move(placeholder); }
  const std::optional<std::string>& tips() const { return tips_; }
  void setTips(std::optional<std::string> tips) { tips_ = std::move(tips); }
  bool isSecure() const { return isSecure_; }
  void setIsSecure(bool secure) { isSecure_ = secure; }
  platform::KeyboardType keyboardType() const { return keyboardType_; }
  void setKeyboardType(platform::KeyboardType type) { keyboardType_ = type; }

  virtual std::optional<std::string> format(const T& value) const = 0;
  virtual std::optional<T> parse(const std::string& text) const = 0;

  // A secure field's value is masked in the validation trace.
  bool hasSecretValue() const override { return isSecure_; }

 private:
  std::string placeholder_;
  std::optional<std::string> tips_;
  bool isSecure_ = false;
  platform::KeyboardType keyboardType_ = platform::KeyboardType::default_;
};

// Free text.
class FieldComponent : public XibComponentType<FieldComponent, FieldComponentBase<std::string>> {
 public:
  using XibComponentType::XibComponentType;
  static constexpr const char* cellName = "FieldCell";
  std::optional<std::string> format(const std::string& value) const override { return value; }
  std::optional<std::string> parse(const std::string& text) const override { return text; }
};

// Whole numbers, 64 bits: digits with a leading minus, no grouping. A text
// outside the 64-bit range gives no value; a fraction is cut toward zero.
class NumericFieldComponent : public XibComponentType<NumericFieldComponent, FieldComponentBase<std::int64_t>> {
 public:
  explicit NumericFieldComponent(std::string label) : XibComponentType(std::move(label)) { setKeyboardType(platform::KeyboardType::numberPad); }
  NumericFieldComponent(std::string label, std::optional<std::int64_t> defaultValue) : XibComponentType(std::move(label), defaultValue) {
    setKeyboardType(platform::KeyboardType::numberPad);
  }
  static constexpr const char* cellName = "NumericFieldCell";
  std::optional<std::string> format(const std::int64_t& value) const override;
  std::optional<std::int64_t> parse(const std::string& text) const override;
};

// Decimal numbers, 32-bit floating point, in the current locale, without
// grouping.
class DecimalFieldComponent : public XibComponentType<DecimalFieldComponent, FieldComponentBase<float>> {
 public:
  explicit DecimalFieldComponent(std::string label) : XibComponentType(std::move(label)) { setKeyboardType(platform::KeyboardType::decimalPad); }
  DecimalFieldComponent(std::string label, std::optional<float> defaultValue) : XibComponentType(std::move(label), defaultValue) {
    setKeyboardType(platform::KeyboardType::decimalPad);
  }
  static constexpr const char* cellName = "DecimalFieldCell";
  std::optional<std::string> format(const float& value) const override;
  std::optional<float> parse(const std::string& text) const override;
};

using Date = std::chrono::system_clock::time_point;

// Dates entered with a picker in place of the keyboard; shown in the short
// styles of the current locale by `mode`. Typed text gives no value.
class DateFieldComponent : public XibComponentType<DateFieldComponent, FieldComponentBase<Date>> {
 public:
  using XibComponentType::XibComponentType;
  static constexpr const char* cellName = "DateFieldCell";
  platform::DatePickerMode mode() const { return mode_; }
  void setMode(platform::DatePickerMode mode) { mode_ = mode; }
  std::optional<std::string> format(const Date& value) const override;
  std::optional<Date> parse(const std::string&) const override { return std::nullopt; }

 private:
  platform::DatePickerMode mode_ = platform::DatePickerMode::dateAndTime;
};

}  // namespace tindra
