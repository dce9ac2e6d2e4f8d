/*
 * Hosts a web view pinned to every edge of the screen's root view, beneath a 2-point progress bar
 * created in loadView. For a parsable address, viewDidLoad registers a progress observer and sets
 * itself as navigation delegate. It then issues one request with a 60-second timeout. Progress
 * values reach the bar through observeValue, and the start and finish of a navigation show and
 * hide the bar. The destructor removes the observer only when one was registered.
 */
#include "modules/common/WebViewViewController.h"

#include "platform/foundation/SystemLog.h"
#include "platform/foundation/URL.h"
#include "platform/ui/Controls.h"
#include "platform/ui/LayoutConstraint.h"

#include <chrono>

namespace halvane {

WebViewViewController::WebViewViewController()
    : webView_(std::make_shared<platform::WebView>(platform::Rect{}, platform::WebViewConfiguration{})) {}

WebViewViewController::~WebViewViewController() {
  // The token exists only if viewDidLoad reached the load step; otherwise nothing was registered
  // and nothing is removed.
  if (progressObservation_) webView_->removeProgressObserver(*progressObservation_);
}

void WebViewViewController::loadView() {
  BaseViewController::loadView();
  // The bar is 2 points tall and as wide as the root view at load time; only a weak reference is
  // kept, so the root view is its owner.
  auto bar = std::make_shared<platform::ProgressView>(platform::Rect(0, 0, view()->frame().size.width, 2));
  view()->addSubview(bar);
  progressView_ = bar;
}

void WebViewViewController::viewDidLoad() {
  BaseViewController::viewDidLoad();
  const auto bar = progressView_.lock();
  // The scene places the bar; without one the page still shows.
  if (!bar) platform::SystemLog::error("The web page screen has no progress bar");

  const auto& root = view();
  webView_->setTranslatesAutoresizingMaskIntoConstraints(false);
  // Inserting the page below the bar keeps the bar drawn over the page.
  root->insertSubviewBelow(webView_, bar.get());
  platform::LayoutConstraint::activate({
      webView_->topAnchor().constraintEqualTo(root->topAnchor()),
      webView_->bottomAnchor().constraintEqualTo(root->bottomAnchor()),
      webView_->leadingAnchor().constraintEqualTo(root->leadingAnchor()),
      webView_->trailingAnchor().constraintEqualTo(root->trailingAnchor()),
  });

  // Only an http or https address is loaded; anything else leaves the page
  // blank, unobserved and without a navigation delegate.
  const auto address = url_ ? platform::URL::parse(*url_) : std::nullopt;
  if (!address) return;
  // The callbacks capture a weak self, so the web view that holds them does not keep the
  // controller alive.
  std::weak_ptr<WebViewViewController> weakSelf = std::static_pointer_cast<WebViewViewController>(shared_from_this());
  progressObservation_ = webView_->addProgressObserver([weakSelf](double progress) {
    if (auto self = weakSelf.lock()) self->observeValue(estimatedProgressKeyPath, progress);
  });
  webView_->setNavigationDelegate(weakSelf);
  webView_->load(platform::URLRequest(address->absoluteString(), std::chrono::seconds(60)));
}

void WebViewViewController::observeValue(const std::string& forKeyPath, double newValue) {
  if (forKeyPath != estimatedProgressKeyPath) return;
  // The progress arrives as a double and is narrowed to float for the bar.
  if (auto bar = progressView_.lock()) bar->setProgress(static_cast<float>(newValue), true);
}

void WebViewViewController::didStartProvisionalNavigation(platform::WebView&, const platform::Navigation&) {
  if (auto bar = progressView_.lock()) bar->setHidden(false);
}

void WebViewViewController::webView(platform::WebView&, const platform::Navigation&) {
  if (auto bar = progressView_.lock()) bar->setHidden(true);
}

// A failed page leaves the bar where it stopped.
void WebViewViewController::webView(platform::WebView&, const platform::Navigation&, const std::string&) {}

}  // namespace halvane
