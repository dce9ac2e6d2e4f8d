/*
 * Implements the web view's message routing and its loads, without running any page.
 * UserContentController keeps name and handler pairs and hands a posted message to the pair of
 * that name. load() tags each run with a fresh activeLoad_ number and walks it hop by hop on the
 * main queue; every callback compares that number first, so stopLoading() or a newer load makes
 * older callbacks return without effect. loadFileURL() and loadHTMLString() go through
 * startLoad(), counted in loading_, instead of hops. Evaluated scripts are kept per view, while
 * evaluation listeners live in one process-wide table guarded by a mutex.
 */
#include "platform/web/WebView.h"

#include "platform/dispatch/DispatchQueue.h"
#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/SystemLog.h"
#include "platform/foundation/URL.h"
#include "platform/ui/Pickers.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <system_error>

namespace platform {

void UserContentController::add(std::weak_ptr<ScriptMessageHandler> handler, std::string name) {
  // Removing first keeps each name at most once, and re-adding a name moves it to the end of
  // handlerNames().
  removeScriptMessageHandler(name);
  handlers_.emplace_back(std::move(name), std::move(handler));
}

void UserContentController::removeScriptMessageHandler(const std::string& name) {
  std::erase_if(handlers_, [&](const auto& entry) { return entry.first == name; });
}

std::vector<std::string> UserContentController::handlerNames() const {
  std::vector<std::string> names;
  for (const auto& entry : handlers_) names.push_back(entry.first);
  return names;
}

bool UserContentController::deliver(const ScriptMessage& message) {
  // Names are unique because add() removes duplicates, so the first match is the only one.
  auto entry = std::ranges::find(handlers_, message.name, &decltype(handlers_)::value_type::first);
  if (entry == handlers_.end()) return false;
  auto handler = entry->second.lock();
  // A handler that has gone away counts as missing; its entry stays until the name is removed or
  // re-added.
  if (!handler) return false;
  handler->userContentController(*this, message);
  return true;
}

WebView::WebView(Rect frame, WebViewConfiguration configuration)
    : View(frame), configuration_(std::move(configuration)), scrollView_(std::make_shared<ScrollView>(bounds())) {
  scrollView_->setLayoutRule(LayoutRule::fillSuperview);
}

namespace {

// The file's text when it is a regular file inside `folder` of at most
// the document limit.
std::optional<std::string> readConfined(const std::filesystem::path& file, const std::filesystem::path& folder) {
  std::error_code error;
  // weakly_canonical resolves "." and ".." and the symlinks of existing parts, so both paths are
  // compared in the same form.
  auto target = std::filesystem::weakly_canonical(file, error);
  if (error) return std::nullopt;
  auto root = std::filesystem::weakly_canonical(folder, error);
  if (error) return std::nullopt;
  // A file granted by its own path, or one inside the granted folder.
  if (std::ranges::mismatch(root, target).in1 != root.end()) return std::nullopt;
  auto text = readRegularFile(target, kMaxDocumentFileBytes);
  if (!text) return std::nullopt;
  return std::move(*text);
}

}  // namespace

Navigation WebView::loadFileURL(const std::filesystem::path& url, const std::filesystem::path& allowingReadAccessTo) {
  // The file is read now, on the caller's thread; only the outcome waits for the main queue.
  return startLoad(readConfined(url, allowingReadAccessTo), url, "cannot read " + url.string());
}

Navigation WebView::loadHTMLString(std::string html, std::optional<std::string>) {
  return startLoad(std::move(html), std::nullopt, {});
}

void WebView::setProgress(double progress) {
  // Equal values are skipped, so observers hear each value once.
  if (progress == progress_) return;
  progress_ = progress;
  // Observers are called from a copy, so one may remove itself or add another during the call
  // without disturbing the loop.
  const auto observers = progressObservers_;
  for (const auto& [token, observer] : observers) observer(progress);
}

std::uint64_t WebView::addProgressObserver(std::function<void(double)> observer) {
  progressObservers_[nextObserver_] = std::move(observer);
  return nextObserver_++;
}

void WebView::removeProgressObserver(std::uint64_t token) { progressObservers_.erase(token); }

void WebView::stopLoading() {
  // Zeroing activeLoad_ makes every pending callback of the old load find a different number and
  // return without touching the view.
  activeLoad_ = 0;
  task_.cancel();
  task_ = {};
}

void WebView::failProvisionally(Navigation navigation, URLError error) {
  activeLoad_ = 0;
  task_ = {};
  SystemLog::notice("A web page failed to load: " + error.message);
  if (auto delegate = navigationDelegate_.lock()) delegate->didFailProvisionalNavigation(*this, navigation, error);
}

Navigation WebView::load(const URLRequest& request) {
  stopLoading();
  Navigation navigation{nextNavigation_++};
  const std::uint64_t load = nextLoad_++;
  activeLoad_ = load;
  // Resetting to 0 first makes 0.1 always a change, so observers hear it even when the previous
  // load was left at 0.1.
  progress_ = 0;
  setProgress(0.1);
  // Every step reaches the delegate from the main queue, as the loads of
  // text and files do.
  std::weak_ptr<View> weak = weak_from_this();
  // Nothing starts until the main queue runs this; a stop or a newer load in between changes
  // activeLoad_, and the hop never begins.
  DispatchQueue::main().async([weak, navigation, load, url = request.url, timeout = request.timeoutInterval] {
    if (auto self = std::static_pointer_cast<WebView>(weak.lock()); self && self->activeLoad_ == load)
      self->hop(navigation, load, url, timeout, 0);
  });
  return navigation;
}

void WebView::hop(Navigation navigation, std::uint64_t load, std::string url, std::chrono::duration<double> timeout,
                  int redirects) {
  if (auto delegate = navigationDelegate_.lock()) delegate->didStartProvisionalNavigation(*this, navigation);
  // The delegate may have stopped or replaced this load from its callback, so the number is
  // checked after the call.
  if (activeLoad_ != load) return;
  const std::string scheme = referenceScheme(url);
  // A file is loaded only when asked for directly: a page's redirect never
  // reaches local files.
  if (scheme == "file" && redirects == 0) {
    // "file://" then an absolute path; only what the sandbox or the
    // resources hold.
    std::string path = url.substr(5);
    if (path.starts_with("//")) path.erase(0, 2);
    std::vector<std::filesystem::path> roots{Bundle::main()->resourcePath()};
    if (auto home = Sandbox::locateHome()) roots.push_back(*home);
    std::optional<std::string> text;
    for (const auto& root : roots)
      if (!text && path.starts_with("/")) text = readConfined(path, root);
    if (!text) return failProvisionally(navigation, {URLErrorCode::fileDoesNotExist, "the file cannot be read here"});
    // Clearing activeLoad_ before the delegate hears lets isLoading() read false inside the
    // callback.
    activeLoad_ = 0;
    pageText_ = std::move(text);
    url_ = std::filesystem::path(path);
    currentURL_ = url;
    lastStatus_.reset();
    setProgress(1);
    if (auto delegate = navigationDelegate_.lock()) delegate->webView(*this, navigation);
    return;
  }
  // A redirect to a file URL also ends here, because the file branch only takes the first hop.
  if (scheme != "http" && scheme != "https")
    return failProvisionally(navigation, {URLErrorCode::unsupportedURL, "only http, https and local files are loaded"});
  // The first hop has 0, so up to 16 redirects are followed and a 17th fails.
  if (redirects > 16) return failProvisionally(navigation, {URLErrorCode::httpTooManyRedirects, "too many redirects"});
  HTTPRequest request(url);
  // Redirects come back to onAnswer, so each hop goes through these same checks.
  request.followsRedirects = false;
  // The page is held whole: no longer than a document may be.
  request.maximumBodySize = kMaxDocumentFileBytes;
  // The time-out applies to each hop on its own. It is truncated to whole milliseconds and kept at
  // least 1, so 0.0004 s becomes 1 ms.
  request.timeout = std::max(std::chrono::milliseconds(1), std::chrono::duration_cast<std::chrono::milliseconds>(timeout));
  std::weak_ptr<View> weak = weak_from_this();
  auto onProgress = [weak, load](std::int64_t done, std::int64_t expected) {
    auto self = std::static_pointer_cast<WebView>(weak.lock());
    // An unknown length (expected 0 or less) leaves the progress where it is.
    if (!self || self->activeLoad_ != load || expected <= 0) return;
    const double share = std::clamp(static_cast<double>(done) / static_cast<double>(expected), 0.0, 1.0);
    // Maps a transfer onto 0.1 to 0.9, so 500 of 1000 bytes gives 0.1 + 0.8 × 0.5 = 0.5. The max
    // keeps the value from falling when a redirect starts a new transfer at 0.
    self->setProgress(std::max(self->progress_, 0.1 + 0.8 * share));
  };
  auto onAnswer = [weak, navigation, load, url, timeout, redirects](HTTPResult result) {
    auto self = std::static_pointer_cast<WebView>(weak.lock());
    if (!self || self->activeLoad_ != load) return;
    self->task_ = {};
    if (!result) return self->failProvisionally(navigation, result.error());
    const int status = result->statusCode;
    // A 304, or a 3xx without Location, is not followed; it finishes as a page with that status.
    if (status >= 300 && status < 400 && status != 304) {
      if (auto location = result->headers.value("Location")) {
        // The Location is resolved against the current hop's address, so a relative one works.
        auto next = resolvedReference(url, *location);
        if (!next) return self->failProvisionally(navigation, {URLErrorCode::badURL, "a redirect to an unreadable address"});
        return self->hop(navigation, load, *next, timeout, redirects + 1);
      }
    }
    self->activeLoad_ = 0;
    self->pageText_ = std::move(result->body);
    // url_ is kept only for files, so an HTTP page clears it.
    self->url_.reset();
    self->currentURL_ = url;
    self->lastStatus_ = status;
    self->setProgress(1);
    if (auto delegate = self->navigationDelegate_.lock()) delegate->webView(*self, navigation);
  };
  task_ = HTTPClient::shared().send(std::move(request), DispatchQueue::main(), onProgress, DispatchQueue::main(), onAnswer);
}

Navigation WebView::startLoad(std::optional<std::string> text, std::optional<std::filesystem::path> url,
                              std::string error) {
  Navigation navigation{nextNavigation_++};
  // loading_ counts these pending text loads apart from activeLoad_, so isLoading() stays true
  // until each one has reported.
  ++loading_;
  std::weak_ptr<View> weak = weak_from_this();
  DispatchQueue::main().async([weak, navigation, text = std::move(text), url = std::move(url),
                               error = std::move(error)] {
    auto self = std::static_pointer_cast<WebView>(weak.lock());
    if (!self) return;
    --self->loading_;
    auto delegate = self->navigationDelegate_.lock();
    // Only loadFileURL can pass no text. loadHTMLString always has some, so its empty error text
    // is never shown.
    if (!text) {
      if (delegate) delegate->webView(*self, navigation, error);
      return;
    }
    self->pageText_ = *text;
    self->url_ = url;
    self->currentURL_ = url ? "file://" + url->string() : std::string("about:blank");
    self->setProgress(1);
    if (delegate) delegate->webView(*self, navigation);
  });
  return navigation;
}

namespace {

struct EvaluationListeners {
  std::mutex mutex;
  std::map<std::uint64_t, WebView::EvaluationListener> listeners;
  std::uint64_t next = 1;
};

EvaluationListeners& evaluationListeners() {
  // One table for every web view in the process, made on first use.
  static EvaluationListeners listeners;
  return listeners;
}

}  // namespace

void WebView::evaluateJavaScript(std::string script) {
  // At 10000 kept scripts the oldest 5000 go, so the vector holds 5001 after this push and never
  // more than 10000.
  if (scripts_.size() >= kMaxKeptScripts)
    scripts_.erase(scripts_.begin(), scripts_.begin() + static_cast<std::ptrdiff_t>(kMaxKeptScripts / 2));
  scripts_.push_back(std::move(script));
  ++evaluatedCount_;
  std::vector<EvaluationListener> listeners;
  {
    auto& all = evaluationListeners();
    std::lock_guard lock(all.mutex);
    // Listeners are copied under the lock and called outside it, so one may add or remove
    // listeners without blocking on the mutex.
    for (const auto& [token, listener] : all.listeners) listeners.push_back(listener);
  }
  for (const auto& listener : listeners) listener(*this, scripts_.back());
}

std::uint64_t WebView::addEvaluationListener(EvaluationListener listener) {
  auto& all = evaluationListeners();
  std::lock_guard lock(all.mutex);
  const auto token = all.next++;
  all.listeners.emplace(token, std::move(listener));
  return token;
}

void WebView::removeEvaluationListener(std::uint64_t token) {
  auto& all = evaluationListeners();
  std::lock_guard lock(all.mutex);
  all.listeners.erase(token);
}

bool WebView::postMessage(std::string name, nlohmann::json body) {
  // Delivery is synchronous, so the handler has run by the time this returns true.
  return configuration_.userContentController->deliver({std::move(name), std::move(body)});
}

}  // namespace platform
