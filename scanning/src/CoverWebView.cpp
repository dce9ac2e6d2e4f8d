/*
 * Hosts a transparent, non-scrolling web view that loads the bundled container page, and turns
 * each cover call into a script call on that page. Calls made while the page loads are held in
 * order and sent once navigation finishes. If the page is missing or fails to load, held and later
 * calls are dropped. Scripts run on the main thread. Messages the page posts under three names are
 * checked and passed to the interaction delegate, and the state delegate hears once when the page
 * becomes ready.
 */
#include "ombrix/CoverWebView.h"

#include "ombrix/ScriptText.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/foundation/Bundle.h"
#include "SystemLog.h"

#include <map>

namespace ombrix {

// Added to the page at document end so it is laid out at device width and cannot be zoomed.
const char* const CoverWebView::viewportScript =
    "var meta = document.createElement('meta');meta.name = 'viewport';meta.content = 'width=device-width, "
    "initial-scale=1.0, maximum-scale=1.0, user-scalable=no';var head = "
    "document.getElementsByTagName('head')[0];head.appendChild(meta);";

namespace {

// Wraps the text in single quotes after escapedForScript, so it can be placed in a script as a
// string argument.
std::string quoted(const std::string& text) {
  std::string result = "'";
  result.append(escapedForScript(text)).push_back('\'');
  return result;
}

// The message names the page posts under, in registration order.
constexpr const char* messageNames[] = {"onCoverInteraction", "onCoverInitialized", "onCoverReady"};

}  // namespace

std::shared_ptr<CoverWebView> CoverWebView::create(platform::Rect frame) { return make<CoverWebView>(frame); }

CoverWebView::CoverWebView(platform::Rect frame) : View(frame) {}

// Registers this view as the handler for each page message name, which needs the view to be owned
// by a shared pointer.
platform::WebViewConfiguration CoverWebView::webViewConfiguration() {
  platform::WebViewConfiguration configuration;
  auto self = std::static_pointer_cast<CoverWebView>(shared_from_this());
  for (const char* name : messageNames) configuration.userContentController->add(self, name);
  configuration.userContentController->addUserScript(
      {viewportScript, platform::UserScriptInjectionTime::atDocumentEnd, true});
  return configuration;
}

// Must run once the view is owned by a shared pointer. Scrolling is off and content insets are
// never adjusted, so page coordinates stay those of the view.
void CoverWebView::setUp() {
  auto self = std::static_pointer_cast<CoverWebView>(shared_from_this());
  webView_ = std::make_shared<platform::WebView>(bounds(), webViewConfiguration());
  webView_->setTranslatesAutoresizingMaskIntoConstraints(false);
  webView_->setLayoutRule(platform::LayoutRule::fillSuperview);
  addSubview(webView_);
  webView_->setOpaque(false);
  webView_->scrollView()->setScrollEnabled(false);
  webView_->scrollView()->setDelegate(self);
  webView_->setBackgroundColor(platform::Color::clear());
  webView_->setNavigationDelegate(self);
  setBackgroundColor(platform::Color::clear());
  webView_->scrollView()->setContentInsetAdjustmentBehavior(platform::ScrollViewContentInsetAdjustmentBehavior::never);

  // A missing container page ends the loading state at once, so later cover calls are dropped
  // instead of held.
  auto container = loadContainer();
  if (!container) {
    markUnavailable("no container page");
    return;
  }
  webView_->loadFileURL(*container, *container);
}

std::optional<std::filesystem::path> CoverWebView::loadContainer() {
  return platform::Bundle::main()->pathForResource("container", "html", "cover");
}

bool CoverWebView::isReady() const {
  std::lock_guard lock(mutex_);
  return pageState_ == PageState::ready;
}

std::weak_ptr<CoverViewStateDelegate> CoverWebView::stateDelegate() const {
  std::lock_guard lock(mutex_);
  return stateDelegate_;
}

void CoverWebView::setStateDelegate(std::weak_ptr<CoverViewStateDelegate> delegate) {
  std::lock_guard lock(mutex_);
  stateDelegate_ = std::move(delegate);
}

std::weak_ptr<CoverViewInteractionDelegate> CoverWebView::interactionDelegate() const {
  std::lock_guard lock(mutex_);
  return interactionDelegate_;
}

void CoverWebView::setInteractionDelegate(std::weak_ptr<CoverViewInteractionDelegate> delegate) {
  std::lock_guard lock(mutex_);
  interactionDelegate_ = std::move(delegate);
}

// Holds the lock across the check and the posting, so a call racing markReady is either flushed
// with the held ones or posted after them, never before them.
void CoverWebView::evaluate(std::string script) {
  std::lock_guard lock(mutex_);
  switch (pageState_) {
    case PageState::loading: held_.push_back(std::move(script)); return;
    case PageState::unavailable: return;
    case PageState::ready: break;
  }
  postEvaluation(std::move(script));
}

// Called with the lock held, so evaluations keep the order of the calls.
void CoverWebView::postEvaluation(std::string script) {
  platform::DispatchQueue::main().async([weak = weak_from_this(), script = std::move(script)]() mutable {
    auto self = std::static_pointer_cast<CoverWebView>(weak.lock());
    if (self) self->webView_->evaluateJavaScript(std::move(script));
  });
}

// Runs when navigation finishes; a second finish does nothing. The delegate is called outside the
// lock, so it may call evaluate without blocking on mutex_.
void CoverWebView::markReady() {
  std::shared_ptr<CoverViewStateDelegate> delegate;
  {
    std::lock_guard lock(mutex_);
    if (pageState_ == PageState::ready) return;
    pageState_ = PageState::ready;
    for (auto& script : held_) postEvaluation(std::move(script));
    held_.clear();
    delegate = stateDelegate_.lock();
  }
  if (delegate) delegate->coverViewDidBecomeReady(*this);
}

// Only a loading page becomes unavailable; a failure reported after ready is ignored and the page
// stays ready.
void CoverWebView::markUnavailable(const std::string& why) {
  std::lock_guard lock(mutex_);
  if (pageState_ != PageState::loading) return;
  pageState_ = PageState::unavailable;
  detail::systemLog("Cover page unavailable (" + why + "); " + std::to_string(held_.size()) +
                    " held cover call(s) and later ones are dropped");
  held_.clear();
}

void CoverWebView::set(platform::Rect geometry) {
  evaluate("setDefaultCoverGeometry(" + scriptDoubleText(geometry.origin.x) + ", " + scriptDoubleText(geometry.origin.y) +
           ", " + scriptDoubleText(geometry.size.width) + ", " + scriptDoubleText(geometry.size.height) + ");");
}

void CoverWebView::set(const std::string& loader) { evaluate("setLoader(" + quoted(loader) + ");"); }

// The delegate hears of the cover as soon as the call is passed to evaluate, not when the page has
// run it, so a held call is already reported as created.
void CoverWebView::initCover(const CoverMode& mode, const std::string& forVxcode) {
  if (auto onQuorb = std::get_if<OnQuorb>(&mode)) {
    evaluate("initCoverOnQuorb(" + quoted(forVxcode) + ", " + scriptArrayText(onQuorb->withHomography) + ");");
  } else {
    evaluate("initCoverInSplash(" + quoted(forVxcode) + ", " + scriptDoubleText(std::get<InSplash>(mode).withProportion) +
             ");");
  }
  if (auto delegate = interactionDelegate().lock()) delegate->hasCoverCreated(*this, forVxcode);
}

void CoverWebView::removeCover(const std::string& withVxcode) { evaluate("removeCover(" + quoted(withVxcode) + ");"); }

void CoverWebView::set(const std::string& coverContent, const std::string& jsonOfDesign,
                       const std::string& jsonOfBindings, const std::string& jsonOfSources,
                       const std::string& forVxcode) {
  evaluate("setCoverContent(" + quoted(forVxcode) + ", " + quoted(coverContent) + ", " + quoted(jsonOfDesign) + ", " +
           quoted(jsonOfBindings) + ", " + quoted(jsonOfSources) + ");");
}

// OnQuorb sends its homography array and InSplash its proportion; in both cases the duration is
// the last argument, written as an integer.
void CoverWebView::set(const CoverMode& cover, const std::string& forVxcode, std::int64_t transitionDuration) {
  auto ms = std::to_string(transitionDuration);
  if (auto onQuorb = std::get_if<OnQuorb>(&cover)) {
    evaluate("setCoverHomography(" + quoted(forVxcode) + ", " + scriptArrayText(onQuorb->withHomography) + ", " + ms +
             ");");
  } else {
    evaluate("setCoverInSplash(" + quoted(forVxcode) + ", " + scriptDoubleText(std::get<InSplash>(cover).withProportion) +
             ", " + ms + ");");
  }
}

void CoverWebView::hide(const std::string& coverForVxcode) { evaluate("hideCover(" + quoted(coverForVxcode) + ");"); }

void CoverWebView::close(const std::string& coverForVxcode) { evaluate("closeCover(" + quoted(coverForVxcode) + ");"); }

void CoverWebView::closeAll() { evaluate("closeAll();"); }

void CoverWebView::webView(platform::WebView&, const platform::Navigation&) { markReady(); }

void CoverWebView::webView(platform::WebView&, const platform::Navigation&, const std::string& error) {
  markUnavailable(error);
}

// A message is ignored unless its body is an object whose values are all texts and which has a
// vxcode. An interaction also needs an action; an onCoverInteraction message without one matches
// none of the branches and is dropped.
void CoverWebView::userContentController(platform::UserContentController&, const platform::ScriptMessage& message) {
  // Only a dictionary of texts is a message of the page.
  if (!message.body.is_object()) return;
  std::map<std::string, std::string, std::less<>> body;
  for (const auto& [key, value] : message.body.items()) {
    if (!value.is_string()) return;
    body.emplace(key, value.get<std::string>());
  }
  auto delegate = interactionDelegate().lock();
  if (!delegate) return;
  auto code = body.find("vxcode");
  if (code == body.end()) return;
  auto action = body.find("action");
  if (action != body.end() && message.name == "onCoverInteraction") {
    delegate->didReceiveInteraction(*this, action->second, code->second);
  } else if (message.name == "onCoverInitialized") {
    delegate->hasCoverIitialized(*this, code->second);
  } else if (message.name == "onCoverReady") {
    delegate->hasCoverReady(*this, code->second);
  }
}

// Pinch zooming is turned off as soon as it begins, adding to the viewport script's settings.
void CoverWebView::scrollViewWillBeginZooming(platform::ScrollView& scrollView) {
  scrollView.pinchGestureRecognizer().setEnabled(false);
}

void CoverWebView::layoutSubviews() {
  View::layoutSubviews();
  // Resets the offset to the origin on each layout, keeping the page aligned with the view.
  if (webView_) webView_->scrollView()->setContentOffset({0, 0}, false);
}

}  // namespace ombrix
