#include "platform/web/WebView.h"

#include "platform/dispatch/DispatchQueue.h"

#include <algorithm>
#include <fstream>
#include <sstream>
#include <system_error>

namespace platform {

void UserContentController::add(std::weak_ptr<ScriptMessageHandler> handler, std::string name) {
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
  auto entry = std::ranges::find(handlers_, message.name, &decltype(handlers_)::value_type::first);
  if (entry == handlers_.end()) return false;
  auto handler = entry->second.lock();
  if (!handler) return false;
  handler->userContentController(*this, message);
  return true;
}

WebView::WebView(Rect frame, WebViewConfiguration configuration)
    : View(frame), configuration_(std::move(configuration)), scrollView_(std::make_shared<ScrollView>(bounds())) {
  scrollView_->setLayoutRule(LayoutRule::fillSuperview);
}

namespace {

// The file's text when it is a regular file inside `folder`.
std::optional<std::string> readConfined(const std::filesystem::path& file, const std::filesystem::path& folder) {
  std::error_code error;
  auto target = std::filesystem::weakly_canonical(file, error);
  if (error) return std::nullopt;
  auto root = std::filesystem::weakly_canonical(folder, error);
  if (error) return std::nullopt;
  // A file granted by its own path, or one inside the granted folder.
  if (std::ranges::mismatch(root, target).in1 != root.end()) return std::nullopt;
  if (!std::filesystem::is_regular_file(target, error)) return std::nullopt;
  std::ifstream in(target, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) return std::nullopt;
  return std::move(text).str();
}

}  // namespace

Navigation WebView::loadFileURL(const std::filesystem::path& url, const std::filesystem::path& allowingReadAccessTo) {
  return startLoad(readConfined(url, allowingReadAccessTo), url, "cannot read " + url.string());
}

Navigation WebView::loadHTMLString(std::string html, std::optional<std::string>) {
  return startLoad(std::move(html), std::nullopt, {});
}

Navigation WebView::startLoad(std::optional<std::string> text, std::optional<std::filesystem::path> url,
                              std::string error) {
  Navigation navigation{nextNavigation_++};
  ++loading_;
  std::weak_ptr<View> weak = weak_from_this();
  DispatchQueue::main().async([weak, navigation, text = std::move(text), url = std::move(url),
                               error = std::move(error)] {
    auto self = std::static_pointer_cast<WebView>(weak.lock());
    if (!self) return;
    --self->loading_;
    auto delegate = self->navigationDelegate_.lock();
    if (!text) {
      if (delegate) delegate->webView(*self, navigation, error);
      return;
    }
    self->pageText_ = *text;
    self->url_ = url;
    self->progress_ = 1;
    if (delegate) delegate->webView(*self, navigation);
  });
  return navigation;
}

void WebView::evaluateJavaScript(std::string script) { scripts_.push_back(std::move(script)); }

bool WebView::postMessage(std::string name, nlohmann::json body) {
  return configuration_.userContentController->deliver({std::move(name), std::move(body)});
}

}  // namespace platform
