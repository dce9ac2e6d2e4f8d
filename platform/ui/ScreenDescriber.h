#pragma once
// A text picture of what a window shows, for tests and the screen console:
// the top screen's class and title, its navigation bar, its visible views
// depth-first (texts, buttons with identifier and state, image names,
// fields), the progress overlays laid over them (also those added to a
// view that holds the screen's, such as its navigation screen's), then any
// alert with its numbered actions. Secure text is never shown. Views wholly
// outside the window are left out, with whatever a scroll view among them
// holds: of a pager, only the page in view shows.

#include <string>
#include <unordered_set>

namespace platform {

class AlertController;
class ProgressHUD;
class View;
class ViewController;
class Window;

// Lays the window out first.
std::string describeScreen(Window& window);

// The views the description shows, by the same walk: the screen driver
// touches only these.
std::unordered_set<const View*> shownViews(Window& window);

// The shown progress overlay that covers `view`, if any: one added after it
// (or after a view that holds it) whose frame meets its frame, as an
// overlay on a phone takes the touches meant for what lies beneath.
const ProgressHUD* overlayOver(const View& view);

// The screen whose content is on top (under any alert), and the alert.
struct TopOfWindow {
  ViewController* screen = nullptr;   // the presented or root screen on top, not an alert
  ViewController* content = nullptr;  // its top navigation child, or itself
  AlertController* alert = nullptr;
};
TopOfWindow topOfWindow(const Window& window);

}  // namespace platform
