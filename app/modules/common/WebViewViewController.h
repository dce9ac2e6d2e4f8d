#pragma once
// One web page inside the application, under a thin progress bar that shows
// while a navigation runs. The opening screen sets `url` before the view
// loads; the page is loaded once, when the view loads. Only http and https
// addresses are loaded (redirects included, the web view refusing any other
// scheme on the way); any other text leaves the page blank. Main thread only.
// A subclass that overrides a navigation callback brings the `webView()`
// getter back with `using WebViewViewController::webView;`.

#include "modules/common/BaseViewController.h"
#include "platform/web/WebView.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace platform {
class ProgressView;
}

namespace halvane {

class WebViewViewController : public BaseViewController, public platform::WebNavigationDelegate {
 public:
  static constexpr const char* estimatedProgressKeyPath = "estimatedProgress";

  WebViewViewController();
  ~WebViewViewController() override;

  // The load-progress bar, placed on the screen's view when it loads.
  std::shared_ptr<platform::ProgressView> progressView() const { return progressView_.lock(); }
  void setProgressView(std::weak_ptr<platform::ProgressView> progressView) { progressView_ = std::move(progressView); }
  const std::shared_ptr<platform::WebView>& webView() const { return webView_; }
  const std::optional<std::string>& url() const { return url_; }
  void setUrl(std::optional<std::string> url) { url_ = std::move(url); }

  bool hasOpaqueNavigationBar() const override { return true; }

  // The scene: a plain view with the progress bar along its top.
  void loadView() override;
  void viewDidLoad() override;

  // An observed key changed: "estimatedProgress" moves the bar (animated);
  // any other key is ignored.
  void observeValue(const std::string& forKeyPath, double newValue);
  bool isObservingProgress() const { return progressObservation_.has_value(); }

  void didStartProvisionalNavigation(platform::WebView& webView, const platform::Navigation& navigation) override;
  void webView(platform::WebView& webView, const platform::Navigation& didFinish) override;
  void webView(platform::WebView& webView, const platform::Navigation& didFail, const std::string& error) override;

 private:
  std::weak_ptr<platform::ProgressView> progressView_;
  std::shared_ptr<platform::WebView> webView_;
  std::optional<std::string> url_;
  std::optional<std::uint64_t> progressObservation_;
};

}  // namespace halvane
