/*
 * Keeps the first responder for the responder classes and runs the appearance pass of every screen
 * transition. updateAppearance compares the screens now on display (visibleViewControllers) with
 * those in shown_ and sends will-disappear and will-appear. It then wraps the did- calls and the
 * completion in a Pending, which ends at once, on the next main-queue turn, or when a custom
 * animator's TransitionContext completes. pending_ holds unfinished Pendings so
 * finishPendingTransitions can end them before the next change. liveWindows lists every living
 * window so a destroyed Responder is cleared from each window's firstResponder_.
 */
#include "platform/ui/Window.h"

#include "platform/dispatch/DispatchQueue.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Application.h"
#include "platform/ui/Journal.h"
#include "platform/ui/ViewController.h"

#include <algorithm>
#include <utility>

namespace platform {

namespace {

Window* keyWindowPointer = nullptr;
// Never destroyed: a view let go by another thread while the process exits
// still looks here.
std::vector<Window*>& liveWindows() {
  static auto* windows = new std::vector<Window*>;
  return *windows;
}

// Depth-first with the screen before its children, which gives visibleViewControllers its
// parents-first order.
void collect(const std::shared_ptr<ViewController>& screen, std::vector<std::shared_ptr<ViewController>>& out,
             const std::function<std::vector<std::shared_ptr<ViewController>>(const ViewController&)>& childrenOf) {
  out.push_back(screen);
  for (const auto& child : childrenOf(*screen)) collect(child, out, childrenOf);
}

}  // namespace

// --- Responder (the first responder lives in the window)

Responder::~Responder() {
  // Every window is checked because the responder's own window may no longer be reachable from it.
  for (Window* window : liveWindows())
    if (window->firstResponder_ == this) window->firstResponder_ = nullptr;
}

bool Responder::isFirstResponder() const {
  Window* window = responderWindow();
  return window != nullptr && window->firstResponder_ == this;
}

bool Responder::becomeFirstResponder() {
  if (!canBecomeFirstResponder()) return false;
  Window* window = responderWindow();
  if (window == nullptr) return false;
  if (window->firstResponder_ == this) return true;
  // The current first responder must resign first; if it refuses, it stays and this call fails.
  if (window->firstResponder_ != nullptr && !window->firstResponder_->resignFirstResponder()) return false;
  window->firstResponder_ = this;
  return true;
}

bool Responder::resignFirstResponder() {
  Window* window = responderWindow();
  if (window != nullptr && window->firstResponder_ == this) window->firstResponder_ = nullptr;
  return true;
}

void Responder::touchesBegan(const std::vector<Touch>& touches) {
  // Touches travel up nextResponder until a responder overrides the call or the chain returns
  // null.
  if (Responder* next = nextResponder()) next->touchesBegan(touches);
}

void Responder::touchesEnded(const std::vector<Touch>& touches) {
  if (Responder* next = nextResponder()) next->touchesEnded(touches);
}

void Responder::touchesMoved(const std::vector<Touch>& touches) {
  if (Responder* next = nextResponder()) next->touchesMoved(touches);
}

void Responder::touchesCancelled(const std::vector<Touch>& touches) {
  if (Responder* next = nextResponder()) next->touchesCancelled(touches);
}

// --- Window

struct Window::Pending {
  // done makes finish run end at most once, even when both the animator's context and
  // finishPendingTransitions reach it.
  bool done = false;
  std::function<void()> end;
  void finish() {
    if (done) return;
    done = true;
    // end is moved out before running, so a finish re-entered from inside it sees done and
    // returns.
    auto run = std::move(end);
    if (run) run();
  }
};

Window::Window(Rect frame) : View(frame) { liveWindows().push_back(this); }

Window::~Window() {
  std::erase(liveWindows(), this);
  if (keyWindowPointer == this) keyWindowPointer = nullptr;
  if (root_ && root_->window_ == this) root_->window_ = nullptr;
}

void Window::setRootViewController(std::shared_ptr<ViewController> root) {
  // Ends waiting transitions so the old root's state is final before it is taken down.
  finishPendingTransitions();
  // Setting the same root does nothing, not even a journal line.
  if (root == root_) return;
  auto old = root_;
  if (old) {
    old->window_ = nullptr;
    // Close what the old root presented: those screens leave with it.
    for (auto screen = old->presented_; screen; screen = screen->presented_) {
      screen->presenting_ = nullptr;
      if (auto view = screen->viewIfLoaded()) view->removeFromSuperview();
    }
    // Takes the chain from the old root and lets it go one link at a time, moving each presented_
    // out before that screen is dropped.
    std::shared_ptr<ViewController> chain = std::move(old->presented_);
    while (chain) chain = std::exchange(chain->presented_, nullptr);
    if (auto view = old->viewIfLoaded()) view->removeFromSuperview();
  }
  if (root) {
    // A screen becoming root leaves any parent it had.
    root->removeFromParent();
    root->window_ = this;
    auto view = root->view();
    view->setFrame(bounds());
    insertSubview(view, nullptr);
  }
  root_ = root;
  Journal::record("root " + (root ? root->journalName() : std::string("none")));
  // The pass is unanimated, so the did- calls run before this returns; the lambda keeps old alive
  // until then.
  updateAppearance(false, nullptr, old.get(), root.get(), [old] {});
}

void Window::makeKeyAndVisible() {
  keyWindowPointer = this;
  setHidden(false);
}

bool Window::isKeyWindow() const { return keyWindowPointer == this; }

Window* Window::keyWindow() { return keyWindowPointer; }

Responder* Window::nextResponder() const { return &Application::shared(); }

ViewController* Window::topPresentedViewController() const {
  ViewController* top = root_.get();
  while (top != nullptr && top->presentedViewController() != nullptr) top = top->presentedViewController();
  return top;
}

std::vector<std::shared_ptr<ViewController>> Window::visibleViewControllers() const {
  std::vector<std::shared_ptr<ViewController>> visible;
  if (!root_) return visible;
  auto childrenOf = [](const ViewController& screen) { return screen.visibleChildren(); };
  collect(root_, visible, childrenOf);
  for (auto screen = root_->presented_; screen; screen = screen->presented_) {
    // A presentation that hides its presenter clears everything below. If R presents A
    // (fullScreen) and A presents B (overFullScreen), the result is A with its children, then B
    // with its children; R is not visible.
    if (!screen->keepsPresenterVisible()) visible.clear();
    collect(screen, visible, childrenOf);
  }
  return visible;
}

void Window::transition(View& view, std::chrono::duration<double> duration, AnimationOptions options,
                        const std::function<void()>& animations, std::function<void(bool)> completion) {
  // Options are recorded only when view is a Window.
  if (auto* window = dynamic_cast<Window*>(&view)) window->lastTransition_ = options;
  AnimationJournal::record({"transition", duration.count(), 0, options, 1, 0, {}});
  if (animations) animations();
  completeAnimation(duration, std::move(completion));
}

void Window::finishPendingTransitions() {
  // Ending one may start others; run until none is left.
  while (!pending_.empty()) {
    // Pendings are moved out so any that a finish starts go into a fresh pending_, and the loop
    // ends them too.
    auto pending = std::move(pending_);
    pending_.clear();
    for (const auto& transition : pending) transition->finish();
  }
}

void Window::updateAppearance(bool animated, std::shared_ptr<ViewControllerAnimatedTransitioning> animator,
                              ViewController* from, ViewController* to, std::function<void()> completion) {
  // Drops Pendings already ended, for example by an animator's completeTransition.
  std::erase_if(pending_, [](const auto& pending) { return pending->done; });
  const auto visible = visibleViewControllers();
  std::vector<std::shared_ptr<ViewController>> leaving, arriving;
  for (const auto& weak : shown_) {
    auto screen = weak.lock();
    // Screens shown before and not visible now are leaving; expired weak entries are skipped. A
    // screen in both lists, such as a presenter under overFullScreen, gets no calls.
    if (screen && std::ranges::find(visible, screen) == visible.end()) leaving.push_back(screen);
  }
  for (const auto& screen : visible) {
    const bool wasShown = std::ranges::any_of(shown_, [&](const auto& weak) { return weak.lock() == screen; });
    if (!wasShown) arriving.push_back(screen);
  }
  // shown_ is updated before any will- call, so a transition started from inside one compares
  // against the new state.
  shown_.assign(visible.begin(), visible.end());
  for (const auto& screen : leaving) screen->beginAppearanceTransition(false, animated);
  for (const auto& screen : arriving) screen->beginAppearanceTransition(true, animated);

  auto pending = std::make_shared<Pending>();
  // The lambda holds strong references to both lists, so each screen lives until its did- call.
  pending->end = [leaving, arriving, completion = std::move(completion)] {
    for (const auto& screen : leaving) screen->endAppearanceTransition();
    for (const auto& screen : arriving) screen->endAppearanceTransition();
    if (completion) completion();
  };
  if (!animated) {
    pending->finish();
    return;
  }
  // An animated Pending stays in pending_ so the next transition can end it early.
  pending_.push_back(pending);
  if (animator) {
    // The transition owns its context until it ends; the context only
    // points back to it.
    std::weak_ptr<Pending> weak = pending;
    auto context = std::make_shared<TransitionContext>(*this, from, to, [weak] {
      if (auto alive = weak.lock()) alive->finish();
    });
    // The rewrapped end holds the context, so the context lives until the transition ends.
    pending->end = [context, end = std::move(pending->end)] {
      if (end) end();
    };
    // The animator ends the transition by calling completeTransition on the context, now or later.
    animator->animateTransition(*context);
    return;
  }
  // The lambda owns the Pending; if finishPendingTransitions has ended it by then, done makes this
  // call a no-op.
  DispatchQueue::main().async([pending] { pending->finish(); });
}

}  // namespace platform
