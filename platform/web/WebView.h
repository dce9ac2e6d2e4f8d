#pragma once
// The web view stand-in: a view that loads an address (http and https over
// the platform's HTTP client, local files), a file URL or HTML text and
// reports the load to its navigation delegate on the main queue, records
// the scripts it is asked to evaluate (in order; the most recent ones, see
// evaluatedScripts), and hands the messages
// the page posts to the script message handlers registered under their
// names. No page and no script is run: tests and tools post the page's
// messages themselves and read the evaluated scripts back. A page, from the
// network or a file, is held whole, so one longer than the document limit
// (kMaxDocumentFileBytes) fails to load.
//
// Create, load, evaluate and deliver messages on the main thread.

#include "platform/net/HTTPClient.h"
#include "platform/ui/ScrollView.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {

class UserContentController;

struct ScriptMessage {
  std::string name;
  nlohmann::json body;  // what the page passed to postMessage
};

class ScriptMessageHandler {
 public:
  virtual ~ScriptMessageHandler() = default;
  virtual void userContentController(UserContentController& controller, const ScriptMessage& didReceive) = 0;
};

enum class UserScriptInjectionTime { atDocumentStart, atDocumentEnd };

struct UserScript {
  std::string source;
  UserScriptInjectionTime injectionTime = UserScriptInjectionTime::atDocumentEnd;
  bool forMainFrameOnly = true;
};

// Message handlers by name (held weakly) and the scripts injected into every
// page.
class UserContentController {
 public:
  void add(std::weak_ptr<ScriptMessageHandler> handler, std::string name);
  void removeScriptMessageHandler(const std::string& name);
  void addUserScript(UserScript script) { userScripts_.push_back(std::move(script)); }

  const std::vector<UserScript>& userScripts() const { return userScripts_; }
  // The registered names, in registration order.
  std::vector<std::string> handlerNames() const;
  // Hands the message to the handler of its name; false when there is none.
  bool deliver(const ScriptMessage& message);

 private:
  std::vector<std::pair<std::string, std::weak_ptr<ScriptMessageHandler>>> handlers_;
  std::vector<UserScript> userScripts_;
};

struct WebViewConfiguration {
  std::shared_ptr<UserContentController> userContentController = std::make_shared<UserContentController>();
};

class WebView;

// One load of a page.
struct Navigation {
  std::uint64_t id = 0;
};

class WebNavigationDelegate {
 public:
  virtual ~WebNavigationDelegate() = default;
  virtual void webView(WebView& webView, const Navigation& didFinish) = 0;
  virtual void webView(WebView& webView, const Navigation& didFail, const std::string& error) = 0;
  // A hop of a load begins: once for the address asked, once more for each
  // redirect followed.
  virtual void didStartProvisionalNavigation(WebView&, const Navigation&) {}
  // The load failed before any page came: a refused scheme (-1002), a
  // transport failure, a time-out.
  virtual void didFailProvisionalNavigation(WebView&, const Navigation&, const URLError&) {}
};

// A page to load, with the time-out of each of its transfers.
struct URLRequest {
  explicit URLRequest(std::string url, std::chrono::duration<double> timeoutInterval = std::chrono::seconds(60))
      : url(std::move(url)), timeoutInterval(timeoutInterval) {}
  std::string url;
  std::chrono::duration<double> timeoutInterval;
};

class WebView : public View {
 public:
  WebView(Rect frame, WebViewConfiguration configuration);

  const WebViewConfiguration& configuration() const { return configuration_; }
  const std::shared_ptr<ScrollView>& scrollView() const { return scrollView_; }
  bool isOpaque() const { return opaque_; }
  void setOpaque(bool opaque) { opaque_ = opaque; }
  std::weak_ptr<WebNavigationDelegate> navigationDelegate() const { return navigationDelegate_; }
  void setNavigationDelegate(std::weak_ptr<WebNavigationDelegate> delegate) { navigationDelegate_ = std::move(delegate); }

