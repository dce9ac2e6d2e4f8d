#pragma once
// A window: the top of a view tree, holding a root screen and the screens
// presented over it. One window is key. The window runs the appearance
// calls of every transition among the screens it shows (see ViewController).

#include "platform/ui/Screen.h"
#include "platform/ui/View.h"

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

namespace platform {

class ViewControllerAnimatedTransitioning;

class Window : public View {
 public:
  explicit Window(Rect frame = Screen::main().bounds());
  ~Window() override;

  std::shared_ptr<ViewController> rootViewController() const { return root_; }
  // Replaces the root screen, unanimated. Whatever the old root presented is
  // closed with it.
  void setRootViewController(std::shared_ptr<ViewController> root);

  void makeKeyAndVisible();
  bool isKeyWindow() const;
  static Window* keyWindow();

  Responder* firstResponder() const { return firstResponder_; }
  Responder* nextResponder() const override;

  // The last screen of the presentation chain (the root when nothing is
  // presented).
  ViewController* topPresentedViewController() const;
  // The screens on display, parents before children, bottom to top.
  std::vector<std::shared_ptr<ViewController>> visibleViewControllers() const;

  // A transition of `view` (a window, typically): runs `animations` at once
  // and `completion` after `duration`, like View::animate; the options are
  // kept as the view's last transition.
  static void transition(View& view, std::chrono::duration<double> duration, AnimationOptions options,
                         const std::function<void()>& animations, std::function<void(bool)> completion = {});
  AnimationOptions lastTransitionOptions() const { return lastTransition_; }

  // --- Used by the screens' transitions
  // Ends at once any transition still waiting for its end.
  void finishPendingTransitions();
  // Sends the appearance calls for the change just made to the screens.
  void updateAppearance(bool animated, std::shared_ptr<ViewControllerAnimatedTransitioning> animator,
                        ViewController* from, ViewController* to, std::function<void()> completion);

 protected:
  Window* responderWindow() const override { return const_cast<Window*>(this); }

 private:
  friend class Responder;
  struct Pending;

  std::shared_ptr<ViewController> root_;
  Responder* firstResponder_ = nullptr;
  std::vector<std::weak_ptr<ViewController>> shown_;
  std::vector<std::shared_ptr<Pending>> pending_;
  AnimationOptions lastTransition_ = AnimationOptions::none;
};

}  // namespace platform
