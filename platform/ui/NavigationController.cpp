/*
 * Keeps a stack of child screens whose last entry is the one on display, with a navigation bar
 * added above it in the container view. Every stack change (push, pop, pop to, set stack) builds
 * the new list, then goes through changeStack, which works out the leaving and arriving screens,
 * rewires their parents, swaps the children list, re-shows the top view, journals the change and
 * hands the finishing notifications to the window's appearance update. Before a change,
 * acceptsInStack refuses screens that cannot join, and finishPending settles earlier transitions.
 */
#include "platform/ui/NavigationController.h"

#include "platform/foundation/SystemLog.h"
#include "platform/ui/Journal.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"

#include <algorithm>
#include <set>

namespace platform {

// A disabled item neither journals nor runs its action. The journal names it by title, or by
// accessibility identifier when the title is empty.
bool BarButtonItem::tap() {
  if (!enabled_) return false;
  Journal::record("tap " + (title_.empty() ? identifier_ : title_));
  if (action_) action_(*this);
  return true;
}

// The root joins as a child without the acceptsInStack checks and is told didMove at once, since
// no transition can be under way yet.
NavigationController::NavigationController(std::shared_ptr<ViewController> rootViewController) {
  if (rootViewController) {
    addChild(rootViewController);
    rootViewController->didMove(this);
  }
}

void NavigationController::loadView() {
  // The container is sized to the main screen. The top screen's view is placed in it as soon as it
  // exists.
  setView(std::make_shared<View>(Screen::main().bounds()));
  showTopView();
}

NavigationBar& NavigationController::navigationBar() {
  if (!bar_) bar_ = std::make_shared<NavigationBar>();
  return *bar_;
}

void NavigationController::setNavigationBarHidden(bool hidden, bool) {
  barHidden_ = hidden;
  navigationBar().setHidden(hidden);
}

ViewController* NavigationController::topViewController() const {
  return children().empty() ? nullptr : children().back().get();
}

// A screen presented by the navigation screen takes precedence over the top of the stack.
ViewController* NavigationController::visibleViewController() const {
  ViewController* top = topViewController();
  if (ViewController* presented = presentedViewController()) return presented;
  return top;
}

// For a stack [A, B] where B does not hide it, A's backBarButtonItem title is used if A has one.
// Otherwise A's navigation item title, then A's title, then "Back".
std::optional<std::string> NavigationController::backButtonTitle() const {
  const auto& stack = children();
  if (stack.size() < 2 || stack.back()->navigationItem().hidesBackButton) return std::nullopt;
  ViewController& below = *stack[stack.size() - 2];
  if (below.navigationItem().backBarButtonItem) return below.navigationItem().backBarButtonItem->title();
  const std::string& title = below.navigationItem().title().empty() ? below.title() : below.navigationItem().title();
  return title.empty() ? std::string("Back") : title;
}

std::vector<std::shared_ptr<ViewController>> NavigationController::visibleChildren() const {
  if (children().empty()) return {};
  return {children().back()};
}

// The top screen's view under the bar; the others' views leave the tree.
void NavigationController::showTopView() {
  auto container = viewIfLoaded();
  if (!container) return;
  // Iterates over a copy, because each removal changes the container's subview list.
  for (const auto& subview : std::vector(container->subviews())) subview->removeFromSuperview();
  if (ViewController* top = topViewController()) {
    auto view = top->view();
    view->setFrame(container->bounds());
    container->addSubview(view);
  }
  // Creates the bar if needed, then adds it after the top view in the container.
  navigationBar();
  container->addSubview(bar_);
}

bool NavigationController::acceptsInStack(const ViewController& screen, const char* action) const {
  std::string reason;
  // Checks run in order, and only the first matching reason is reported. The refusal is written
  // both to the journal and to the system log.
  if (dynamic_cast<const NavigationController*>(&screen) != nullptr) reason = "a navigation screen cannot be pushed";
  else if (screen.parent() == this) reason = "it is already in this stack";
  else if (screen.parent() != nullptr || screen.presentingViewController() != nullptr || screen.window() != nullptr)
    reason = "it is shown elsewhere";
  if (reason.empty()) return true;
  const std::string line = std::string("refused ") + action + " " + screen.className() + ": " + reason;
  Journal::record(line);
  SystemLog::warning(line);
  return false;
}

void NavigationController::finishPending() {
  // Without a window there is nothing pending to finish.
  if (Window* w = window()) w->finishPendingTransitions();
}

void NavigationController::changeStack(std::vector<std::shared_ptr<ViewController>> stack, bool animated,
                                       const std::function<std::string()>& journalLine) {
  auto before = children();
  ViewController* from = topViewController();
  // Leaving screens are told before they go, arriving ones after they came.
  std::vector<std::shared_ptr<ViewController>> removed, added;
  // Stacks are compared by pointer identity. For [A, B] becoming [A, C], B is removed and C is
  // added, while A is told nothing.
  for (const auto& screen : before)
    if (std::ranges::find(stack, screen) == stack.end()) removed.push_back(screen);
  for (const auto& screen : stack)
    if (std::ranges::find(before, screen) == before.end()) added.push_back(screen);
  for (const auto& screen : removed) screen->willMove(nullptr);
  for (const auto& screen : removed) {
    // Parents are cleared before children_ is replaced, so parent() already reflects the new stack
    // while showTopView runs.
    screen->parent_ = nullptr;
  }
  for (const auto& screen : added) {
    screen->willMove(this);
    screen->parent_ = this;
  }
  children_ = std::move(stack);
  showTopView();
  // After the top view loaded: a screen may set its title as it loads.
  Journal::record(journalLine());
  // The closure holds a shared pointer to the controller and copies of both lists, so they outlive
  // this call until the window runs it. An added screen is told didMove only if it is still in
  // this stack by then.
  auto finish = [self = std::static_pointer_cast<NavigationController>(shared_from_this()), removed, added] {
    for (const auto& screen : removed) screen->didMove(nullptr);
    for (const auto& screen : added)
      if (screen->parent() == self.get()) screen->didMove(self.get());
  };
  // With no window, the notifications happen immediately and nothing is animated.
  if (Window* w = window()) w->updateAppearance(animated, nullptr, from, topViewController(), std::move(finish));
  else finish();
}

void NavigationController::pushViewController(std::shared_ptr<ViewController> screen, bool animated) {
  if (!screen || !acceptsInStack(*screen, "push")) return;
  finishPending();
  auto stack = children();
  stack.push_back(screen);
  // The journal line is built synchronously inside changeStack, so capturing by reference is
  // enough.
  changeStack(std::move(stack), animated, [&] { return "push " + screen->journalName(); });
}

std::shared_ptr<ViewController> NavigationController::popViewController(bool animated) {
  finishPending();
  // A stack of zero or one screen is left unchanged, and null is returned.
  if (children().size() < 2) return nullptr;
  auto stack = children();
  auto popped = stack.back();
  stack.pop_back();
  changeStack(std::move(stack), animated, [&] { return "pop " + popped->journalName(); });
  return popped;
}

std::vector<std::shared_ptr<ViewController>> NavigationController::popToViewController(const ViewController* screen,
                                                                                         bool animated) {
  finishPending();
  auto stack = children();
  auto at = std::ranges::find_if(stack, [screen](const auto& s) { return s.get() == screen; });
  // Nothing happens when the screen is not in the stack or is already on top. For [A, B, C] with
  // screen A, the popped list is [B, C] and the stack becomes [A].
  if (at == stack.end() || at + 1 == stack.end()) return {};
  std::vector<std::shared_ptr<ViewController>> popped(at + 1, stack.end());
  stack.erase(at + 1, stack.end());
  changeStack(std::move(stack), animated, [&] { return "pop to " + screen->journalName(); });
  return popped;
}

std::vector<std::shared_ptr<ViewController>> NavigationController::popToRootViewController(bool animated) {
  if (children().empty()) return {};
  // finishPending is reached through popToViewController.
  return popToViewController(children().front().get(), animated);
}

void NavigationController::setViewControllers(std::vector<std::shared_ptr<ViewController>> screens, bool animated) {
  std::set<const ViewController*> seen;
  for (const auto& screen : screens) {
    // Null and repeated entries are refused before anything changes. Screens already in this stack
    // skip acceptsInStack, so a reordering is allowed.
    if (!screen || !seen.insert(screen.get()).second) {
      Journal::record("refused set stack: a screen is missing or repeated");
      return;
    }
    if (screen->parent() != this && !acceptsInStack(*screen, "set stack with")) return;
  }
  finishPending();
  auto line = [screens] {
    std::string text = "set stack";
    // "set stack" has 9 characters, so the first name gets a space and later names get ", ". For A
    // and B this gives "set stack A, B".
    for (const auto& screen : screens) text += (text.size() == 9 ? " " : ", ") + screen->journalName();
    return text;
  };
  changeStack(std::move(screens), animated, line);
}

}  // namespace platform
