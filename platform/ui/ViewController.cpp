/*
 * Implements screens: a view loaded on first use, a tree of child screens, a chain of modal
 * presentations, appearance state, and segues taken from a storyboard. Owning links are shared
 * pointers from parent to child and from presenter to presented. The links back (parent_,
 * presenting_, window_, the view's owner) are raw, and the destructor and removeFromParent clear
 * them. present and dismiss first rewire these links and the window's subviews. They then hand the
 * change to Window::updateAppearance, which sends the will- and did- calls through
 * beginAppearanceTransition and endAppearanceTransition.
 */
#include "platform/ui/ViewController.h"

#include "platform/foundation/SystemLog.h"
#include "platform/ui/Journal.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

#include <algorithm>
#include <cxxabi.h>
#include <cstdlib>
#include <typeinfo>

namespace platform {

TransitionContext::TransitionContext(View& containerView, ViewController* from, ViewController* to, std::function<void()> finish)
    : container_(containerView), from_(from), to_(to), finish_(std::move(finish)) {}

void TransitionContext::completeTransition(bool didComplete) {
  // The completed_ flag turns second and later calls into no-ops, so the did- calls and the
  // completion run at most once per context.
  if (completed_) return;
  completed_ = true;
  didComplete_ = didComplete;
  // The transition may end this context: run the call from a local.
  auto finish = std::move(finish_);
  if (finish) finish();
}

ViewController::ViewController() = default;

// Clears the raw pointers others hold back to this screen (the view's owner, each child's parent_,
// the presented screen's presenting_), so none of them is left pointing at a destroyed screen.
ViewController::~ViewController() {
  if (view_ && view_->owningViewController() == this) view_->setOwningViewController(nullptr);
  for (const auto& child : children_) child->parent_ = nullptr;
  if (presented_) presented_->presenting_ = nullptr;
}

std::shared_ptr<View> ViewController::view() {
  // loadingView_ stops re-entry: a loadView that calls view() gets the still-null view_ back
  // instead of recursing.
  if (!view_ && !loadingView_) {
    loadingView_ = true;
    loadView();
    // A loadView that set no view still leaves a screen-sized plain view, so view() returns a view
    // once loading ends.
    if (!view_) setView(std::make_shared<View>(Screen::main().bounds()));
    loadingView_ = false;
    // viewDidLoad runs after loadingView_ is cleared and view_ is set, so it can call view() and
    // gets the loaded view without starting another load.
    viewDidLoad();
  }
  return view_;
}

void ViewController::loadView() { setView(std::make_shared<View>(Screen::main().bounds())); }

void ViewController::setView(std::shared_ptr<View> view) {
  // The old view is unhooked only while it still names this screen as owner, so a view already
  // handed to another screen keeps that owner.
  if (view_ && view_->owningViewController() == this) view_->setOwningViewController(nullptr);
  view_ = std::move(view);
  if (view_) view_->setOwningViewController(this);
}

void ViewController::setTitle(std::string title) { title_ = std::move(title); }

NavigationItem& ViewController::navigationItem() {
  if (!navigationItem_) navigationItem_ = std::make_unique<NavigationItem>();
  return *navigationItem_;
}

std::string ViewController::className() const {
  const char* mangled = typeid(*this).name();
  int status = 0;
  // Demangles the dynamic type's name; if demangling fails, the mangled name is used as it is.
  char* demangled = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
  std::string name = status == 0 && demangled != nullptr ? demangled : mangled;
  std::free(demangled);
  // Drop namespaces (outside template arguments).
  std::size_t cut = 0;
  // depth counts open template brackets, so only a top-level "::" moves cut. For
  // "app::List<app::Item>", cut becomes 5 and the result is "List<app::Item>".
  int depth = 0;
  for (std::size_t i = 0; i + 1 < name.size(); ++i) {
    if (name[i] == '<') ++depth;
    else if (name[i] == '>') --depth;
    else if (depth == 0 && name[i] == ':' && name[i + 1] == ':') cut = i + 2;
  }
  return name.substr(cut);
}

std::string ViewController::journalName() const {
  std::string name = className();
  // For class "Settings" with title "Wi-Fi", this gives Settings "Wi-Fi"; an empty title adds
  // nothing.
  if (!title_.empty()) name += " \"" + title_ + "\"";
  return name;
}

void ViewController::addChild(std::shared_ptr<ViewController> child) {
  // A null child or this screen itself is ignored.
  if (!child || child.get() == this) return;
  // Re-adding a current child does nothing, which keeps children_ free of duplicates and avoids a
  // second willMove.
  if (child->parent_ == this) return;
  // The child leaves its former parent first, which calls didMove(nullptr) there, before
  // willMove(this) is called here.
  child->removeFromParent();
  child->willMove(this);
  child->parent_ = this;
  children_.push_back(std::move(child));
}

void ViewController::removeFromParent() {
  ViewController* parent = parent_;
  if (parent == nullptr) return;
  // The parent's children_ may hold the last owner of this screen; the local shared pointer keeps
  // it alive through the erase and didMove. This needs the screen to be owned by a shared_ptr,
  // which is true of any child.
  auto self = shared_from_this();
  parent_ = nullptr;
  std::erase_if(parent->children_, [this](const auto& c) { return c.get() == this; });
  didMove(nullptr);
}

NavigationController* ViewController::navigationController() const {
  // The walk starts at parent_, so a navigation screen asking this finds an enclosing one, not
  // itself; show checks this screen separately.
  for (const ViewController* screen = parent_; screen != nullptr; screen = screen->parent_)
    if (auto* navigation = dynamic_cast<const NavigationController*>(screen)) return const_cast<NavigationController*>(navigation);
  return nullptr;
}

ViewController* ViewController::rootParent() {
  ViewController* top = this;
  while (top->parent_ != nullptr) top = top->parent_;
  return top;
}

// Climbs parents, then presenters, to the screen the whole chain hangs from. Only a window's root
// has window_ set, so a screen outside any window gets null.
Window* ViewController::window() const {
  const ViewController* top = this;
  while (top->parent_ != nullptr) top = top->parent_;
  while (top->presenting_ != nullptr) top = top->presenting_;
  return top->window_;
}

Responder* ViewController::nextResponder() const {
  // Responder order: the view's superview, then the parent screen, the presenter, and finally the
  // window (null unless this is a root).
  if (view_ && view_->superview() != nullptr) return view_->superview();
  if (parent_ != nullptr) return parent_;
  if (presenting_ != nullptr) return presenting_;
  return window_;
}

bool ViewController::keepsPresenterVisible() const {
  return presentationStyle_ == ModalPresentationStyle::overFullScreen ||
         presentationStyle_ == ModalPresentationStyle::overCurrentContext;
}

void ViewController::beginAppearanceTransition(bool appearing, bool animated) {
  // The flag is stored because endAppearanceTransition takes none and must pass the same value to
  // the did- call.
  appearanceAnimated_ = animated;
  if (appearing) {
    loadViewIfNeeded();
    appearance_ = AppearanceState::appearing;
    viewWillAppear(animated);
  } else {
    appearance_ = AppearanceState::disappearing;
    viewWillDisappear(animated);
  }
}

void ViewController::endAppearanceTransition() {
  // Only the two -ing states move on; an end without a begin, or a second end, does nothing.
  if (appearance_ == AppearanceState::appearing) {
    appearance_ = AppearanceState::appeared;
    viewDidAppear(appearanceAnimated_);
  } else if (appearance_ == AppearanceState::disappearing) {
    appearance_ = AppearanceState::disappeared;
    viewDidDisappear(appearanceAnimated_);
  }
}

void ViewController::present(std::shared_ptr<ViewController> screen, bool animated, std::function<void()> completion) {
  ViewController* presenter = rootParent();
  Window* window = presenter->window();
  // Transitions still waiting are ended first, so presented_ and the appearance states checked
  // below are those at their end.
  if (window != nullptr) window->finishPendingTransitions();
  std::string refusal;
  if (!screen) refusal = "no screen to present";
  else if (window == nullptr) refusal = journalName() + " is not in a window";
  else if (presenter->presented_)
    refusal = presenter->journalName() + " is already presenting " + presenter->presented_->journalName();
  else if (screen.get() == presenter || screen->parent_ != nullptr || screen->presenting_ != nullptr || screen->window_ != nullptr)
    refusal = screen->journalName() + " is already shown";
  // A refusal changes nothing and never calls completion; it is written to the journal and the
  // system log.
  if (!refusal.empty()) {
    const std::string line = "refused present " + (screen ? screen->journalName() : std::string("nothing")) + ": " + refusal;
    Journal::record(line);
    SystemLog::warning(line);
    return;
  }
  // The presenter owns the presented screen; the screen keeps only a raw pointer back.
  presenter->presented_ = screen;
  screen->presenting_ = presenter;
  auto view = screen->view();
  // The presented view is sized to the window's bounds and added to the window's view tree.
  view->setFrame(window->bounds());
  window->addSubview(view);
  Journal::record(screen->presentationJournalLine());
  std::shared_ptr<ViewControllerAnimatedTransitioning> animator;
  if (animated)
    if (auto delegate = screen->transitioningDelegate()) animator = delegate->animationControllerForPresented(*screen, *presenter, *this);
  // The window compares what is now on display with what it showed and sends the calls; completion
  // runs after the did- calls.
  window->updateAppearance(animated, std::move(animator), presenter, screen.get(), std::move(completion));
}

std::string ViewController::presentationJournalLine() const { return "present " + journalName(); }

void ViewController::dismiss(bool animated, std::function<void()> completion) {
  // This screen is the presenter when it presents something. Otherwise the presenter is whoever
  // presented its outermost parent: for child B inside presented A, that is A's presenter.
  ViewController* presenter = presented_ ? this : nullptr;
  if (presenter == nullptr) presenter = rootParent()->presenting_;
  if (presenter == nullptr) {
    Journal::record("refused dismiss: " + journalName() + " presents nothing and is not presented");
    return;
  }
  Window* window = presenter->window();
  if (window != nullptr) window->finishPendingTransitions();
  // The closed screens: what the presenter presents and everything above it.
  std::vector<std::shared_ptr<ViewController>> closed;
  // Collects the chain upward: if R presents A and A presents C, dismissing from R closes [A, C].
  for (auto screen = presenter->presented_; screen; screen = screen->presented_) closed.push_back(screen);
  if (closed.empty()) return;
  Journal::record("dismiss " + closed.front()->journalName());
  std::shared_ptr<ViewControllerAnimatedTransitioning> animator;
  if (animated)
    if (auto delegate = closed.back()->transitioningDelegate()) animator = delegate->animationControllerForDismissed(*closed.back());
  // Links are cut and views removed before the appearance pass, so the window no longer counts
  // these screens as visible.
  presenter->presented_.reset();
  for (const auto& screen : closed) {
    screen->presenting_ = nullptr;
    screen->presented_.reset();
    if (auto view = screen->viewIfLoaded()) view->removeFromSuperview();
  }
  // Capturing closed keeps the screens alive until their did-disappear calls, since the presenter
  // no longer owns them.
  auto finish = [closed, completion = std::move(completion)] {
    if (completion) completion();
  };
  // The transition runs from the topmost closed screen to the presenter. Without a window,
  // completion runs at once with no appearance calls.
  if (window != nullptr) window->updateAppearance(animated, std::move(animator), closed.back().get(), presenter, std::move(finish));
  else finish();
}

void ViewController::show(std::shared_ptr<ViewController> screen, const std::any&) {
  // The sender is not used. A navigation screen pushes onto its own stack; otherwise the nearest
  // enclosing one is used, and presenting is the fallback.
  if (auto* navigation = dynamic_cast<NavigationController*>(this)) navigation->pushViewController(std::move(screen), true);
  else if (auto* enclosing = navigationController()) enclosing->pushViewController(std::move(screen), true);
  else present(std::move(screen), true);
}

void ViewController::setStoryboard(std::shared_ptr<Storyboard> storyboard, std::string sceneIdentifier) {
  storyboard_ = std::move(storyboard);
  sceneIdentifier_ = std::move(sceneIdentifier);
}

std::vector<SegueTemplate> ViewController::segueTemplates() const {
  if (!storyboard_) return {};
  return storyboard_->segueTemplates(sceneIdentifier_);
}

std::any ViewController::value(std::string_view key) const {
  // segueTemplatesKey is compared by its characters, since key is a string_view.
  if (key == segueTemplatesKey) return segueTemplates();
  return {};
}

void ViewController::performSegue(const std::string& identifier, const std::any& sender) {
  const auto templates = segueTemplates();
  auto found = std::ranges::find_if(templates, [&](const SegueTemplate& t) { return t.identifier == identifier; });
  if (found == templates.end()) {
    const std::string line = "no segue \"" + identifier + "\" from " + journalName();
    SystemLog::error(line);
    Journal::record(line);
    return;
  }
  // shouldPerformSegue is asked only for an identifier the storyboard knows.
  if (!shouldPerformSegue(identifier, sender)) return;
  // storyboard_ is set here: segueTemplates returns none without it, so a found template implies a
  // storyboard.
  auto destination = storyboard_->instantiateViewController(found->destination);
  // A destination the storyboard cannot build ends the segue silently, without prepare.
  if (!destination) return;
  auto segue = found->make(identifier, shared_from_this(), destination);
  // prepare sees the built segue and destination before perform shows it.
  prepare(*segue, sender);
  segue->perform();
}

}  // namespace platform
