#pragma once
// Screens. A screen owns a view, loaded on first use (`viewDidLoad` runs
// once), may hold child screens and may present one screen modally.
//
// Every transition (a window's root change, push, pop, pop to root, set
// stack, present, dismiss) sends will-disappear to each screen that leaves
// the display and will-appear to each that arrives, then did-disappear and
// did-appear at its end: at once when unanimated, on the next main-queue
// turn when animated, or when a custom animator calls `completeTransition`.
// Child screens on display get the same calls as their parent. A screen
// presented over full screen (and an alert) leaves its presenter on display,
// so the presenter gets no appearance calls.

#include "platform/ui/Responder.h"

#include <any>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

class NavigationController;
class NavigationItem;
class Storyboard;
class StoryboardSegue;
class View;
class ViewController;
class Window;
struct SegueTemplate;

enum class ModalPresentationStyle { fullScreen, pageSheet, formSheet, overFullScreen, overCurrentContext, custom, popover };
enum class ModalTransitionStyle { coverVertical, crossDissolve, flipHorizontal };
enum class AppearanceState { disappeared, appearing, appeared, disappearing };

enum class TransitionContextKey { from, to };

// What a custom animator is given: the screens, the window's view that holds
// the transition, and the call that ends it. An animator that ends the
// transition later keeps it weakly: the window may end it early when the
// next transition starts.
class TransitionContext : public std::enable_shared_from_this<TransitionContext> {
 public:
  TransitionContext(View& containerView, ViewController* from, ViewController* to, std::function<void()> finish);
  View& containerView() const { return container_; }
  ViewController* viewController(TransitionContextKey key) const { return key == TransitionContextKey::from ? from_ : to_; }
  bool isAnimated() const { return true; }
  // Ends the transition (the did- calls and the completion); later calls do
  // nothing. The screens stay as placed whatever `didComplete` says.
  void completeTransition(bool didComplete);
  bool isCompleted() const { return completed_; }
  // What the animator reported when it completed the transition.
  bool completedSuccessfully() const { return completed_ && didComplete_; }
  // An interactive transition the user gave up: animators complete it
  // unsuccessfully.
  void cancelInteractiveTransition() { cancelled_ = true; }
  bool transitionWasCancelled() const { return cancelled_; }

 private:
  View& container_;
  ViewController* from_;
  ViewController* to_;
  std::function<void()> finish_;
  bool completed_ = false;
  bool didComplete_ = false;
  bool cancelled_ = false;
};

class ViewControllerAnimatedTransitioning {
 public:
  virtual ~ViewControllerAnimatedTransitioning() = default;
  virtual double transitionDuration(const TransitionContext* context) const = 0;
  virtual void animateTransition(TransitionContext& context) = 0;
};

class ViewControllerTransitioningDelegate {
 public:
  virtual ~ViewControllerTransitioningDelegate() = default;
  virtual std::shared_ptr<ViewControllerAnimatedTransitioning> animationControllerForPresented(
      ViewController& /*presented*/, ViewController& /*presenting*/, ViewController& /*source*/) {
    return nullptr;
  }
  virtual std::shared_ptr<ViewControllerAnimatedTransitioning> animationControllerForDismissed(ViewController& /*dismissed*/) {
    return nullptr;
  }
};

class ViewController : public Responder, public std::enable_shared_from_this<ViewController> {
 public:
  ViewController();
  ~ViewController() override;

  // --- The view
  // Loads the view first when needed (loadView, then viewDidLoad once).
  std::shared_ptr<View> view();
  std::shared_ptr<View> viewIfLoaded() const { return view_; }
  bool isViewLoaded() const { return view_ != nullptr; }
  void loadViewIfNeeded() { view(); }
  // Makes the view; by default a plain view the size of the screen.
  virtual void loadView();
  void setView(std::shared_ptr<View> view);
  virtual void viewDidLoad() {}
  virtual void viewWillAppear(bool /*animated*/) {}
  virtual void viewDidAppear(bool /*animated*/) {}
  virtual void viewWillDisappear(bool /*animated*/) {}
  virtual void viewDidDisappear(bool /*animated*/) {}
  AppearanceState appearanceState() const { return appearance_; }

  // --- Identity
  const std::string& title() const { return title_; }
  virtual void setTitle(std::string title);
  NavigationItem& navigationItem();
  // The screen's class name without namespaces, as the describer prints it.
  virtual std::string className() const;

  // --- Child screens
  ViewController* parent() const { return parent_; }
  const std::vector<std::shared_ptr<ViewController>>& children() const { return children_; }
  // Calls willMove(this) on the child; the caller calls didMove when done.
  void addChild(std::shared_ptr<ViewController> child);
  // Calls didMove(nullptr) when done; the caller called willMove(nullptr).
  void removeFromParent();
  virtual void willMove(ViewController* /*toParent*/) {}
  virtual void didMove(ViewController* /*toParent*/) {}
  // The nearest navigation screen among this screen and its parents.
  NavigationController* navigationController() const;
  // The outermost parent (this screen when it has none).
  ViewController* rootParent();

