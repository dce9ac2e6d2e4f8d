#pragma once
// A one-line editable text. Typing asks the delegate before each change
// (ranges count code points); taking and leaving focus moves the keyboard
// (see Keyboard). A secure field's text is never shown by the describer,
// the journal or the console: they show one bullet per code point.

#include "platform/ui/Control.h"
#include "platform/ui/Keyboard.h"

#include <memory>
#include <optional>
#include <string>

namespace platform {

class TextField;

// Every call has a default that lets the edit happen.
class TextFieldDelegate {
 public:
  virtual ~TextFieldDelegate() = default;
  virtual bool textFieldShouldBeginEditing(TextField&) { return true; }
  virtual void textFieldDidBeginEditing(TextField&) {}
  virtual bool shouldChangeCharactersIn(TextField&, TextRange, const std::string& /*replacementString*/) { return true; }
  virtual bool textFieldShouldClear(TextField&) { return true; }
  virtual bool textFieldShouldReturn(TextField&) { return true; }
  virtual void textFieldDidEndEditing(TextField&) {}
};

enum class TextFieldViewMode { never, whileEditing, unlessEditing, always };

class TextField : public Control {
 public:
  explicit TextField(Rect frame = {}) : Control(frame) {}

  const std::string& text() const { return text_; }
  // Sends the editing-changed actions when the text changes; the delegate
  // is not asked.
  void setText(std::string text);
  // The text as printed: bullets for a secure field.
  std::string displayedText() const;
  const std::string& placeholder() const { return placeholder_; }
  void setPlaceholder(std::string placeholder) { placeholder_ = std::move(placeholder); }
  bool isSecureTextEntry() const { return secure_; }
  void setSecureTextEntry(bool secure) { secure_ = secure; }
  TextFieldViewMode clearButtonMode() const { return clearButtonMode_; }
  void setClearButtonMode(TextFieldViewMode mode) { clearButtonMode_ = mode; }
  KeyboardType keyboardType() const { return keyboardType_; }
  void setKeyboardType(KeyboardType type) { keyboardType_ = type; }
  ReturnKeyType returnKeyType() const { return returnKeyType_; }
  void setReturnKeyType(ReturnKeyType type) { returnKeyType_ = type; }
  // Shown in place of the keyboard when set (a date picker, for instance).
  std::shared_ptr<View> inputView() const { return inputView_; }
  void setInputView(std::shared_ptr<View> view) { inputView_ = std::move(view); }
  std::shared_ptr<View> inputAccessoryView() const { return inputAccessoryView_; }
  void setInputAccessoryView(std::shared_ptr<View> view) { inputAccessoryView_ = std::move(view); }
  std::weak_ptr<TextFieldDelegate> delegate() const { return delegate_; }
  void setDelegate(std::weak_ptr<TextFieldDelegate> delegate) { delegate_ = std::move(delegate); }
  bool isEditing() const { return isFirstResponder(); }

  bool canBecomeFirstResponder() const override { return isEnabled(); }
  // Asks the delegate, takes focus, tells the delegate and raises the
  // keyboard.
  bool becomeFirstResponder() override;
  // Leaves focus: the delegate's did-end, the editing-did-end actions and
  // the keyboard's hide.
  bool resignFirstResponder() override;

  // What the user does while the field has focus (it takes focus first).
  // Each gives whether the text changed.
  // Types at the end of the text.
  bool insertText(const std::string& text);
  // Replaces `range` by `replacement` when the delegate agrees; a range
  // outside the text is refused with a log line.
  bool replace(TextRange range, const std::string& replacement);
  bool deleteBackward();
  // The clear button.
  bool clear();
  // The return key: the delegate's answer (true without a delegate).
  bool pressReturn();

 private:
  std::string text_;
  std::string placeholder_;
  bool secure_ = false;
  TextFieldViewMode clearButtonMode_ = TextFieldViewMode::never;
  KeyboardType keyboardType_ = KeyboardType::default_;
  ReturnKeyType returnKeyType_ = ReturnKeyType::default_;
  std::shared_ptr<View> inputView_;
  std::shared_ptr<View> inputAccessoryView_;
  std::weak_ptr<TextFieldDelegate> delegate_;
};

// Code-point helpers for the text inputs.
std::size_t codePointCount(const std::string& text);
// The text as a secure field shows it: one bullet for each code point.
std::string maskedText(const std::string& text);
// The text with `range` replaced; none when the range is outside the text.
std::optional<std::string> replacingCodePoints(const std::string& text, TextRange range, const std::string& replacement);

}  // namespace platform
