#pragma once
// A one-line editable text. A secure field's text is never shown by the
// describer, the journal or the console.

#include "platform/ui/Control.h"

#include <string>

namespace platform {

class TextField : public Control {
 public:
  explicit TextField(Rect frame = {}) : Control(frame) {}

  const std::string& text() const { return text_; }
  // Sends the editing-changed actions when the text changes.
  void setText(std::string text);
  const std::string& placeholder() const { return placeholder_; }
  void setPlaceholder(std::string placeholder) { placeholder_ = std::move(placeholder); }
  bool isSecureTextEntry() const { return secure_; }
  void setSecureTextEntry(bool secure) { secure_ = secure; }

  bool canBecomeFirstResponder() const override { return isEnabled(); }

 private:
  std::string text_;
  std::string placeholder_;
  bool secure_ = false;
};

}  // namespace platform
