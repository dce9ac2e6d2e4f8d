#pragma once
// The web view stand-in: a view that loads a file URL or HTML text and
// reports the load to its navigation delegate on the main queue, records
// every script it is asked to evaluate (in order), and hands the messages
// the page posts to the script message handlers registered under their
// names. No page is run: tests and tools post the page's messages
// themselves and read the evaluated scripts back.
//
// Create, load, evaluate and deliver messages on the main thread.

#include "platform/ui/ScrollView.h"

#include <nlohmann/json.hpp>

#include <filesystem>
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

  // 0 while nothing has loaded, 1 once a load has finished.
  double estimatedProgress() const { return progress_; }
  bool isLoading() const { return loading_ > 0; }
  // The text of the last page loaded; none before the first finished load.
  const std::optional<std::string>& pageText() const { return pageText_; }
  const std::optional<std::filesystem::path>& url() const { return url_; }
  // The address shown: the page's URL as text, empty before any.
  std::string urlText() const { return url_ ? url_->string() : std::string(); }

  // Records the script; nothing runs it.
  void evaluateJavaScript(std::string script);
  const std::vector<std::string>& evaluatedScripts() const { return scripts_; }

  // The page posts a message: it goes to the handler registered under its
  // name, at once. False when no handler takes it.
  bool postMessage(std::string name, nlohmann::json body);

 private:
  Navigation startLoad(std::optional<std::string> text, std::optional<std::filesystem::path> url, std::string error);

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
};

}  // namespace platform
