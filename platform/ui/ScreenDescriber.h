#pragma once
// A text picture of what a window shows, for tests and the screen console:
// the top screen's class and title, its navigation bar, its visible views
// depth-first (texts, buttons with identifier and state, image names,
// fields), then any alert with its numbered actions. Secure text is never
// shown. Views wholly outside the window are left out, with whatever a
// scroll view among them holds: of a pager, only the page in view shows.

#include <string>

namespace platform {

class AlertController;
class ViewController;
class Window;

// Lays the window out first.
std::string describeScreen(Window& window);

// The screen whose content is on top (under any alert), and the alert.
struct TopOfWindow {
  ViewController* screen = nullptr;   // the presented or root screen on top, not an alert
  ViewController* content = nullptr;  // its top navigation child, or itself
  AlertController* alert = nullptr;
};
TopOfWindow topOfWindow(const Window& window);

}  // namespace platform
