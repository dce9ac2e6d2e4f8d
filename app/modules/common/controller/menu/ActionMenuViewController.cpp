/*
 * Runs the action menu. make sets the controller up as its own transitioning delegate. viewDidLoad
 * stacks one button per queued entry upward from the source rectangle and adds an even-odd dimming
 * layer, and each later layout recuts that layer's holes. The pop animator fades the view in,
 * springs the buttons in from the bottom up with a 0.05 s stagger, and turns the source view; the
 * hide animator reverses this from the top down and then removes the view. A button touch either
 * shows its confirmation text, dismisses and then runs its action, or runs the action in place.
 */
#include "modules/common/controller/menu/ActionMenuViewController.h"

#include "modules/common/ScreenLayoutView.h"
#include "platform/ui/Animation.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/Screen.h"
#include "services/common/Log.h"

#include <cassert>
#include <chrono>
#include <numbers>

namespace halvane {

using namespace std::chrono_literals;
using platform::AffineTransform;
using platform::Color;
using platform::Rect;
using platform::TransitionContextKey;

namespace {

// Black at 0.3 alpha, the dim shown everywhere outside the holes.
const Color kMenuDimColor = Color::white(0, 0.3);
constexpr std::chrono::duration<double> kMenuStepDuration = 0.2s;

std::chrono::duration<double> seconds(double value) { return std::chrono::duration<double>(value); }

// The fill colour of the dimming layer going from `from` to `to` in 0.1 s.
void animateDimming(platform::ShapeLayer& layer, Color from, Color to) {
  platform::BasicAnimation fade;
  fade.keyPath = "fillColor";
  fade.fromValue = from;
  fade.toValue = to;
  fade.duration = 0.1;
  fade.repeatCount = 0;
  layer.layer().add(fade, "fillColor");
}

// The folded state: invisible, with the icon shrunk to a point and the caption flattened only
// horizontally, so it unfolds sideways from its centre.
void collapse(ActionMenuButton& button) {
  button.setAlpha(0);
  button.icon->setTransform(AffineTransform::scale(0.001, 0.001));
  button.label->setTransform(AffineTransform::scale(0.001, 1));
}

// Animates to the open state when in is true, otherwise back to the folded state, starting after
// delay; the animators stagger that delay per button.
void springMenuButton(const std::shared_ptr<ActionMenuButton>& button, double delay, bool in) {
  platform::View::animate(kMenuStepDuration, seconds(delay), 0.6, 0.1, platform::AnimationOptions::none, [button, in] {
    if (in) {
      button->setAlpha(1);
      button->icon->setTransform(AffineTransform::scale(1, 1));
      button->label->setTransform(AffineTransform::scale(1, 1));
    } else {
      collapse(*button);
    }
  });
}

// The turn of the source view while the menu is open.
double openAngle(ActionMenuLabelPosition alignment) {
  // A positive quarter turn with captions on the right, a negative one with captions on the left.
  return alignment == ActionMenuLabelPosition::right ? std::numbers::pi / 2 : -std::numbers::pi / 2;
}

}  // namespace

// The aliasing constructor makes the delegate pointer share the menu's own ownership.
std::shared_ptr<ActionMenuViewController> ActionMenuViewController::make(LabelPosition labelAlignment) {
  auto menu = std::make_shared<ActionMenuViewController>(Key{}, labelAlignment);
  menu->setModalPresentationStyle(platform::ModalPresentationStyle::overFullScreen);
  menu->setTransitioningDelegate(std::shared_ptr<platform::ViewControllerTransitioningDelegate>(menu, menu.get()));
  return menu;
}

ActionMenuViewController::ActionMenuViewController(Key, LabelPosition alignment)
    : labelAlignment(alignment), backgroundLayer(std::make_shared<platform::ShapeLayer>()) {}

void ActionMenuViewController::add(ActionMenu action) { actions.push_back(std::move(action)); }

void ActionMenuViewController::loadView() {
  auto root = std::make_shared<ScreenLayoutView>(platform::Screen::main().bounds());
  // ScreenLayoutView calls back after each layout; the weak capture keeps the view from owning its
  // controller.
  root->didLayoutSubviews = [weakSelf = std::weak_ptr<ViewController>(weak_from_this())] {
    if (auto self = weakSelf.lock()) static_cast<ActionMenuViewController&>(*self).viewDidLayoutSubviews();
  };
  setView(root);
}

void ActionMenuViewController::viewDidLoad() {
  ViewController::viewDidLoad();
  auto root = view();
  root->setBackgroundColor(Color::clear());
  const double height = root->frame().height();
  // In a build without assertions, a missing rectangle falls back to a zero-size one at the bottom
  // edge, so the first button sits 20 points above the bottom.
  assert(sourceRect && "ActionMenuViewController: sourceRect must be set before the menu is presented");
  const Rect source = sourceRect.value_or(Rect(0, height, 0, 0));
  // The first button's bottom sits 20 points above the source's top; example: with a root 800 high
  // and a source at y 700, this gives 800 − 700 + 20 = 120.
  double spacing = height - source.origin.y + 20;
  platform::LayoutAnchor anchor = root->bottomAnchor();
  for (const auto& entry : actions) {
    auto button = std::make_shared<ActionMenuButton>(entry, labelAlignment);
    button->setTranslatesAutoresizingMaskIntoConstraints(false);
    root->addSubview(button);
    // Each later button hangs from the previous one's top with 20 points between them, so the
    // entries stack upward in the order they were added.
    button->bottomAnchor().constraintEqualTo(anchor, -spacing)->setActive(true);
    if (labelAlignment == LabelPosition::right) button->leadingAnchor().constraintEqualTo(root->leadingAnchor(), 20)->setActive(true);
    else button->trailingAnchor().constraintEqualTo(root->trailingAnchor(), -20)->setActive(true);
    anchor = button->topAnchor();
    spacing = 20;
    // The closure finds the controller weakly and casts the sender back to the button it was
    // registered on.
    button->addTarget(this, "actionButtonDidTouchWithSender:", platform::ControlEvent::touchUpInside,
                      [weakSelf = std::weak_ptr<ViewController>(weak_from_this())](platform::Control& sender) {
                        if (auto self = weakSelf.lock())
                          static_cast<ActionMenuViewController&>(*self).actionButtonDidTouch(static_cast<ActionMenuButton&>(sender));
                      });
    actionsView.push_back(button);
  }
  // Even-odd filling turns each shape that dimmingPath appends inside the full rectangle into a
  // hole.
  backgroundLayer->setFillColor(kMenuDimColor);
  backgroundLayer->setFillRule(platform::FillRule::evenOdd);
  root->layer().addSublayer(backgroundLayer);
}

void ActionMenuViewController::viewWillAppear(bool animated) {
  ViewController::viewWillAppear(animated);
  plexa::Log("View will appear", plexa::LogLevel::debug);
}

void ActionMenuViewController::viewDidAppear(bool animated) {
  ViewController::viewDidAppear(animated);
  plexa::Log("View did appear", plexa::LogLevel::debug);
}

// Icon and caption frames are converted into root coordinates so the holes line up with the
// buttons; the source view's frame is used as it stands, in its superview's coordinates.
platform::BezierPath ActionMenuViewController::dimmingPath(Rect bounds) const {
  auto root = viewIfLoaded();
  platform::BezierPath path = platform::BezierPath::rect(bounds);
  for (const auto& button : actionsView) {
    path.append(platform::BezierPath::oval(button->convert(button->icon->frame(), root.get())));
    const Rect caption = button->label->frame();
    path.append(platform::BezierPath::roundedRect(button->convert(caption, root.get()), caption.height() / 2));
  }
  auto source = sourceView.lock();
  // Once the source view is gone, an empty oval at the origin is appended instead.
  path.append(platform::BezierPath::oval(source ? source->frame() : Rect()));
  return path;
}

void ActionMenuViewController::viewDidLayoutSubviews() {
  auto root = viewIfLoaded();
  if (!root) return;
  // The holes follow the icons and captions as the buttons place them.
  for (const auto& button : actionsView) button->layoutIfNeeded();
  backgroundLayer->setPath(dimmingPath(root->bounds()));
}

void ActionMenuViewController::touchesBegan(const std::vector<platform::Touch>&) { dismiss(true); }

void ActionMenuViewController::actionButtonDidTouch(ActionMenuButton& sender) {
  // Clearing the message in this button's copy sends the next touch on to the close-or-run path.
  if (sender.action.confirmMessage) {
    // Ask first: the caption shows the message, its pill and hole widen.
    sender.label->setText(*sender.action.confirmMessage);
    sender.action.confirmMessage.reset();
    // The pill's width follows the new text, so the button must recompute its size before the
    // animated layout.
    sender.invalidateIntrinsicContentSize();
    auto root = view();
    platform::View::animate(
        kMenuStepDuration, 0s, 0.6, 0.1, platform::AnimationOptions::none,
        [root] {
          root->setNeedsLayout();
          root->layoutIfNeeded();
        },
        [weakSelf = std::weak_ptr<ViewController>(weak_from_this())](bool) {
          if (auto self = weakSelf.lock()) static_cast<ActionMenuViewController&>(*self).viewDidLayoutSubviews();
        });
    return;
  }
  if (sender.action.close) {
    // The strong capture keeps the button and its entry alive until the dismissal completes.
    auto button = std::static_pointer_cast<ActionMenuButton>(sender.shared_from_this());
    dismiss(true, [button] {
      if (button->action.action) button->action.action(*button);
    });
    return;
  }
  // An entry that does not close runs at once, and the menu stays open.
  if (sender.action.action) sender.action.action(sender);
}

std::shared_ptr<platform::ViewControllerAnimatedTransitioning> ActionMenuViewController::animationControllerForPresented(
    platform::ViewController&, platform::ViewController&, platform::ViewController&) {
  isPresenting = true;
  return std::make_shared<PopActionMenuAnimator>();
}

std::shared_ptr<platform::ViewControllerAnimatedTransitioning> ActionMenuViewController::animationControllerForDismissed(
    platform::ViewController&) {
  isPresenting = false;
  return std::make_shared<HideActionMenuAnimator>();
}

// --- Animators

double ActionMenuAnimator::duration(const platform::TransitionContext* context, TransitionContextKey key) const {
  // Without a context, or when that slot is not a menu, only the 0.2 s base applies; with 4
  // buttons the transition lasts 0.2 + 4 × 0.05 = 0.4 s.
  auto* menu = context ? dynamic_cast<ActionMenuViewController*>(context->viewController(key)) : nullptr;
  return baseDuration + shiftDuration * static_cast<double>(menu ? menu->actionsView.size() : 0);
}

void PopActionMenuAnimator::animateTransition(platform::TransitionContext& context) {
  platform::View& container = context.containerView();
  auto* menu = dynamic_cast<ActionMenuViewController*>(context.viewController(TransitionContextKey::to));
  if (!menu) return;
  auto menuView = menu->view();
  // The view is pinned to the container and laid out at once, so the button frames exist before
  // the holes are cut.
  menuView->setTranslatesAutoresizingMaskIntoConstraints(false);
  container.addSubview(menuView);
  platform::LayoutConstraint::activate({menuView->leadingAnchor().constraintEqualTo(container.leadingAnchor()),
                                        menuView->topAnchor().constraintEqualTo(container.topAnchor()),
                                        menuView->trailingAnchor().constraintEqualTo(container.trailingAnchor()),
                                        menuView->bottomAnchor().constraintEqualTo(container.bottomAnchor())});
  container.layoutIfNeeded();

  platform::View::animate(
      seconds(transitionDuration(&context)), [menuView] { menuView->setAlpha(1); },
      [weakContext = context.weak_from_this()](bool finished) {
        if (auto alive = weakContext.lock()) alive->completeTransition(finished);
      });
  // The holes are cut from the laid-out frames before the dim fades in from clear.
  menu->backgroundLayer->setPath(menu->dimmingPath(menuView->bounds()));
  animateDimming(*menu->backgroundLayer, Color::clear(), kMenuDimColor);
  if (auto source = menu->sourceView.lock()) {
    const double angle = openAngle(menu->labelAlignment);
    platform::View::animate(kMenuStepDuration, [source, angle] { source->setTransform(AffineTransform::rotation(angle)); });
  }
  // Every button folds first, then button i springs in after i × 0.05 s, so the lowest one, added
  // first, appears first.
  for (const auto& button : menu->actionsView) collapse(*button);
  for (std::size_t i = 0; i < menu->actionsView.size(); ++i)
    springMenuButton(menu->actionsView[i], shiftDuration * static_cast<double>(i), true);
}

void HideActionMenuAnimator::animateTransition(platform::TransitionContext& context) {
  auto* menu = dynamic_cast<ActionMenuViewController*>(context.viewController(TransitionContextKey::from));
  if (!menu) return;
  auto menuView = menu->view();
  // The view is put back in the container so it animates there during the dismissal.
  context.containerView().addSubview(menuView);
  // The layer's colour is set to clear before the 0.1 s fade, so the layer stays clear once the
  // fade ends.
  menu->backgroundLayer->setFillColor(Color::clear());
  animateDimming(*menu->backgroundLayer, kMenuDimColor, Color::clear());
  // The menu's view leaves the container once it has faded.
  platform::View::animate(
      seconds(transitionDuration(&context)), [menuView] { menuView->setAlpha(0); },
      [weakContext = context.weak_from_this(), weakView = std::weak_ptr<platform::View>(menuView)](bool finished) {
        if (auto faded = weakView.lock()) faded->removeFromSuperview();
        if (auto alive = weakContext.lock()) alive->completeTransition(finished);
      });
  if (auto source = menu->sourceView.lock())
    platform::View::animate(kMenuStepDuration, [source] { source->setTransform(AffineTransform::rotation(0)); });
  const auto& buttons = menu->actionsView;
  // The index runs backwards: the topmost button, added last, folds at once, and the bottom one
  // folds after (n − 1) × 0.05 s.
  for (std::size_t k = 0; k < buttons.size(); ++k)
    springMenuButton(buttons[buttons.size() - 1 - k], shiftDuration * static_cast<double>(k), false);
}

}  // namespace halvane