  // Starts loading the file; the load finishes on the main queue when the
  // file is a readable regular file inside `allowingReadAccessTo`, and fails
  // otherwise.
  Navigation loadFileURL(const std::filesystem::path& url, const std::filesystem::path& allowingReadAccessTo);
  // Starts loading the text; the load finishes on the main queue.
  Navigation loadHTMLString(std::string html, std::optional<std::string> baseURL = std::nullopt);
  // Loads an address. http and https go through the platform's HTTP client;
  // redirects are followed here, each hop checked like the first. A file
  // URL loads only from inside the sandbox or the resources. Anything else
  // fails provisionally with unsupportedURL (-1002). An HTTP error page still
  // finishes. A new load stops the one running.
  Navigation load(const URLRequest& request);
  void stopLoading();

  // 0.1 when a load starts, then the received share of each transfer up to
  // 0.9, never going back; 1 once a load has finished. Observers are called
  // on the main queue with each new value.
  double estimatedProgress() const { return progress_; }
  std::uint64_t addProgressObserver(std::function<void(double)> observer);
  void removeProgressObserver(std::uint64_t token);
  bool isLoading() const { return loading_ > 0 || activeLoad_ != 0; }
  // The last address a load reached ("file://..." for files).
  const std::string& urlText() const { return currentURL_; }
  // The status of the last page fetched over HTTP.
  std::optional<int> lastStatusCode() const { return lastStatus_; }
  // The text of the last page loaded; none before the first finished load.
  const std::optional<std::string>& pageText() const { return pageText_; }
  const std::optional<std::filesystem::path>& url() const { return url_; }

  // Records the script and tells the evaluation listeners; nothing runs it.
  void evaluateJavaScript(std::string script);
  // The most recent scripts, oldest first: at most kMaxKeptScripts (when
  // full, the older half goes), so that a page given a script for each
  // camera frame does not grow for as long as the program runs.
  static constexpr std::size_t kMaxKeptScripts = 10000;
  const std::vector<std::string>& evaluatedScripts() const { return scripts_; }
  // Every script evaluated, kept or not.
  std::size_t evaluatedScriptCount() const { return evaluatedCount_; }
  // For a reader that follows every script of every web view, past what is
  // kept: called on the main thread once the script is recorded.
  using EvaluationListener = std::function<void(const WebView& webView, const std::string& script)>;
  static std::uint64_t addEvaluationListener(EvaluationListener listener);
  static void removeEvaluationListener(std::uint64_t token);

  // The page posts a message: it goes to the handler registered under its
  // name, at once. False when no handler takes it.
  bool postMessage(std::string name, nlohmann::json body);

 private:
  Navigation startLoad(std::optional<std::string> text, std::optional<std::filesystem::path> url, std::string error);
  void hop(Navigation navigation, std::uint64_t load, std::string url, std::chrono::duration<double> timeout, int redirects);
  void setProgress(double progress);
  void failProvisionally(Navigation navigation, URLError error);

  WebViewConfiguration configuration_;
  std::shared_ptr<ScrollView> scrollView_;
  bool opaque_ = true;
  std::weak_ptr<WebNavigationDelegate> navigationDelegate_;
  double progress_ = 0;
  int loading_ = 0;
  std::uint64_t nextNavigation_ = 1;
  std::optional<std::string> pageText_;
  std::optional<std::filesystem::path> url_;
  std::vector<std::string> scripts_;
  std::size_t evaluatedCount_ = 0;
  std::string currentURL_;
  std::optional<int> lastStatus_;
  std::uint64_t activeLoad_ = 0;
  std::uint64_t nextLoad_ = 1;
  HTTPTask task_;
  std::map<std::uint64_t, std::function<void(double)>> progressObservers_;
  std::uint64_t nextObserver_ = 1;
};

}  // namespace platform
