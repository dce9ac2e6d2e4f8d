/*
 * Runs the keyboard state shared by every text input and the focus and editing paths of the
 * one-line field and the multi-line view. Both inputs take focus the same way: they ask their
 * delegate, take first responder while a Keyboard::HandOver is alive (so any Keyboard::hide during
 * the switch does nothing), tell the delegate, then show the keyboard. Showing and hiding post
 * will and did notifications that carry the keyboard's end frame. Edits go through replace, which
 * takes focus, turns a code-point range into byte offsets, asks the delegate and only then stores
 * the text.
 */
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/SystemLog.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"
#include "platform/ui/Window.h"

#include <any>
#include <map>

namespace platform {

// --- Keyboard

namespace {

// Set by show and cleared by hide; hide posts nothing while it is already false.
bool keyboardShown = false;
// The number of live HandOver objects; while it is above zero, hide does nothing.
int handOvers = 0;

// The end frame is a strip Keyboard::height tall along the bottom of the input's window, or an
// empty Rect when the input has no window. With a 390 by 844 window and a height of 300 it is (0,
// 544, 390, 300).
void postKeyboard(View& input, const char* name) {
  Rect end;
  if (Window* window = input.window()) {
    const Rect all = window->bounds();
    end = Rect(0, all.height() - Keyboard::height, all.width(), Keyboard::height);
  }
  std::map<std::string, std::any> info{{Keyboard::frameEndUserInfoKey, end},
                                       {Keyboard::animationDurationUserInfoKey, Keyboard::animationDuration},
                                       {Keyboard::animationCurveUserInfoKey, Keyboard::animationCurve}};
  NotificationCenter::defaultCenter().post(Notification{name, {}, &input, std::move(info)});
}

// Byte offset of code point `index` (the end when the text is shorter).
std::size_t byteOffset(const std::string& text, std::size_t index) {
  std::size_t offset = 0;
  // Each step passes one lead byte, then any continuation bytes (10xxxxxx). For "aé" (3 bytes),
  // index 2 gives 3; an index past the end stops at text.size().
  while (offset < text.size() && index > 0) {
    ++offset;
    while (offset < text.size() && (static_cast<unsigned char>(text[offset]) & 0xC0) == 0x80) ++offset;
    --index;
  }
  return offset;
}

}  // namespace

bool Keyboard::isShown() { return keyboardShown; }

void Keyboard::show(View& input) {
  postKeyboard(input, willShowNotification);
  // The flag flips between the two posts, so will-show observers see the previous state and
  // did-show observers see the keyboard shown.
  keyboardShown = true;
  postKeyboard(input, didShowNotification);
}

void Keyboard::hide(View& input) {
  // Nothing is posted when the keyboard is already down or a focus switch is under way.
  if (!keyboardShown || handOvers > 0) return;
  postKeyboard(input, willHideNotification);
  keyboardShown = false;
  postKeyboard(input, didHideNotification);
}

bool Keyboard::handingOver() { return handOvers > 0; }
// Counts from construction to destruction, so one HandOver covers exactly its enclosing scope.
Keyboard::HandOver::HandOver() { ++handOvers; }
Keyboard::HandOver::~HandOver() { --handOvers; }

std::size_t codePointCount(const std::string& text) {
  std::size_t count = 0;
  // Only bytes that are not continuation bytes are counted: "aé" is 3 bytes and 2 code points.
  for (unsigned char c : text)
    if ((c & 0xC0) != 0x80) ++count;
  return count;
}

std::string maskedText(const std::string& text) {
  std::string bullets;
  // Each bullet is U+2022, three bytes in UTF-8, so the masked text can be longer in bytes than
  // the text.
  for (std::size_t i = codePointCount(text); i > 0; --i) bullets += "\u2022";
  return bullets;
}

std::optional<std::string> replacingCodePoints(const std::string& text, TextRange range, const std::string& replacement) {
  const std::size_t count = codePointCount(text);
  // Written as length > count - location so the sum cannot overflow. location == count with length
  // 0 passes, which is how appending works: with count 3, {3, 0} passes and {2, 2} is refused.
  if (range.location > count || range.length > count - range.location) return std::nullopt;
  const std::size_t start = byteOffset(text, range.location);
  // The end is found by walking `length` code points from the start, within the tail.
  const std::size_t end = start + byteOffset(text.substr(start), range.length);
  return text.substr(0, start) + replacement + text.substr(end);
}

// --- TextField

void TextField::setText(std::string text) {
  // Setting equal text sends no editing-changed actions.
  if (text == text_) return;
  text_ = std::move(text);
  sendActions(ControlEvent::editingChanged);
}

std::string TextField::displayedText() const {
  return secure_ ? maskedText(text_) : text_;
}

bool TextField::becomeFirstResponder() {
  // Already focused: true, without asking the delegate or showing the keyboard again.
  if (isFirstResponder()) return true;
  if (!canBecomeFirstResponder() || window() == nullptr) return false;
  // Locked once, so the delegate asked should-begin is the same one told did-begin.
  auto delegate = delegate_.lock();
  if (delegate && !delegate->textFieldShouldBeginEditing(*this)) return false;
  {
    // Ends before Keyboard::show below, so the show is never blocked by this hand-over.
    Keyboard::HandOver handOver;
    if (!Control::becomeFirstResponder()) return false;
  }
  if (delegate) delegate->textFieldDidBeginEditing(*this);
  sendActions(ControlEvent::editingDidBegin);
  Keyboard::show(*this);
  return true;
}

bool TextField::resignFirstResponder() {
  // Not focused: the base class answers, with no delegate call, actions or hide.
  if (!isFirstResponder()) return Control::resignFirstResponder();
  // The base result is ignored; a focused field always reports true.
  Control::resignFirstResponder();
  if (auto delegate = delegate_.lock()) delegate->textFieldDidEndEditing(*this);
  sendActions(ControlEvent::editingDidEnd);
  Keyboard::hide(*this);
  return true;
}

bool TextField::replace(TextRange range, const std::string& replacement) {
  // A field that cannot take focus (disabled or without a window) refuses the edit.
  if (!isFirstResponder() && !becomeFirstResponder()) return false;
  auto changed = replacingCodePoints(text_, range, replacement);
  // A bad range is refused before the delegate is asked, so the delegate only sees ranges inside
  // the text.
  if (!changed) {
    SystemLog::error("A text edit outside the field's text was refused");
    return false;
  }
  // The delegate gets the code-point range and the replacement, not the resulting text; a refusal
  // leaves the text and actions untouched.
  if (auto delegate = delegate_.lock(); delegate && !delegate->shouldChangeCharactersIn(*this, range, replacement)) return false;
  setText(std::move(*changed));
  return true;
}

// The range {count, 0} is the empty range at the end, so the text is appended.
bool TextField::insertText(const std::string& text) { return replace({codePointCount(text_), 0}, text); }

bool TextField::deleteBackward() {
  const std::size_t count = codePointCount(text_);
  if (count == 0) return false;
  // Removes the last code point, so a multi-byte character goes whole.
  return replace({count - 1, 1}, "");
}

bool TextField::clear() {
  if (!isFirstResponder() && !becomeFirstResponder()) return false;
  // The delegate is asked even when the text is already empty; the empty case then returns false
  // without sending actions.
  if (auto delegate = delegate_.lock(); delegate && !delegate->textFieldShouldClear(*this)) return false;
  if (text_.empty()) return false;
  setText({});
  return true;
}

bool TextField::pressReturn() {
  // Unlike the edits, return does not take focus.
  if (!isFirstResponder()) return false;
  auto delegate = delegate_.lock();
  const bool answer = delegate ? delegate->textFieldShouldReturn(*this) : true;
  // The exit actions are sent only when the answer is true.
  if (answer) sendActions(ControlEvent::editingDidEndOnExit);
  return answer;
}

// --- TextView

void TextView::setDelegate(std::weak_ptr<TextViewDelegate> delegate) {
  // The same delegate is kept twice: as the scroll view's delegate and typed, for the text
  // callbacks.
  ScrollView::setDelegate(delegate);
  textDelegate_ = std::move(delegate);
}

bool TextView::becomeFirstResponder() {
  if (isFirstResponder()) return true;
  if (!canBecomeFirstResponder() || window() == nullptr) return false;
  auto delegate = textDelegate_.lock();
  if (delegate && !delegate->textViewShouldBeginEditing(*this)) return false;
  {
    Keyboard::HandOver handOver;
    if (!ScrollView::becomeFirstResponder()) return false;
  }
  if (delegate) delegate->textViewDidBeginEditing(*this);
  // Unlike the text field, no editing actions are sent.
  Keyboard::show(*this);
  return true;
}

bool TextView::resignFirstResponder() {
  if (!isFirstResponder()) return ScrollView::resignFirstResponder();
  ScrollView::resignFirstResponder();
  if (auto delegate = textDelegate_.lock()) delegate->textViewDidEndEditing(*this);
  Keyboard::hide(*this);
  return true;
}

bool TextView::replace(TextRange range, const std::string& replacement) {
  if (!isFirstResponder() && !becomeFirstResponder()) return false;
  auto changed = replacingCodePoints(text_, range, replacement);
  if (!changed) {
    SystemLog::error("A text edit outside the text view's text was refused");
    return false;
  }
  auto delegate = textDelegate_.lock();
  if (delegate && !delegate->shouldChangeTextIn(*this, range, replacement)) return false;
  // Stored directly, then textViewDidChange is called; setText calls neither delegate method.
  text_ = std::move(*changed);
  if (delegate) delegate->textViewDidChange(*this);
  return true;
}

bool TextView::insertText(const std::string& text) { return replace({codePointCount(text_), 0}, text); }

}  // namespace platform
