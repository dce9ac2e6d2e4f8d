/*
 * Declares the multi-line input: a ScrollView that holds its text and typing settings, whose
 * delegate serves both as its scroll delegate and as the source of text callbacks, and whose focus
 * and edit methods are defined in TextInput.cpp.
 */
#pragma once
// A multi-line text input inside a scroll view. Typing asks the delegate
// before each change; focus moves the keyboard like a text field.

#include "platform/ui/Keyboard.h"
#include "platform/ui/Label.h"
#include "platform/ui/ScrollView.h"

#include <memory>
#include <string>

namespace platform {

class TextView;

// Each default lets the edit happen, as for the text field's delegate.
class TextViewDelegate : public ScrollViewDelegate {
 public:
  virtual bool textViewShouldBeginEditing(TextView&) { return true; }
  virtual void textViewDidBeginEditing(TextView&) {}
  // Asked with the code-point range before anything is stored; false leaves the text as it was.
  virtual bool shouldChangeTextIn(TextView&, TextRange, const std::string& /*replacementText*/) { return true; }
  // Called only by replace after a change is stored.
  virtual void textViewDidChange(TextView&) {}
  virtual void textViewDidEndEditing(TextView&) {}
};

class TextView : public ScrollView {
 public:
  using ScrollView::ScrollView;

  const std::string& text() const { return text_; }
  // Neither asks nor tells the delegate, and stores even equal text.
  void setText(std::string text) { text_ = std::move(text); }
  // Shown as is: a text view has no secure mode.
  std::string displayedText() const { return text_; }
  bool isEditable() const { return editable_; }
  void setEditable(bool editable) { editable_ = editable; }
  EdgeInsets textContainerInset() const { return textContainerInset_; }
  void setTextContainerInset(EdgeInsets insets) { textContainerInset_ = insets; }
  Font font() const { return font_; }
  void setFont(Font font) { font_ = font; }
  KeyboardType keyboardType() const { return keyboardType_; }
  void setKeyboardType(KeyboardType type) { keyboardType_ = type; }
  ReturnKeyType returnKeyType() const { return returnKeyType_; }
  void setReturnKeyType(ReturnKeyType type) { returnKeyType_ = type; }
  std::weak_ptr<TextViewDelegate> textDelegate() const { return textDelegate_; }
  // Also the scroll view's delegate.
  void setDelegate(std::weak_ptr<TextViewDelegate> delegate);

  // Focus depends on editability, not on being enabled as for the text field.
  bool canBecomeFirstResponder() const override { return editable_; }
  bool becomeFirstResponder() override;
  bool resignFirstResponder() override;

  // Typing (focus is taken first); each gives whether the text changed.
  bool insertText(const std::string& text);
  bool replace(TextRange range, const std::string& replacement);

 private:
  std::string text_;
  bool editable_ = true;
  // 8 points above and below the text, none at the sides.
  EdgeInsets textContainerInset_{8, 0, 8, 0};
  Font font_{17, FontWeight::regular};
  KeyboardType keyboardType_ = KeyboardType::default_;
  ReturnKeyType returnKeyType_ = ReturnKeyType::default_;
  // Weak: the view does not keep its delegate alive, and each use locks it first.
  std::weak_ptr<TextViewDelegate> textDelegate_;
};

}  // namespace platform
