#pragma once
// The action menu: a full-screen overlay presented from a button (the
// source view) that stacks its entries upwards from the button as round
// icons with captions, dims the rest of the screen with holes cut around
// every icon, caption and the source view, and turns the source view a
// quarter turn while open. A touch outside the buttons closes it.

#include "modules/common/controller/menu/ActionMenu.h"
#include "platform/ui/Layer.h"
#include "platform/ui/ViewController.h"

#include <memory>
#include <optional>
#include <vector>

namespace halvane {

class ActionMenuViewController : public platform::ViewController, public platform::ViewControllerTransitioningDelegate {
  struct Key {};

 public:
  using LabelPosition = ActionMenuLabelPosition;

  // An empty menu, presented over full screen with its own animators.
  static std::shared_ptr<ActionMenuViewController> make(LabelPosition labelAlignment);
  ActionMenuViewController(Key, LabelPosition labelAlignment);

  bool isPresenting = true;
  // The source button, kept weakly (its screen owns it).
  std::weak_ptr<platform::View> sourceView;
  // The source button's frame; required before the menu loads its view.
  std::optional<platform::Rect> sourceRect;
  LabelPosition labelAlignment;
  std::vector<ActionMenu> actions;
  std::vector<std::shared_ptr<ActionMenuButton>> actionsView;
  const std::shared_ptr<platform::ShapeLayer> backgroundLayer;

  // Entries added after the view has loaded are not shown.
  void add(ActionMenu action);
  void actionButtonDidTouch(ActionMenuButton& sender);

  void loadView() override;
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewDidAppear(bool animated) override;
  // Cuts the holes of the dimming layer for the current layout.
  virtual void viewDidLayoutSubviews();
  // A touch no button took closes the menu.
  void touchesBegan(const std::vector<platform::Touch>& touches) override;

  std::shared_ptr<platform::ViewControllerAnimatedTransitioning> animationControllerForPresented(
      platform::ViewController& presented, platform::ViewController& presenting, platform::ViewController& source) override;
  std::shared_ptr<platform::ViewControllerAnimatedTransitioning> animationControllerForDismissed(
      platform::ViewController& dismissed) override;

  // The dimming path within `bounds`: the whole rectangle, then the holes.
  platform::BezierPath dimmingPath(platform::Rect bounds) const;
};

// The two menu transitions last 0.2 s plus 0.05 s per button of the menu.
class ActionMenuAnimator : public platform::ViewControllerAnimatedTransitioning {
 public:
  double baseDuration = 0.2;
  double shiftDuration = 0.05;

 protected:
  // For the menu that is the screen `key` of the transition (none: 0 buttons).
  double duration(const platform::TransitionContext* context, platform::TransitionContextKey key) const;
};

// Springs the buttons in from the bottom up over the dimmed screen.
class PopActionMenuAnimator : public ActionMenuAnimator {
 public:
  double transitionDuration(const platform::TransitionContext* context) const override {
    return duration(context, platform::TransitionContextKey::to);
  }
  void animateTransition(platform::TransitionContext& context) override;
};

// Folds the buttons away from the top down and clears the dim.
class HideActionMenuAnimator : public ActionMenuAnimator {
 public:
  double transitionDuration(const platform::TransitionContext* context) const override {
    return duration(context, platform::TransitionContextKey::from);
  }
  void animateTransition(platform::TransitionContext& context) override;
};

}  // namespace halvane
