#pragma once
// The on-screen keyboard. It rises when a text input takes focus and goes
// down when the focus leaves text input; each move posts its will and did
// notifications on the default centre, the input as sender, with the end
// frame (the window's bottom 291 points, in window coordinates), the
// duration (0.25 s) and the curve (7) in the user info. Focus moving from one
// input straight to another posts will-show and did-show again, no hide.

#include "platform/ui/Geometry.h"

#include <cstddef>

namespace platform {

class View;

enum class KeyboardType {
  default_ = 0, asciiCapable = 1, numbersAndPunctuation = 2, URL = 3, numberPad = 4, phonePad = 5,
  namePhonePad = 6, emailAddress = 7, decimalPad = 8, twitter = 9, webSearch = 10, asciiCapableNumberPad = 11
};

enum class ReturnKeyType {
  default_ = 0, go = 1, google = 2, join = 3, next = 4, route = 5, search = 6, send = 7, yahoo = 8, done = 9,
  emergencyCall = 10, continue_ = 11
};

struct Keyboard {
  static constexpr const char* willShowNotification = "KeyboardWillShow";
  static constexpr const char* didShowNotification = "KeyboardDidShow";
  static constexpr const char* willHideNotification = "KeyboardWillHide";
  static constexpr const char* didHideNotification = "KeyboardDidHide";
  // User-info keys: a Rect, a double (seconds) and an int.
  static constexpr const char* frameEndUserInfoKey = "KeyboardFrameEnd";
  static constexpr const char* animationDurationUserInfoKey = "KeyboardAnimationDuration";
  static constexpr const char* animationCurveUserInfoKey = "KeyboardAnimationCurve";
  static constexpr double height = 291;
  static constexpr double animationDuration = 0.25;
  static constexpr int animationCurve = 7;

  static bool isShown();
  // Used by the text inputs.
  static void show(View& input);
  static void hide(View& input);
  // While true, a resigning input leaves the keyboard up for the next one.
  static bool handingOver();
  struct HandOver {
    HandOver();
    ~HandOver();
    HandOver(const HandOver&) = delete;
    HandOver& operator=(const HandOver&) = delete;
  };
};

// A range of a text in code points.
struct TextRange {
  std::size_t location = 0;
  std::size_t length = 0;
  friend bool operator==(const TextRange&, const TextRange&) = default;
};

}  // namespace platform
