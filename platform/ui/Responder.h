#pragma once
// The responder chain. A touch or an action goes to a responder and, when it
// does not handle it, on to the next: a view's next is the screen that owns
// it, else its superview; a screen's next is its view's superview, else its
// parent or the screen that presents it; a window's next is the
// application. Each window has at most one first responder.

#include "platform/ui/Geometry.h"

#include <vector>

namespace platform {

class View;
class Window;

struct Touch {
  Point location;     // in the window
  View* view = nullptr;
  int tapCount = 1;
};

class Responder {
 public:
  Responder() = default;
  virtual ~Responder();
  Responder(const Responder&) = delete;
  Responder& operator=(const Responder&) = delete;

  virtual Responder* nextResponder() const { return nullptr; }

  virtual bool canBecomeFirstResponder() const { return false; }
  // Asks the current first responder of this responder's window to resign,
  // then takes its place; false when it cannot.
  virtual bool becomeFirstResponder();
  virtual bool resignFirstResponder();
  bool isFirstResponder() const;

  // Passed on along the chain unless overridden.
  virtual void touchesBegan(const std::vector<Touch>& touches);
  virtual void touchesEnded(const std::vector<Touch>& touches);
  virtual void touchesMoved(const std::vector<Touch>& touches);
  virtual void touchesCancelled(const std::vector<Touch>& touches);

 protected:
  // The window this responder lives in, if any.
  virtual Window* responderWindow() const { return nullptr; }
};

}  // namespace platform
