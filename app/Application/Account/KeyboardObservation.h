#pragma once
// The keyboard handling the account screens share: they observe the
// keyboard's will-show and will-hide notifications for their whole life and
// move two layout constraints with a spring.

#include "Application/Account/AccountRules.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace platform {
class LayoutConstraint;
class View;
}  // namespace platform

namespace halvane {

class KeyboardObservation {
 public:
  using Handler = std::function<void(const platform::Notification&)>;

  KeyboardObservation() = default;
  // Stops observing.
  ~KeyboardObservation();
  KeyboardObservation(const KeyboardObservation&) = delete;
  KeyboardObservation& operator=(const KeyboardObservation&) = delete;

  // Calls the handlers for every will-show and will-hide notification from
  // now on (on the posting thread, which is the main thread for the
  // keyboard). A second call replaces the first.
  void observe(Handler willShow, Handler willHide);

 private:
  void stop();
  std::uint64_t showToken_ = 0;
  std::uint64_t hideToken_ = 0;
};

// Sets the constraints' constants (either may be absent), then animates the
// root view's layout: 0.4 s, no delay, spring damping 0.7, velocity 0.2.
void applyKeyboardLayout(platform::View* root, platform::LayoutConstraint* bottom, platform::LayoutConstraint* top,
                         KeyboardLayout layout);
// The keyboard rises: keyboardShownLayout of the notification's end frame
// and the header's height (nothing without an end frame).
void followKeyboardUp(const platform::Notification& notification, platform::View* root, platform::LayoutConstraint* bottom,
                      platform::LayoutConstraint* top, const platform::LayoutConstraint* header,
                      double topOffset = kDefaultTopOffset);
// The keyboard goes down: keyboardHiddenLayout.
void followKeyboardDown(platform::View* root, platform::LayoutConstraint* bottom, platform::LayoutConstraint* top);

}  // namespace halvane