  // --- Presentation
  ViewController* presentedViewController() const { return presented_.get(); }
  ViewController* presentingViewController() const { return presenting_; }
  ModalPresentationStyle modalPresentationStyle() const { return presentationStyle_; }
  void setModalPresentationStyle(ModalPresentationStyle style) { presentationStyle_ = style; }
  ModalTransitionStyle modalTransitionStyle() const { return transitionStyle_; }
  void setModalTransitionStyle(ModalTransitionStyle style) { transitionStyle_ = style; }
  // A presented screen the user cannot swipe away: only its own buttons
  // close it.
  bool isModalInPresentation() const { return modalInPresentation_; }
  void setModalInPresentation(bool modal) { modalInPresentation_ = modal; }
  std::shared_ptr<ViewControllerTransitioningDelegate> transitioningDelegate() const { return transitioningDelegate_.lock(); }
  void setTransitioningDelegate(std::weak_ptr<ViewControllerTransitioningDelegate> delegate) { transitioningDelegate_ = std::move(delegate); }

  // Presents from the outermost parent. Refused when that screen is not in a
  // window or already presents, or `screen` is already shown elsewhere:
  // nothing changes, `completion` is not called, the journal says why.
  // `completion` runs after the did-appear calls.
  void present(std::shared_ptr<ViewController> screen, bool animated, std::function<void()> completion = {});
  // From a presented screen or any screen inside it: closes that
  // presentation; from a presenter: closes what it presents (with whatever
  // that presents in turn). `completion` runs after the did- calls.
  void dismiss(bool animated, std::function<void()> completion = {});
  // Pushes on the enclosing navigation stack, else presents (animated).
  virtual void show(std::shared_ptr<ViewController> screen, const std::any& sender);
  // Whether the presenter stays on display under this screen.
  virtual bool keepsPresenterVisible() const;

  // --- Storyboards and segues
  std::shared_ptr<Storyboard> storyboard() const { return storyboard_; }
  void setStoryboard(std::shared_ptr<Storyboard> storyboard, std::string sceneIdentifier);
  const std::string& sceneIdentifier() const { return sceneIdentifier_; }
  static constexpr const char* segueTemplatesKey = "storyboardSegueTemplates";
  // The segue templates of this screen's scene, in the storyboard's order.
  std::vector<SegueTemplate> segueTemplates() const;
  // Key-value reading: segueTemplatesKey gives segueTemplates(); other keys
  // give an empty value.
  std::any value(std::string_view key) const;
  virtual bool shouldPerformSegue(const std::string& /*identifier*/, const std::any& /*sender*/) { return true; }
  virtual void prepare(StoryboardSegue& /*segue*/, const std::any& /*sender*/) {}
  // shouldPerformSegue, then the destination built by this screen's
  // storyboard, prepare(for:sender:), perform(). An unknown identifier is
  // logged and does nothing.
  void performSegue(const std::string& identifier, const std::any& sender);

  // --- Where it is shown
  // The window whose root, or a screen it presents, holds this screen.
  Window* window() const;
  Responder* nextResponder() const override;

 protected:
  // The children on display while this screen is (all by default).
  virtual std::vector<std::shared_ptr<ViewController>> visibleChildren() const { return children_; }
  Window* responderWindow() const override { return window(); }
  // What the journal calls this screen: class, then the title in quotes.
  std::string journalName() const;
  // The journal's line when this screen is presented.
  virtual std::string presentationJournalLine() const;

 private:
  friend class Window;
  friend class NavigationController;

  void beginAppearanceTransition(bool appearing, bool animated);
  void endAppearanceTransition();

  std::shared_ptr<View> view_;
  bool loadingView_ = false;
  std::string title_;
  std::unique_ptr<NavigationItem> navigationItem_;
  ViewController* parent_ = nullptr;
  std::vector<std::shared_ptr<ViewController>> children_;
  std::shared_ptr<ViewController> presented_;
  ViewController* presenting_ = nullptr;
  Window* window_ = nullptr;  // set while this screen is a window's root
  ModalPresentationStyle presentationStyle_ = ModalPresentationStyle::fullScreen;
  ModalTransitionStyle transitionStyle_ = ModalTransitionStyle::coverVertical;
  bool modalInPresentation_ = false;
  std::weak_ptr<ViewControllerTransitioningDelegate> transitioningDelegate_;
  AppearanceState appearance_ = AppearanceState::disappeared;
  bool appearanceAnimated_ = false;
  std::shared_ptr<Storyboard> storyboard_;
  std::string sceneIdentifier_;
};

}  // namespace platform
