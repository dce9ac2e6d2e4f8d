#pragma once
// Drives the screens of a window as a user would: taps by title or
// accessibility identifier, goes back, lets time pass. After each step the
// main queue runs until idle, so transitions end before the next step.

#include <chrono>
#include <expected>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

class Window;

class ScreenDriver {
 public:
  explicit ScreenDriver(std::shared_ptr<Window> window) : window_(std::move(window)) {}

  const std::shared_ptr<Window>& window() const { return window_; }

  // Taps the one enabled element titled or identified `titleOrId`: an alert
  // action (also by its number) when an alert is up, else a bar button, the
  // back button, a button or a view with a tap recognizer of the top screen.
  // None, several or a disabled one: an error listing the candidates.
  std::expected<void, std::string> tap(std::string_view titleOrId);
  // The back button of the top navigation stack.
  std::expected<void, std::string> back();
  // Lets `duration` pass: by the manual clock when one is installed, else
  // by running the main loop for that long.
  void wait(std::chrono::duration<double> duration);
  // Runs the main queue until it is idle.
  void settle();

  // What `tap` could touch now, as "title" or "title (id)".
  std::vector<std::string> candidates() const;

 private:
  std::shared_ptr<Window> window_;
};

}  // namespace platform
