#pragma once
// Gesture recognizers attached to views. A tap recognizer fires when its
// number of taps arrives with no more than 0.35 s (by the Clock) between
// one tap and the next; a long-press recognizer fires for a press held at
// least its minimum duration. A plain recognizer (like a scroll view's pinch)
// only keeps whether it is enabled.

#include <chrono>
#include <functional>
#include <optional>

namespace platform {

class View;

class GestureRecognizer {
 public:
  using Action = std::function<void(GestureRecognizer&)>;

  explicit GestureRecognizer(Action action = {}) : action_(std::move(action)) {}
  virtual ~GestureRecognizer() = default;

  View* view() const { return view_; }
  bool isEnabled() const { return enabled_; }
  void setEnabled(bool enabled) { enabled_ = enabled; }

 protected:
  void fire();

 private:
  friend class View;
  Action action_;
  View* view_ = nullptr;
  bool enabled_ = true;
};

class TapGestureRecognizer : public GestureRecognizer {
 public:
  static constexpr std::chrono::milliseconds maximumTapInterval{350};

  explicit TapGestureRecognizer(Action action, int numberOfTapsRequired = 1)
      : GestureRecognizer(std::move(action)), required_(numberOfTapsRequired) {}
  int numberOfTapsRequired() const { return required_; }
  void setNumberOfTapsRequired(int taps) { required_ = taps; }
  // One tap on the view, now.
  void tap();

 private:
  int required_;
  int count_ = 0;
  std::optional<std::chrono::system_clock::time_point> last_;
};

class LongPressGestureRecognizer : public GestureRecognizer {
 public:
  explicit LongPressGestureRecognizer(Action action) : GestureRecognizer(std::move(action)) {}
  std::chrono::duration<double> minimumPressDuration() const { return minimum_; }
  void setMinimumPressDuration(std::chrono::duration<double> duration) { minimum_ = duration; }
  // A press held for `duration`.
  void press(std::chrono::duration<double> duration);

 private:
  std::chrono::duration<double> minimum_{0.5};
};

}  // namespace platform
